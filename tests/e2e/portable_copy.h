#pragma once

#include <cstdio>
#include <optional>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "desktop.h"
#include "standin_suite.h"

namespace e2e {

// Whether the build of `program` staged ONNX Runtime beside it (sanitizer builds do not).
bool has_ppocr_runtime(const QString& program);

// Copies `program` into `dir` beside its resources, as a portable folder: the program, its
// engines' module, PP-OCR's runtime and models where the build has them, its icon (from the
// folder it was built in) and `ca_file` as config/standin-ca.pem. False on a failure.
bool make_portable_copy(const QString& dir, const QString& program, const QString& ca_file);

// Writes dir/config/config.ini: the [kesto] triple the stand-in's tests accept and [service]
// pointing at `base_url` with the CA named relative to the file; then [display] holding
// `display` when it is not empty.
bool write_standin_settings(const QString& dir, const QString& base_url,
                            const QString& display = QString());

// Fixture base of the suites that run the program against the stand-in: one portable copy of
// the program (KESTO_GRAB_PATH) for the suite; each test's program and pattern window stopped
// after it, with the program's output shown when the test failed.
class PortableProgramSuite : public standin::StandInSuite {
 protected:
  static void SetUpTestSuite() {
    StandInSuite::SetUpTestSuite();
    folder_ = new QTemporaryDir();
    copy_ok_ = make_portable_copy(folder_->path(), QStringLiteral(KESTO_GRAB_PATH),
                                  QString::fromStdString(server_->ca_file()));
  }

  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
    StandInSuite::TearDownTestSuite();
  }

  void SetUp() override {
    StandInSuite::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(copy_ok_) << "could not copy the program beside its resources";
  }

  void TearDown() override {
    program_.stop();
    pattern_.stop();
    if (HasFailure()) {
      std::printf("--- program output ---\n%s\n", program_.readAll().constData());
    }
  }

  // Starts the other application (KESTO_PATTERN_WINDOW, pattern_window.cc) with `arguments`;
  // its window once painted, or nullopt.
  std::optional<WindowId> start_pattern(const QStringList& arguments) {
    pattern_.start(KESTO_PATTERN_WINDOW, arguments);
    if (!pattern_.waitForStarted()) return std::nullopt;
    const bool said = wait_until(
        [&] {
          pattern_.waitForReadyRead(25);
          return pattern_.canReadLine();
        },
        kWindowTimeoutMs);
    if (!said) return std::nullopt;
    return pattern_.readLine().split(' ').front().toULong();
  }

  static inline QTemporaryDir* folder_ = nullptr;
  static inline bool copy_ok_ = false;
  Child program_;
  Child pattern_;
};

}  // namespace e2e
