/*
 * Turns text into percent or form encoding and back, and bytes into Base64. Both text encodings
 * share one byte loop, encode, whose two flags decide what becomes of a slash and a space;
 * formEncodeMap applies the form variant to each name and value. formDecode can undo either one,
 * because a literal plus leaves encode as %2B.
 */
#include "codec.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

namespace zorv {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

constexpr std::array<bool, 256> makeKeptTable() {
  std::array<bool, 256> kept{};
  for (int c = 'a'; c <= 'z'; ++c) kept[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) kept[c] = true;
  for (int c = '0'; c <= '9'; ++c) kept[c] = true;
  kept['_'] = kept['.'] = kept['-'] = true;
  return kept;
}
constexpr std::array<bool, 256> kKept = makeKeptTable();

std::string encode(const std::string& text, bool keepSlash, bool spaceAsPlus) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 16);
  for (const char ch : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would index the table below zero without
    // this cast. That byte comes out as %C3.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (kKept[c] || (keepSlash && c == '/')) {
      out.push_back(ch);
    } else if (spaceAsPlus && c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percentEncode(const std::string& text, bool keepSlash) {
  return encode(text, keepSlash, false);
}

std::string formEncode(const std::string& text) { return encode(text, false, true); }

std::string formEncodeMap(const OrderedMap& fields) {
  std::string out;
  bool first = true;
  for (const auto& [name, value] : fields) {
    if (!first) out.push_back('&');
    first = false;
    out += formEncode(name);
    out.push_back('=');
    out += formEncode(value);
  }
  return out;
}

std::string formDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      // For "%41" this gives 4 * 16 + 1 = 65, the letter A. An escape that is cut short or not hex
      // takes the last branch, which keeps its percent sign.
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string base64Encode(const std::string& bytes) {
  // EVP_EncodeBlock takes an int length: feed it whole groups of three bytes at a time.
  constexpr std::size_t kChunk = 3 * 1024 * 1024;
  std::string out;
  // Four characters for each started group of three: 4 bytes need (4 + 2) / 3 * 4 = 8, plus one.
  out.resize((bytes.size() + 2) / 3 * 4 + 1);  // room for the NUL that it writes
  std::size_t in = 0, at = 0;
  while (in < bytes.size()) {
    const std::size_t n = std::min(kChunk, bytes.size() - in);
    // The NUL after each chunk is overwritten by the next chunk, and the final resize drops the
    // last one.
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[at]),
                                        reinterpret_cast<const unsigned char*>(bytes.data() + in),
                                        static_cast<int>(n));
    at += static_cast<std::size_t>(written);
    in += n;
  }
  out.resize(at);
  return out;
}

}  // namespace zorv
