#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>

#include "app/command_line.h"
#include "app/single_instance.h"
#include "common/offline.h"
#include "common/private_memory.h"
#include "platform/platform.h"
#include "when_exposed.h"
#include "windows/my_win.h"
#include "windows/recognition_task.h"

int main(int argc, char* argv[]) {
  // Before the settings, and with them the service's keys, are read.
  common::keep_memory_private();
  // Before any thread starts: it sets the environment.
  common::keep_libraries_offline();
  // glibc's own mmap threshold is kept: a fixed low one made every tensor of the local engine a
  // fresh mapping, whose page faults made the first capture's model load take seconds. Freed
  // pictures and models are given back instead where they go (common::give_back_free_memory),
  // which returns the free top of the main heap but not of another thread's arena: one arena.
  mallopt(M_ARENA_MAX, 1);
  // The program never draws with OpenGL; loading the GL stack costs start-up time and memory.
  if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
    qputenv("QT_XCB_GL_INTEGRATION", "none");
  }
  QApplication app(argc, argv);
  // Qt has taken its own options out; what is left is the program's.
  const CommandLine command_line = read_command_line(QCoreApplication::arguments().mid(1));
  if (!command_line.ok()) {
    std::fprintf(stderr, "kesto-grab: %s\n", qUtf8Printable(command_line.problem()));
    return 2;
  }
  // The one place the program looks at which desktop platform it runs on.
  const std::shared_ptr<platform::Platform> desktop = platform::choose_platform();
  // A start from a terminal or a desktop's shortcut sees no window's text; the reason every
  // capture here will fail is said where it is seen.
  if (!desktop->start_notice().isEmpty()) {
    std::fprintf(stderr, "kesto-grab: %s\n", qUtf8Printable(desktop->start_notice()));
  }
  // A second start brings the running window forward instead of opening another without F4, or
  // has it start the capture the command line asks for (a desktop's own shortcut on Wayland).
  SingleInstance instance(SingleInstance::default_socket_path(desktop->display_name()));
  const StartOutcome outcome = instance.hand_over_or_listen(command_line.request());
  if (outcome.was_handed_over()) return 0;
  if (!outcome.problem().isEmpty()) {
    std::fprintf(stderr, "kesto-grab: %s; this one runs on its own\n",
                 qUtf8Printable(outcome.problem()));
  }
  QApplication::setStyle("Fusion");
  int status = 0;
  {
    MyWin win(desktop);
    QObject::connect(&instance, &SingleInstance::come_forward, &win,
                     [&win] { bring_forward(&win); });
    // As F4 and the buttons do.
    const auto capture = [&win](bool accurate) { (accurate ? win.btn2 : win.btn)->click(); };
    QObject::connect(&instance, &SingleInstance::capture_asked, &win, capture);
    win.show();
    if (command_line.request() != StartRequest::raise) {
      const bool accurate = command_line.request() == StartRequest::accurate_capture;
      when_exposed(&win, [capture, accurate] { capture(accurate); });
    }
    // The local engine's data loads when a capture starts (MyWin::start_capture), not at start:
    // a program that waits in the background holds none of it.
    status = app.exec();
  }
  // A recognition that outlived the window's wait for it still uses its engine, and the
  // destructors of the exit would free Tesseract's or libcurl's data under it (the application
  // object would wait for it without bound): end here instead.
  if (!RecognitionTask::wait_for_all(0)) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
