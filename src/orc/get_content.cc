/*
 * Two thin entry points: one hands its arguments to recognise and keeps only the text of the
 * result, the other loads a whole file as raw bytes.
 */
#include "get_content.h"

#include <cstdio>
#include <memory>

#include "recognition.h"

namespace orc {

std::string get_content(const std::string& APP_ID, const std::string& API_KEY,
                        const std::string& SECRET_KEY, const std::optional<std::string>& img_path,
                        const std::optional<std::string>& img_byte, bool is_precision,
                        const zorv::ZorvOcr::Config& client) {
  return recognise(APP_ID, API_KEY, SECRET_KEY, img_path, img_byte, is_precision, client).text;
}

std::optional<std::string> get_file_content(const std::string& path) {
  // stdio rather than a stream: a directory opens fine and only the read tells it apart.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
  // fread gives 0 both at the end and on failure, so ferror decides: a failed read drops what was
  // gathered, while an empty file yields an empty string.
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}

}  // namespace orc
