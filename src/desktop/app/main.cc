#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>

#include "app/single_instance.h"
#include "common/private_memory.h"
#include "platform/platform.h"
#include "windows/my_win.h"
#include "windows/recognition_task.h"

int main(int argc, char* argv[]) {
  // Before the settings, and with them the service's keys, are read.
  common::keep_memory_private();
  // A fixed threshold keeps every picture-sized block (8 MB for a screen) in its own mapping,
  // returned to the system when freed; glibc would otherwise raise the threshold after the
  // first such free and keep later ones resident in the heap.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // The program never draws with OpenGL; loading the GL stack costs start-up time and memory.
  if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
    qputenv("QT_XCB_GL_INTEGRATION", "none");
  }
  QApplication app(argc, argv);
  // The one place the program looks at which desktop platform it runs on.
  const std::shared_ptr<platform::Platform> desktop = platform::choose_platform();
  // A second start brings the running window forward instead of opening another without F4.
  SingleInstance instance(SingleInstance::default_socket_path(desktop->display_name()));
  const StartOutcome outcome = instance.hand_over_or_listen();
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
    win.show();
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
