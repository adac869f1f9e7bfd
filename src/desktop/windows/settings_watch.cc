#include "settings_watch.h"

#include <utility>

#include <QFileInfo>

namespace {

// A writer replaces the file and removes its lock within a few milliseconds: one read after.
constexpr int kSettleMs = 50;

}  // namespace

SettingsWatch::SettingsWatch(const QString& path, std::function<void()> changed, QObject* parent)
    : QObject(parent), path_(path), changed_(std::move(changed)) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, [this] {
    rewatch();
    changed_();
  });
  const auto soon = [this] { settle_.start(); };
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, soon);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, soon);
  rewatch();
}

void SettingsWatch::rewatch() {
  const QString folder = QFileInfo(path_).absolutePath();
  if (!watcher_.directories().contains(folder)) watcher_.addPath(folder);
  // The file renamed over the old one is a new file: watched anew whenever it exists.
  if (!watcher_.files().contains(path_) && QFileInfo::exists(path_)) watcher_.addPath(path_);
}
