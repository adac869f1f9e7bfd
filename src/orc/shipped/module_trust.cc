/*
 * Resolves a path to its real file, checks that file, then climbs through each folder above it to
 * the root. The first wrong owner or open write permission ends the check with a message for the
 * user.
 */
#include "shipped/module_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace orc {
namespace {

bool owner_trusted(const struct stat& info) { return info.st_uid == 0 || info.st_uid == geteuid(); }

bool others_may_write(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

std::string other_owner(const struct stat& info) {
  return "属于其他用户（uid " + std::to_string(info.st_uid) + "）";
}

}  // namespace

ModuleTrust check_module_trust(const std::string& path) {
  // Links go first because the climb below works on the text of the path: with a link in it, the
  // folders that really hold the file would be missed. realpath allocates the result, hence the
  // free.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr)
    return ModuleTrust::refuse(std::string("无法查看：") + std::strerror(errno));
  const std::string real_path = resolved;
  free(resolved);

  struct stat info;
  if (stat(real_path.c_str(), &info) != 0) {
    return ModuleTrust::refuse(std::string("无法查看：") + std::strerror(errno));
  }
  const std::string file = real_path == path ? "文件" : "文件 " + real_path;
  if (!S_ISREG(info.st_mode)) return ModuleTrust::refuse(file + "不是普通文件");
  if (!owner_trusted(info)) return ModuleTrust::refuse(file + other_owner(info));
  if (others_may_write(info)) return ModuleTrust::refuse(file + "可被组或其他用户写入");

  // Whoever may write a folder on the way may put another file in this one's place.
  std::string folder = real_path;
  // The root is checked too, and its length of 1 then ends the loop: /a/b.so gives /a, then /.
  // Cutting at slash 0 would leave an empty string, so that step names the root outright.
  while (folder.size() > 1) {
    const size_t slash = folder.rfind('/');
    folder = slash == 0 ? "/" : folder.substr(0, slash);
    if (stat(folder.c_str(), &info) != 0) {
      return ModuleTrust::refuse("无法查看文件夹 " + folder + "：" + std::strerror(errno));
    }
    if (!owner_trusted(info)) return ModuleTrust::refuse("文件夹 " + folder + other_owner(info));
    if (others_may_write(info) && (info.st_mode & S_ISVTX) == 0) {
      return ModuleTrust::refuse("文件夹 " + folder + " 可被组或其他用户写入");
    }
  }
  return ModuleTrust::trust(real_path);
}

}  // namespace orc
