#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zorv {

// Deepest nesting of arrays and objects that a reply may have. No real reply comes near it;
// it keeps every later walk over a reply (copy, dump, the text assembly) shallow.
inline constexpr int kMaxReplyDepth = 256;

// A reply body turned into JSON, or why it could not be.
struct ParsedReply {
  enum class Problem { kNone, kNotUtf8, kTooDeep, kNotJson };
  Problem problem = Problem::kNone;
  nlohmann::ordered_json value;  // kNone only
};

// The client's own failure result object: {"error_code": code, "error_msg": message}.
nlohmann::ordered_json failureResult(const char* code, const std::string& message);

// Checks the body (UTF-8, nesting depth) before anything builds or walks a tree from it.
ParsedReply parseReply(const std::string& body);

// Deepest nesting of "[" and "{" outside strings, counted in one pass and stopping as soon as
// it passes `limit` (the answer is then limit + 1).
int nestingDepth(const std::string& text, int limit);

}  // namespace zorv
