#pragma once

#include <functional>

#include <QWidget>

// Credentials dialog. Emits `oksignal_update_config` after each successful save.
class UpdateConfig : public QWidget {
  Q_OBJECT
 public:
  explicit UpdateConfig(std::function<void()> oksignal_update_config);
};
