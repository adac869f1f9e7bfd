/*
 * Feeds settings text through the parser and read_service_config, then checks which values come
 * from the file, which stay the caller's, and how settings that cannot be used are reported. One
 * test takes a complete file; the other runs a table in which either the credentials or the
 * service address is at fault.
 */
#include "orc/service_config.h"

#include <gtest/gtest.h>

namespace orc {
namespace {

// A failed parse marks the calling test as failed but does not stop it: the ASSERT macros cannot
// be used in a function that returns a value.
settings::SettingsDocument parsed(const std::string& text) {
  settings::SettingsDocument doc;
  EXPECT_EQ(doc.parse(text), settings::SettingsDocument::LoadResult::kLoaded);
  return doc;
}

// The file gives the triple, the address and the trust; the caller's time-outs and seams stay.
TEST(ServiceConfig, FileAndCallerMeetInOneClientConfig) {
  zorv::ZorvOcr::Config caller;
  caller.connect_timeout = 2;
  caller.read_timeout = 3;
  // Set only to lose against the file's base_url.
  caller.base_url = "https://not.this.one";
  const ServiceConfig config = read_service_config(
      parsed("[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n"
             "[service]\nbase_url = https://127.0.0.1:8443\nca_file = certs/ca.pem\n"),
      "/etc/k/config.ini", caller);
  // ASSERT, because the next lines dereference the optional.
  ASSERT_TRUE(config.credentials.has_value());
  EXPECT_EQ(config.credentials->APP_ID, "a");
  EXPECT_EQ(config.credentials->API_KEY, "b");
  EXPECT_EQ(config.credentials->SECRET_KEY, "c");
  EXPECT_TRUE(config.credentials_problem.empty());
  EXPECT_EQ(config.service.fault, settings::ServiceSettings::Fault::kNone);
  EXPECT_EQ(config.client.base_url, "https://127.0.0.1:8443");
  // A relative ca_file is taken from the settings file's folder, here /etc/k.
  EXPECT_EQ(config.client.ca_file, "/etc/k/certs/ca.pem");
  EXPECT_EQ(config.client.connect_timeout, 2);
  EXPECT_EQ(config.client.read_timeout, 3);
}

TEST(ServiceConfig, WhatCannotBeUsedIsSaid) {
  const struct {
    const char* name;
    const char* text;
    bool credentials;
    settings::ServiceSettings::Fault fault;
  } cases[] = {
      {"no triple", "[service]\nbase_url = https://h\n", false,
       settings::ServiceSettings::Fault::kNone},
      {"plain http elsewhere",
       "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n"
       "[service]\nbase_url = http://svc.example\n",
       true, settings::ServiceSettings::Fault::kNotHttps},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ServiceConfig config = read_service_config(parsed(c.text), "/etc/k/config.ini");
    EXPECT_EQ(config.credentials.has_value(), c.credentials);
    // The problem text must be empty exactly when there are credentials, even if the service
    // address has a fault, as in the second row.
    EXPECT_EQ(config.credentials_problem.empty(), c.credentials) << config.credentials_problem;
    EXPECT_EQ(config.service.fault, c.fault);
  }
}

}  // namespace
}  // namespace orc
