#include "update_config.h"

// Placeholder until the dialog is built: an empty window.
UpdateConfig::UpdateConfig(std::function<void()> oksignal_update_config) : QWidget(nullptr) {
  (void)oksignal_update_config;
  setWindowFlags(Qt::WindowStaysOnTopHint);
}
