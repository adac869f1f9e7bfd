#include "orc/make_engine.h"

#include <utility>

#include "orc/service_config.h"
#include "ppocr/ppocr_engine.h"
#include "service/kesto_engine.h"
#include "tesseract/local_engine.h"

namespace orc {
namespace {

// What a recognition shows when the file's [service] keeps it from reaching the service.
std::string misconfigured_text(const settings::ServiceSettings& service) {
  const std::string& key = service.problem_key;
  if (service.fault == settings::ServiceSettings::Fault::kNotHttps) {
    return "识别失败：配置 [service] 中 " + key + " 不是 https 地址，未连接识别服务";
  }
  return "识别失败：配置 [service] 中 " + key + " 的值无法读取，未连接识别服务";
}

// Stands for the service when the file's address or trust cannot be read, or the address would
// carry the secret key in clear text: each recognition fails with what to mend, and nothing
// leaves the machine.
class MisconfiguredService : public Engine {
 public:
  explicit MisconfiguredService(const settings::ServiceSettings& service)
      : text_(misconfigured_text(service)) {}
  Recognition recognise(const Job&) override { return Recognition::misconfigured(text_); }

 private:
  const std::string text_;
};

}  // namespace

EngineChoice make_engine(const settings::SettingsDocument& doc, const std::string& settings_path,
                         std::optional<settings::EngineKind> engine, zorv::ZorvOcr::Config client) {
  const settings::EngineSettings chosen = settings::read_engine_settings(doc);
  EngineChoice choice;
  choice.kind = engine.value_or(chosen.engine);
  if (!engine) choice.settings_problem = chosen.problem;
  if (choice.kind == settings::EngineKind::kLocal) {
    choice.engine = std::make_shared<PpocrEngine>();
    return choice;
  }
  if (choice.kind == settings::EngineKind::kTesseract) {
    choice.engine = std::make_shared<LocalEngine>(chosen.languages);
    return choice;
  }
  ServiceConfig config = read_service_config(doc, settings_path, std::move(client));
  choice.credentials_problem = config.credentials_problem;
  if (config.service.fault != settings::ServiceSettings::Fault::kNone) {
    choice.service_problem = config.service.problem;
    choice.engine = std::make_shared<MisconfiguredService>(config.service);
    return choice;
  }
  const settings::Credentials none;
  const settings::Credentials& c = config.credentials ? *config.credentials : none;
  choice.engine =
      std::make_shared<KestoEngine>(c.APP_ID, c.API_KEY, c.SECRET_KEY, std::move(config.client));
  return choice;
}

}  // namespace orc
