#pragma once

#include <functional>

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Calls `changed` when the settings file's content may have changed, by whatever program: the
// file and its folder are both watched, since a save renames a new file over the old one and
// the watch on the old one ends with it. Changes that come together are told once.
class SettingsWatch : public QObject {
 public:
  SettingsWatch(const QString& path, std::function<void()> changed, QObject* parent = nullptr);

 private:
  void rewatch();

  QString path_;
  std::function<void()> changed_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
};
