/*
 * Runs a recognition job with the credentials and client settings kept since construction. The
 * stored client stays unchanged: each job works on its own copy, so one job's cancellation
 * callback cannot reach the next.
 */
#include "service/kesto_engine.h"

#include <utility>

#include "orc/get_content.h"

namespace orc {

KestoEngine::KestoEngine(std::string APP_ID, std::string API_KEY, std::string SECRET_KEY,
                         zorv::ZorvOcr::Config client)
    : APP_ID_(std::move(APP_ID)),
      API_KEY_(std::move(API_KEY)),
      SECRET_KEY_(std::move(SECRET_KEY)),
      client_(std::move(client)) {}

Recognition KestoEngine::recognise(const Job& job) {
  zorv::ZorvOcr::Config client = client_;
  client.cancelled = job.cancelled;
  // With no path given, the job's bytes are the only source of an image; empty bytes come back as
  // kNoImage.
  Recognition result = orc::recognise(APP_ID_, API_KEY_, SECRET_KEY_, std::nullopt, job.png,
                                      job.quality == Quality::kAccurate, client, job.layout);
  // Whatever the abandoned exchange left behind is no answer.
  if (job.cancelled && job.cancelled()) return Recognition::cancelled();
  return result;
}

}  // namespace orc
