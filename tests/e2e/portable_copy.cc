/*
 * Assembles a folder the program can run from and writes its settings. make_portable_copy() has to
 * come first: it creates config/, and opening config.ini for writing does not create a missing
 * directory. Copying stops at the first failure and leaves behind what was already copied.
 */
#include "portable_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace e2e {
namespace {

bool copy_file(const QString& from, const QString& to) {
  // QFile::copy() does not overwrite, so an earlier copy has to go first; that there may be none
  // is why the result is ignored.
  QFile::remove(to);
  return QFile::copy(from, to);
}

// The local engine's module and the PP-OCR runtime beside the program and its models in models/,
// as a portable folder has them. A sanitizer build stages no runtime: its copy has none either.
bool copy_local_engine(const QString& built, const QString& dir) {
  const QDir models(built + "/../share/kesto-grab/models");
  if (!copy_file(built + "/kesto-engine-local.so", dir + "/kesto-engine-local.so")) return false;
  if (has_ppocr_runtime(built + "/kesto-grab") &&
      !copy_file(built + "/libonnxruntime.so.1", dir + "/libonnxruntime.so.1")) {
    return false;
  }
  if (!QDir(dir).mkpath("models")) return false;
  // A models folder that does not exist lists no files, which leaves models/ empty and still
  // counts as success.
  for (const QString& name : models.entryList(QDir::Files)) {
    if (!copy_file(models.filePath(name), dir + "/models/" + name)) return false;
  }
  return true;
}

}  // namespace

bool has_ppocr_runtime(const QString& program) {
  return QFileInfo::exists(QFileInfo(program).absolutePath() + "/libonnxruntime.so.1");
}

bool make_portable_copy(const QString& dir, const QString& program, const QString& ca_file) {
  const QString built = QFileInfo(program).absolutePath();
  // The chain runs left to right, so the folders exist before files are copied into them.
  return QDir(dir).mkpath("config") && QDir(dir).mkpath("image") &&
         copy_file(program, dir + "/kesto-grab") &&
         copy_file(built + "/kesto-engines.so", dir + "/kesto-engines.so") &&
         copy_local_engine(built, dir) &&
         copy_file(built + "/image/logo.ico", dir + "/image/logo.ico") &&
         copy_file(ca_file, dir + "/config/standin-ca.pem");
}

bool write_standin_settings(const QString& dir, const QString& base_url, const QString& display) {
  QFile file(dir + "/config/config.ini");
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QString text = QString(
                     "[kesto]\nAPP_ID = e2e-app\nAPI_KEY = e2e-api-key\n"
                     "SECRET_KEY = e2e-secret-key\n\n[service]\nbase_url = %1\n"
                     "ca_file = standin-ca.pem\n")
                     .arg(base_url);
  // Appended after arg() has run, so a percent sign in `display` is kept as it is.
  if (!display.isEmpty()) text += "\n[display]\n" + display;
  return file.write(text.toUtf8()) > 0;
}

}  // namespace e2e
