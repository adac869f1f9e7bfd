#include "encoding/codec.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace zorv {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

constexpr bool isKept(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

constexpr std::array<bool, 256> makeKeptTable() {
  std::array<bool, 256> kept{};
  for (int c = 0; c < 256; ++c) kept[c] = isKept(c);
  return kept;
}
constexpr std::array<bool, 256> kKept = makeKeptTable();

// Form encoding of each byte, written 4 bytes at a time with no branch: random Base64 text
// would mispredict one in every ~30 bytes, and a request body holds a whole image.
struct FormCode {
  char text[4];
  unsigned char size;
};
constexpr std::array<FormCode, 256> makeFormTable() {
  std::array<FormCode, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (isKept(c) || c == ' ') {
      t[c] = {{c == ' ' ? '+' : static_cast<char>(c), 0, 0, 0}, 1};
    } else {
      t[c] = {{'%', kHex[c >> 4], kHex[c & 0x0F], 0}, 3};
    }
  }
  return t;
}
constexpr std::array<FormCode, 256> kFormTable = makeFormTable();

std::size_t formEncodedSize(const std::string& text) {
  std::size_t size = 0;
  for (const unsigned char c : text) size += kFormTable[c].size;
  return size;
}

// Writes up to 3 bytes past the encoded text: the buffer needs that slack.
char* writeFormEncoded(char* out, const std::string& text) {
  for (const unsigned char c : text) {
    std::memcpy(out, kFormTable[c].text, 4);
    out += kFormTable[c].size;
  }
  return out;
}

std::string encode(const std::string& text, bool keepSlash, bool spaceAsPlus) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 16);
  for (const char ch : text) {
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
  // Sized exactly up front: a body of ~11 MB must not be built by growing copies.
  std::size_t size = fields.empty() ? 0 : fields.size() * 2 - 1;  // "=" and "&"
  for (const auto& [name, value] : fields) size += formEncodedSize(name) + formEncodedSize(value);
  std::string out(size + 3, '\0');
  char* at = out.data();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) *at++ = '&';
    at = writeFormEncoded(at, fields[i].first);
    *at++ = '=';
    at = writeFormEncoded(at, fields[i].second);
  }
  out.resize(size);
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
  out.resize((bytes.size() + 2) / 3 * 4 + 1);  // room for the NUL that it writes
  std::size_t in = 0, at = 0;
  while (in < bytes.size()) {
    const std::size_t n = std::min(kChunk, bytes.size() - in);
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
