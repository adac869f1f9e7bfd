/*
 * Checks how read_service_settings reports the address, the CA path and the first fault, and which
 * addresses refuse_base_url lets through. The parameterised cases pair an INI text with a settings
 * path, because a relative ca_file is resolved against that path's folder. The address table then
 * goes through forms that could be mistaken for this machine. The last test covers a settings path
 * that is itself relative.
 */
#include "settings/service_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "document/parsed_document.h"

namespace settings {
namespace {

struct ServiceCase {
  const char* name;
  const char* text;
  // Need not exist on disk: the reader gets the parsed text separately and takes only the folder
  // from this path.
  const char* settings_path;
  const char* base_url;
  const char* ca_file;
  // Cases that expect no fault leave out this field and the next; a faulty one has to give both,
  // since the key and the kind are compared separately.
  const char* problem_key = "";
  ServiceSettings::Fault fault = ServiceSettings::Fault::kNone;
};

constexpr auto kUnreadable = ServiceSettings::Fault::kUnreadable;

void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.name; }

class ServiceSettingsTest : public testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceSettingsTest, Read) {
  const ServiceCase& c = GetParam();
  ServiceSettings service = read_service_settings(parsed(c.text), c.settings_path);
  EXPECT_EQ(service.base_url, c.base_url);
  EXPECT_EQ(service.ca_file, c.ca_file);
  EXPECT_EQ(service.problem_key, c.problem_key);
  // The problem text must be there exactly when a key is named, so a caller can go by either of
  // them.
  EXPECT_EQ(service.problem.empty(), *c.problem_key == '\0') << service.problem;
  EXPECT_EQ(service.fault, c.fault) << service.problem;
}

// UnreadableBaseUrlIsAProblem has two unreadable keys but expects only base_url, since the first
// fault is kept. PlainHttpElsewhereIsAProblem shows that reading goes on after a refusal: the
// address is still returned and ca.pem still becomes /etc/k/ca.pem.
INSTANTIATE_TEST_SUITE_P(
    Settings, ServiceSettingsTest,
    testing::Values(
        ServiceCase{"NoSection", "[kesto]\napp_id = a\n", "/etc/k/config.ini", "", ""},
        ServiceCase{"NoKeys", "[service]\n", "/etc/k/config.ini", "", ""},
        ServiceCase{"BaseUrlOnly", "[service]\nbase_url = https://127.0.0.1:8443\n",
                    "/etc/k/config.ini", "https://127.0.0.1:8443", ""},
        ServiceCase{"AbsoluteCa", "[service]\nca_file = /srv/ca.pem\n", "/etc/k/config.ini", "",
                    "/srv/ca.pem"},
        ServiceCase{"RelativeCaFromSettingsFolder", "[service]\nca_file = certs/ca.pem\n",
                    "/etc/k/config.ini", "", "/etc/k/certs/ca.pem"},
        ServiceCase{"RelativeCaUpwards", "[service]\nca_file = ../ca.pem\n", "/etc/k/config.ini",
                    "", "/etc/ca.pem"},
        ServiceCase{"UnreadableBaseUrlIsAProblem", "[service]\nbase_url = 5%\nca_file = %(x)s\n",
                    "/etc/k/config.ini", "", "", "base_url", kUnreadable},
        ServiceCase{"UnreadableCaFileIsAProblem",
                    "[service]\nbase_url = https://h\nca_file = %(x)s\n", "/etc/k/config.ini",
                    "https://h", "", "ca_file", kUnreadable},
        ServiceCase{"UnreadableInheritedBaseUrlIsAProblem",
                    "[DEFAULT]\nbase_url = %(x)s\n[service]\n", "/etc/k/config.ini", "", "",
                    "base_url", kUnreadable},
        ServiceCase{"PlainHttpElsewhereIsAProblem",
                    "[service]\nbase_url = http://svc.example\nca_file = ca.pem\n",
                    "/etc/k/config.ini", "http://svc.example", "/etc/k/ca.pem", "base_url",
                    ServiceSettings::Fault::kNotHttps},
        ServiceCase{"PlainHttpToThisMachine", "[service]\nbase_url = http://127.0.0.1:8080\n",
                    "/etc/k/config.ini", "http://127.0.0.1:8080", ""}),
    [](const testing::TestParamInfo<ServiceCase>& info) { return info.param.name; });

// The token request carries the secret key in its query: only https takes it off this machine.
// A plain-http address is read strictly; what could be taken for another host is refused.
TEST(ServiceSettings, BaseUrlIsHttpsOrPlainHttpToThisMachine) {
  struct Case {
    const char* url;
    bool refused;
  };
  const Case cases[] = {
      {"", false},  // the production address
      {"https://aip.kestocloud.com", false},
      {"HTTPS://10.0.0.5:8443/ocr", false},
      {"https:/10.0.0.5", false},  // the client refuses it unsent, naming the host
      {"http://127.0.0.1:8080", false},
      {"http://127.3.2.1/", false},
      {"HTTP://LocalHost/kesto?x#y", false},
      {"http://[::1]:9", false},
      {"http://svc.example", true},
      {"http://10.0.0.5:8080/", true},
      {"http://127.0.0.1.svc.example/", true},
      {"http://127.0.0.1@svc.example/", true},
      {"http://127.0.0.1\\@svc.example/", true},
      {"http://localhost:80@svc.example/", true},
      {"http://0127.0.0.1/", true},  // 87.0.0.1 to a reader of octal
      {"http://[::1/", true},
      {"http://127.0.0.1:x/", true},
      {"http:127.0.0.1", true},
      {"ftp://127.0.0.1/", true},
      {"127.0.0.1:8443", true},
  };
  for (const Case& c : cases) {
    const auto refused = refuse_base_url(c.url);
    EXPECT_EQ(refused.has_value(), c.refused) << c.url;
    if (refused) {
      EXPECT_NE(refused->find("base_url"), std::string::npos) << *refused;
      // The reason names the key but must not repeat the address, which may hold user info.
      EXPECT_EQ(refused->find(c.url), std::string::npos) << *refused;
    }
  }
}

// The expected path is built from the working directory, as the reader makes "conf/config.ini"
// absolute before it takes the folder; conf itself need not exist.
TEST(ServiceSettings, RelativeSettingsPathGivesAbsoluteCa) {
  ServiceSettings service =
      read_service_settings(parsed("[service]\nca_file = ca.pem\n"), "conf/config.ini");
  EXPECT_EQ(service.ca_file, (std::filesystem::current_path() / "conf/ca.pem").string());
}

}  // namespace
}  // namespace settings
