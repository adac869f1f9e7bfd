/*
 * Feeds small settings texts to read_service_settings and compares the address, the certificate
 * path and the reported problem key. The table holds absent, readable and unreadable values. Apart
 * from the last test, the settings path is absolute, so the expected paths do not depend on where
 * the tests run.
 */
#include "settings/service_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "parsed_document.h"

namespace settings {
namespace {

// One settings text with the results expected from it. An empty problem_key means that no problem
// may be reported.
struct ServiceCase {
  const char* name;
  const char* text;
  const char* settings_path;
  const char* base_url;
  const char* ca_file;
  const char* problem_key = "";
};

// GoogleTest calls this to show a failing case by its name instead of dumping the bytes of the
// struct.
void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.name; }

class ServiceSettingsTest : public testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceSettingsTest, Read) {
  const ServiceCase& c = GetParam();
  ServiceSettings service = read_service_settings(parsed(c.text), c.settings_path);
  EXPECT_EQ(service.base_url, c.base_url);
  EXPECT_EQ(service.ca_file, c.ca_file);
  EXPECT_EQ(service.problem_key, c.problem_key);
  // The message and the key must appear together or not at all; the wording of the message is left
  // open.
  EXPECT_EQ(service.problem.empty(), *c.problem_key == '\0') << service.problem;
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
                    ServiceCase{"UnreadableBaseUrlIsAProblem",
                                "[service]\nbase_url = 5%\nca_file = %(x)s\n", "/etc/k/config.ini",
                                "", "", "base_url"},
                    ServiceCase{"UnreadableCaFileIsAProblem",
                                "[service]\nbase_url = https://h\nca_file = %(x)s\n",
                                "/etc/k/config.ini", "https://h", "", "ca_file"},
                    ServiceCase{"UnreadableInheritedBaseUrlIsAProblem",
                                "[DEFAULT]\nbase_url = %(x)s\n[service]\n", "/etc/k/config.ini", "",
                                "", "base_url"}),
    [](const testing::TestParamInfo<ServiceCase>& info) { return info.param.name; });

// A relative settings path is resolved against the working directory before its folder is taken,
// so the certificate path comes out absolute.
TEST(ServiceSettings, RelativeSettingsPathGivesAbsoluteCa) {
  ServiceSettings service =
      read_service_settings(parsed("[service]\nca_file = ca.pem\n"), "conf/config.ini");
  EXPECT_EQ(service.ca_file, (std::filesystem::current_path() / "conf/ca.pem").string());
}

}  // namespace
}  // namespace settings
