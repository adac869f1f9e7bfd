#include <QApplication>
#include <QTimer>

#include "my_win.h"

int main(int argc, char* argv[]) {
  // The program never draws with OpenGL; loading the GL stack costs start-up time and memory.
  if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
    qputenv("QT_XCB_GL_INTEGRATION", "none");
  }
  QApplication app(argc, argv);
  QApplication::setStyle("Fusion");
  MyWin win;
  win.show();
  // The local engine's data loads once the window is up, not before it.
  QTimer::singleShot(0, &win, &MyWin::warm_engine);
  return app.exec();
}
