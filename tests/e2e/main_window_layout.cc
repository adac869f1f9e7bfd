/*
 * Builds a throwaway window of the given client size and reads one button's centre from its
 * finished layout.
 */
#include "main_window_layout.h"

#include <vector>

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace e2e {

QPoint button_centre(QSize client, Button button) {
  QWidget window;
  // Lets show() polish and lay out the widgets without a window appearing on the desktop.
  window.setAttribute(Qt::WA_DontShowOnScreen);
  std::vector<QPushButton*> buttons;
  auto* row = new QHBoxLayout;
  for (const QString& label :
       {QStringLiteral("普通识别"), QStringLiteral("精度识别"), QStringLiteral("追加文本"),
        QStringLiteral("复制文本"), QStringLiteral("修改配置")}) {
    buttons.push_back(new QPushButton(label, &window));
    row->addWidget(buttons.back());
  }
  row->addStretch(1);
  auto* column = new QVBoxLayout;
  column->addWidget(new QTextEdit(&window));
  column->addLayout(row);
  window.setLayout(column);
  window.resize(client);
  window.show();
  column->activate();
  // The enum value is the index, so the labels above must keep the enum's order.
  return buttons[static_cast<size_t>(button)]->geometry().center();
}

}  // namespace e2e
