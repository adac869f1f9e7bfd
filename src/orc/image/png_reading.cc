#include "image/png_reading.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "image/grey_rows.h"

namespace orc {
namespace {

// Everything one decoding touches, kept outside the function that calls setjmp: what libpng's
// error jump leaves behind is read from here, never from that function's own variables.
struct PngDecode {
  const std::string* bytes = nullptr;
  std::size_t offset = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  const ImageLimits* limits = nullptr;
  GreyImage result;
  std::vector<std::uint8_t> grey;
  std::vector<png_byte> buffer;
  std::vector<png_bytep> rows;
};

[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* decode = static_cast<PngDecode*>(png_get_io_ptr(png));
  if (length > decode->bytes->size() - decode->offset) png_error(png, "cut short");
  std::memcpy(out, decode->bytes->data() + decode->offset, length);
  decode->offset += length;
}

// Ancillary chunks that only cost: compressed text and profiles are inflated when read.
constexpr png_byte kSkippedChunks[] = "iCCP\0zTXt\0iTXt\0tEXt\0sPLT";

// Fills decode->result; false when libpng gave up on the bytes.
bool decode_png(PngDecode* decode) {
  png_structp png = decode->png;
  png_infop info = decode->info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, 5);
  png_set_read_fn(png, decode, read_bytes);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  // Every kind of PNG comes out as 8-bit grey or RGB: palettes and low depths expanded,
  // 16 bits cut to 8, alpha dropped as Leptonica drops it in its grey conversion.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  const png_size_t row_bytes = png_get_rowbytes(png, info);

  // An interlaced picture is filled in over several passes: it is held whole until the last.
  const double held = passes > 1 ? channels : 0;
  const std::uint64_t pixels = std::uint64_t{width} * height;
  const std::uint64_t limit = pixel_limit(*decode->limits, 1 + held);
  if (pixels > limit) {
    decode->result = GreyImage::too_large(width, height, limit);
    return true;
  }
  if (!make_grey(decode->grey, pixels)) return false;
  std::uint8_t* const grey = decode->grey.data();
  if (passes > 1) {
    decode->buffer.resize(row_bytes * height);
    decode->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) decode->rows[y] = &decode->buffer[row_bytes * y];
    png_read_image(png, decode->rows.data());
    for (png_uint_32 y = 0; y < height; ++y) {
      put_grey_row(decode->rows[y], channels, static_cast<int>(width),
                   grey + std::size_t{y} * width);
    }
  } else {
    decode->buffer.resize(row_bytes);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, decode->buffer.data(), nullptr);
      put_grey_row(decode->buffer.data(), channels, static_cast<int>(width),
                   grey + std::size_t{y} * width);
    }
  }
  decode->result = GreyImage::read(width, height, std::move(decode->grey));
  return true;
}

}  // namespace

GreyImage read_png_grey(const std::string& bytes, const ImageLimits& limits) {
  PngDecode decode;
  decode.bytes = &bytes;
  decode.limits = &limits;
  decode.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (decode.png == nullptr) return GreyImage::damaged();
  decode.info = png_create_info_struct(decode.png);
  const bool decoded = decode.info != nullptr && decode_png(&decode);
  png_destroy_read_struct(&decode.png, decode.info ? &decode.info : nullptr, nullptr);
  return decoded ? std::move(decode.result) : GreyImage::damaged();
}

}  // namespace orc
