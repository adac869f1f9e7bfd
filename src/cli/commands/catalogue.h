#pragma once

#include <string>
#include <vector>

#include "zorv/zorv.h"

namespace cli {

// What one positional argument of a call is.
enum class ArgKind {
  kImage,      // a file path, or "-" for standard input; sent as the image bytes
  kUrl,        // the address of an image, sent unchanged
  kRequestId,  // the id of a submitted table recognition
  kSide,       // id card side, sent unchanged
};

// The arguments of one call, images already read.
struct CallInput {
  std::vector<std::string> args;  // in the method's order
  zorv::ZorvOcr::Options options;
  double timeout_ms = 10000;  // tableRecognition only
};

using Invoke = zorv::Json (*)(zorv::ZorvOcr& ocr, const CallInput& input);

struct Method {
  const char* name;
  std::vector<ArgKind> args;
  bool takes_timeout;
  Invoke invoke;
};

// Every recognition call of ZorvOcr, in the class's order.
const std::vector<Method>& catalogue();
// nullptr when there is no call of that name (names are case-sensitive).
const Method* find_method(const std::string& name);
// "IMAGE", "URL", "REQUEST_ID", "SIDE".
const char* arg_name(ArgKind kind);
// The call's name and arguments as typed after "kesto-ocr call", e.g.
// "idcard [--option NAME=VALUE]... IMAGE SIDE"; `with_options` names the --option form.
std::string usage(const Method& m, bool with_options);

}  // namespace cli
