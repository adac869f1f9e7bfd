#include "orc/make_engine.h"

#include "kesto_engine.h"
#include "local_engine.h"
#include "settings/credentials.h"
#include "settings/service_settings.h"

namespace orc {

EngineChoice make_engine(const settings::SettingsDocument& doc, const std::string& settings_path,
                         std::optional<settings::EngineKind> engine, zorv::ZorvOcr::Config client) {
  const settings::EngineSettings chosen = settings::read_engine_settings(doc);
  EngineChoice choice;
  choice.kind = engine.value_or(chosen.engine);
  if (!engine) choice.settings_problem = chosen.problem;
  if (choice.kind == settings::EngineKind::kLocal) {
    choice.engine = std::make_shared<LocalEngine>(chosen.languages);
    return choice;
  }
  const auto credentials = settings::read_credentials(doc, &choice.credentials_problem);
  const settings::ServiceSettings service = settings::read_service_settings(doc, settings_path);
  client.base_url = service.base_url;
  client.ca_file = service.ca_file;
  choice.engine = credentials
                      ? std::make_shared<KestoEngine>(credentials->APP_ID, credentials->API_KEY,
                                                      credentials->SECRET_KEY, client)
                      : std::make_shared<KestoEngine>("", "", "", client);
  if (credentials) choice.credentials_problem.clear();
  return choice;
}

}  // namespace orc
