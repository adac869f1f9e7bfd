#pragma once

#include <utility>

#include <QString>
#include <QStringList>

#include "app/single_instance.h"

// What the program's own arguments ask of a start: `--capture` starts a capture (普通识别),
// `--capture --accurate` one of 精度识别; none brings the window forward. Qt has taken its own
// options out of them already.
class CommandLine {
 public:
  static CommandLine asking(StartRequest request) { return CommandLine(request, QString()); }
  static CommandLine wrong(QString problem) {
    return CommandLine(StartRequest::raise, std::move(problem));
  }

  bool ok() const { return problem_.isEmpty(); }
  StartRequest request() const { return request_; }
  // One line for stderr when the arguments make no sense.
  const QString& problem() const { return problem_; }

 private:
  CommandLine(StartRequest request, QString problem)
      : request_(request), problem_(std::move(problem)) {}

  StartRequest request_;
  QString problem_;
};

// `arguments` without the program's name.
CommandLine read_command_line(const QStringList& arguments);
