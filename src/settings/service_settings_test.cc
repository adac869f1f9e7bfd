#include "service_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace settings {
namespace {

SettingsDocument parsed(const std::string& text) {
  SettingsDocument doc;
  EXPECT_EQ(doc.parse(text), SettingsDocument::LoadResult::kLoaded);
  return doc;
}

struct CredentialsCase {
  const char* name;
  const char* text;
  std::optional<std::vector<std::string>> expected;  // APP_ID, API_KEY, SECRET_KEY
  const char* why;                                   // part of the reason for a failure
};

void PrintTo(const CredentialsCase& c, std::ostream* os) { *os << c.name; }

class CredentialsTest : public testing::TestWithParam<CredentialsCase> {};

TEST_P(CredentialsTest, Read) {
  const CredentialsCase& c = GetParam();
  std::string why;
  auto credentials = read_credentials(parsed(c.text), &why);
  ASSERT_EQ(credentials.has_value(), c.expected.has_value()) << why;
  if (credentials) {
    EXPECT_EQ((std::vector<std::string>{credentials->APP_ID, credentials->API_KEY,
                                        credentials->SECRET_KEY}),
              *c.expected);
  } else {
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CredentialsTest,
    testing::Values(
        CredentialsCase{"AnyKeyCase", "[kesto]\nAPP_ID = a\nApi_Key: b\nsecret_key = c%%\n",
                        std::vector<std::string>{"a", "b", "c%"}, ""},
        CredentialsCase{"DefaultFallBack",
                        "[DEFAULT]\nsecret_key = d\n[kesto]\napp_id = a\napi_key = b\n",
                        std::vector<std::string>{"a", "b", "d"}, ""},
        CredentialsCase{"NoSection", "[default]\napp_id = a\napi_key = b\nsecret_key = c\n",
                        std::nullopt, "kesto"},
        CredentialsCase{"SectionNameCase", "[Kesto]\napp_id = a\napi_key = b\nsecret_key = c\n",
                        std::nullopt, "kesto"},
        CredentialsCase{"KeyMissing", "[kesto]\napp_id = a\napi_key = b\n", std::nullopt,
                        "secret_key"},
        CredentialsCase{"StrayPercent", "[kesto]\napp_id = a\napi_key = 5%\nsecret_key = c\n",
                        std::nullopt, "api_key"}),
    [](const testing::TestParamInfo<CredentialsCase>& info) { return info.param.name; });

struct ServiceCase {
  const char* name;
  const char* text;
  const char* settings_path;
  const char* base_url;
  const char* ca_file;
};

void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.name; }

class ServiceSettingsTest : public testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceSettingsTest, Read) {
  const ServiceCase& c = GetParam();
  ServiceSettings service = read_service_settings(parsed(c.text), c.settings_path);
  EXPECT_EQ(service.base_url, c.base_url);
  EXPECT_EQ(service.ca_file, c.ca_file);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ServiceSettingsTest,
    testing::Values(ServiceCase{"NoSection", "[kesto]\napp_id = a\n", "/etc/k/config.ini", "", ""},
                    ServiceCase{"NoKeys", "[service]\n", "/etc/k/config.ini", "", ""},
                    ServiceCase{"BaseUrlOnly", "[service]\nbase_url = https://127.0.0.1:8443\n",
                                "/etc/k/config.ini", "https://127.0.0.1:8443", ""},
                    ServiceCase{"AbsoluteCa", "[service]\nca_file = /srv/ca.pem\n",
                                "/etc/k/config.ini", "", "/srv/ca.pem"},
                    ServiceCase{"RelativeCaFromSettingsFolder",
                                "[service]\nca_file = certs/ca.pem\n", "/etc/k/config.ini", "",
                                "/etc/k/certs/ca.pem"},
                    ServiceCase{"RelativeCaUpwards", "[service]\nca_file = ../ca.pem\n",
                                "/etc/k/config.ini", "", "/etc/ca.pem"},
                    ServiceCase{"UnreadableValuesEmpty",
                                "[service]\nbase_url = 5%\nca_file = %(x)s\n", "/etc/k/config.ini",
                                "", ""}),
    [](const testing::TestParamInfo<ServiceCase>& info) { return info.param.name; });

TEST(ServiceSettings, RelativeSettingsPathGivesAbsoluteCa) {
  ServiceSettings service =
      read_service_settings(parsed("[service]\nca_file = ca.pem\n"), "conf/config.ini");
  EXPECT_EQ(service.ca_file, (std::filesystem::current_path() / "conf/ca.pem").string());
}

}  // namespace
}  // namespace settings
