/*
 * Screens a reply body before parsing it, and builds error result objects. parseReply checks
 * UTF-8, then depth, then JSON syntax, and stops at the first failure, so the parser never sees
 * text nested beyond the limit.
 */
#include "encoding/reply.h"

#include "common/utf8.h"

namespace zorv {

nlohmann::ordered_json failureResult(const char* code, const std::string& message) {
  nlohmann::ordered_json obj = nlohmann::ordered_json::object();
  obj["error_code"] = code;
  obj["error_msg"] = message;
  return obj;
}

int nestingDepth(const std::string& text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return deepest;
        }
        break;
      case ']':
      case '}':
        // A stray closer must not push the depth below zero, or later nesting would be
        // undercounted.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

ParsedReply parseReply(const std::string& body) {
  ParsedReply reply;
  if (!common::is_utf8(body)) {
    reply.problem = ParsedReply::Problem::kNotUtf8;
    return reply;
  }
  if (nestingDepth(body, kMaxReplyDepth) > kMaxReplyDepth) {
    reply.problem = ParsedReply::Problem::kTooDeep;
    return reply;
  }
  reply.value = nlohmann::ordered_json::parse(body, nullptr, false);
  if (reply.value.is_discarded()) {
    // With exceptions off, bad syntax yields a discarded value; callers get null instead.
    reply.value = nullptr;
    reply.problem = ParsedReply::Problem::kNotJson;
  }
  return reply;
}

}  // namespace zorv
