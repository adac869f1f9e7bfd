#include "instance_folder.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString folder_problem(const QString& folder) {
  struct stat found;
  // lstat: a link to a folder is refused, not followed, since whoever may change the link
  // decides where a later start looks.
  if (::lstat(QFile::encodeName(folder).constData(), &found) != 0) {
    return QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
  }
  if (S_ISLNK(found.st_mode)) return QStringLiteral("%1 is a symbolic link").arg(folder);
  if (!S_ISDIR(found.st_mode)) return QStringLiteral("%1 is not a folder").arg(folder);
  if (found.st_uid != ::getuid()) {
    return QStringLiteral("the folder %1 belongs to another user").arg(folder);
  }
  if ((found.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return QStringLiteral("other users may write in %1").arg(folder);
  }
  return QString();
}

QString instance_folder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (QFileInfo(runtime).isAbsolute() && folder_problem(runtime).isEmpty()) return runtime;
  // The temporary folder is everyone's: the socket goes in a folder of the user's own inside it.
  const QString own = QDir::tempPath() + QStringLiteral("/kesto-grab-%1").arg(::getuid());
  ::mkdir(QFile::encodeName(own).constData(), 0700);
  return own;
}
