/*
 * Reduces the arguments to one start request or one line describing the problem; the first unknown
 * argument ends the reading.
 */
#include "app/command_line.h"

namespace {

const QString kUsage = QStringLiteral("用法：kesto-grab [--capture [--accurate]]");

}  // namespace

CommandLine read_command_line(const QStringList& arguments) {
  bool capture = false;
  bool accurate = false;
  for (const QString& argument : arguments) {
    if (argument == QLatin1String("--capture")) {
      capture = true;
    } else if (argument == QLatin1String("--accurate")) {
      accurate = true;
    } else {
      return CommandLine::wrong(QStringLiteral("未知参数 %1。%2").arg(argument, kUsage));
    }
  }
  // Tested after the loop, so the two options may come in either order and repeats do no harm.
  if (accurate && !capture) {
    return CommandLine::wrong(QStringLiteral("--accurate 只能与 --capture 一起用。%1").arg(kUsage));
  }
  if (!capture) return CommandLine::asking(StartRequest::raise);
  return CommandLine::asking(accurate ? StartRequest::accurate_capture : StartRequest::capture);
}
