#pragma once

#include <string>

#include "orc/engine.h"
#include "zorv/zorv.h"

namespace orc {

// The Kesto cloud service: a fresh client per job, so every recognition starts with its own
// token request, with the credential triple and service address it was made with.
class KestoEngine : public Engine {
 public:
  KestoEngine(std::string APP_ID, std::string API_KEY, std::string SECRET_KEY,
              zorv::ZorvOcr::Config client = {});

  Recognition recognise(const Job& job) override;

 private:
  std::string APP_ID_;
  std::string API_KEY_;
  std::string SECRET_KEY_;
  zorv::ZorvOcr::Config client_;
};

}  // namespace orc
