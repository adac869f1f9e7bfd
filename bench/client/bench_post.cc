// One `post` of a 1 MiB form field through the whole client (token request included), then
// exit: run.sh times this process against the curl command line doing the same exchanges.
//
// Usage: bench_post BASE_URL CA_FILE [BYTES]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "zorv/zorv.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BASE_URL CA_FILE [BYTES]\n", argv[0]);
    return 2;
  }
  const std::string base_url = argv[1];
  const std::size_t size = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1u << 20;

  // Base64-like text, as an image field would carry.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string image;
  image.reserve(size);
  while (image.size() < size) image += alphabet;
  image.resize(size);

  zorv::ZorvBase::Config config;
  config.base_url = base_url;
  config.ca_file = argv[2];
  zorv::ZorvOcr client("bench", "standin-api-key", "standin-secret-key", config);
  const zorv::Json result =
      client.post(base_url + "/rest/2.0/ocr/v1/general_basic", {{"image", image}});
  if (!result.is_object() || result.contains("error_code")) {
    std::fprintf(stderr, "bench_post: %s\n", result.dump().c_str());
    return 1;
  }
  return 0;
}
