// Reply handling from the bytes on the wire to the display text: the first byte picks whether
// the rest is the token reply or the recognition reply; the other one is a good reply.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "orc/get_content.h"
#include "zorv/testing/scripted_transport.h"
#include "zorv/zorv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool token = data[0] & 1;
  const bool signed_account = data[0] & 2;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string good_token =
      signed_account ? R"({"expires_in":2592000,"scope":"other"})"
                     : R"({"access_token":"t","expires_in":2592000,"scope":"lumo_all_scope"})";

  auto transport = std::make_shared<zorv::testing::ScriptedTransport>();
  transport->reply(token ? body : good_token);
  transport->reply(token ? R"({"words_result":[{"words":"x"}]})" : body);
  transport->reply(body);  // the retry after error code 110, when there is one
  zorv::ZorvOcr::Config config;
  config.transport = transport;
  config.clock = std::make_shared<zorv::testing::FixedClock>(1556699400);

  zorv::ZorvOcr client("id", "key", "secret", config);
  const zorv::Json result = client.basicGeneral("png");
  (void)orc::assemble(result);
  // What `kesto-ocr call` prints.
  std::ostringstream printed;
  printed << result.dump(2, ' ', false, zorv::Json::error_handler_t::replace);
  return 0;
}
