#include "commands/catalogue.h"

#include <cstddef>
#include <utility>

namespace cli {
namespace {

using zorv::Json;
using zorv::ZorvOcr;

// The argument kind of each field that a row of catalogue.def may name.
namespace field {
constexpr ArgKind image = ArgKind::kImage;
constexpr ArgKind url = ArgKind::kUrl;
constexpr ArgKind request_id = ArgKind::kRequestId;
constexpr ArgKind id_card_side = ArgKind::kSide;
}  // namespace field

// The number of arguments before the options.
template <typename... Args>
constexpr std::size_t arity(Json (ZorvOcr::*)(Args...)) {
  return sizeof...(Args) - 1;
}

template <auto call, std::size_t... I>
Json invoke_with(ZorvOcr& ocr, const CallInput& in, std::index_sequence<I...>) {
  return (ocr.*call)(in.args.at(I)..., in.options);
}

// A call of the table, its arguments in the method's order and the options last.
template <auto call>
Json invoke(ZorvOcr& ocr, const CallInput& in) {
  return invoke_with<call>(ocr, in, std::make_index_sequence<arity(call)>());
}

Json table_recognition(ZorvOcr& ocr, const CallInput& in) {
  return ocr.tableRecognition(in.args.at(0), in.options, in.timeout_ms);
}

}  // namespace

const std::vector<Method>& catalogue() {
  // Every row of catalogue.def, each field an argument; then the one call that polls.
  static const std::vector<Method> methods = {
#define CLI_ARG_KIND_(name) field::name,
#define ZORV_CALL(method, path, fields) \
  {#method, {ZORV_EACH_FIELD(CLI_ARG_KIND_, fields)}, false, &invoke<&ZorvOcr::method>},
#define ZORV_TWIN(method, twin, fields) ZORV_CALL(method, , fields)
#include "zorv/catalogue.def"
#undef ZORV_CALL
#undef ZORV_TWIN
#undef CLI_ARG_KIND_
      {"tableRecognition", {field::image}, true, &table_recognition},
  };
  return methods;
}

const Method* find_method(const std::string& name) {
  for (const Method& m : catalogue()) {
    if (name == m.name) return &m;
  }
  return nullptr;
}

const char* arg_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::kImage:
      return "IMAGE";
    case ArgKind::kUrl:
      return "URL";
    case ArgKind::kRequestId:
      return "REQUEST_ID";
    case ArgKind::kSide:
      return "SIDE";
  }
  return "ARG";
}

std::string usage(const Method& m, bool with_options) {
  std::string text = m.name;
  if (with_options) text += " [--option NAME=VALUE]...";
  if (m.takes_timeout) text += " [--timeout-ms MS]";
  for (ArgKind kind : m.args) text += std::string(" ") + arg_name(kind);
  return text;
}

}  // namespace cli
