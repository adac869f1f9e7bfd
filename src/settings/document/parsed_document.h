#pragma once

#include <string>

#include <gtest/gtest.h>

#include "settings/settings_document.h"

namespace settings {

// The tests' settings document from INI text, which must parse.
inline SettingsDocument parsed(const std::string& text) {
  SettingsDocument doc;
  std::string why;
  EXPECT_EQ(doc.parse(text, &why), SettingsDocument::LoadResult::kLoaded) << why;
  return doc;
}

}  // namespace settings
