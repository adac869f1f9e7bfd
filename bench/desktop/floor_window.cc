// The floor of the start-up and memory figures: the least a Qt widgets window of the same make
// costs (a text box and five buttons, Fusion style, no GL integration).

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
    qputenv("QT_XCB_GL_INTEGRATION", "none");
  }
  QApplication app(argc, argv);
  QApplication::setStyle("Fusion");
  QWidget window;
  window.resize(400, 300);
  auto* buttons = new QHBoxLayout;
  for (const char* text : {"one", "two", "three", "four", "five"}) {
    buttons->addWidget(new QPushButton(text, &window));
  }
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QTextEdit(&window));
  layout->addLayout(buttons);
  window.show();
  return app.exec();
}
