#include <QApplication>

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
  return app.exec();
}
