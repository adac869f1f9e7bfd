#include <malloc.h>

#include <QApplication>

#include "my_win.h"

int main(int argc, char* argv[]) {
  // A fixed threshold keeps every picture-sized block (8 MB for a screen) in its own mapping,
  // returned to the system when freed; glibc would otherwise raise the threshold after the
  // first such free and keep later ones resident in the heap.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // The program never draws with OpenGL; loading the GL stack costs start-up time and memory.
  if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
    qputenv("QT_XCB_GL_INTEGRATION", "none");
  }
  QApplication app(argc, argv);
  QApplication::setStyle("Fusion");
  MyWin win;
  win.show();
  return app.exec();
}
