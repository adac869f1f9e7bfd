/*
 * Makes picture files in memory: ordinary ones in many encodings, and small ones whose headers
 * declare sizes their data need not match. encode() decodes a PNG with Leptonica and writes it in
 * the asked format, going to libpng or libjpeg directly for interlaced PNG and CMYK JPEG. The
 * drawn pictures share grey_png(), which turns a row callback into a PNG. The claiming functions
 * either patch the size fields of a small encoded picture at fixed offsets or assemble the bytes
 * by hand. Errors passed to fail() abort the process, so callers have no error result to check.
 */
#include "hostile_images.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>

#include <jpeglib.h>
#include <leptonica/allheaders.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace hostile_images {
namespace {

struct PixDeleter {
  // pixDestroy() wants the address of the pointer, as it also sets it to null; here that is only
  // the parameter.
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// A fixture that cannot be made is a broken test: it ends the run, loudly.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "hostile_images: %s\n", what.c_str());
  std::abort();
}

// Takes ownership of `pix` and never returns null, so results are used without a further check.
PixPtr checked(Pix* pix, const char* what) {
  if (pix == nullptr) fail(what);
  return PixPtr(pix);
}

PixPtr read(const std::string& png) {
  return checked(pixReadMem(reinterpret_cast<const l_uint8*>(png.data()), png.size()), "read");
}

// Copies the buffer, then releases it with Leptonica's own lept_free(); `data` must not be used
// afterwards.
std::string taken(l_uint8* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  lept_free(data);
  return bytes;
}

std::string leptonica(Pix* pix, l_int32 format) {
  l_uint8* data = nullptr;
  std::size_t size = 0;
  if (pixWriteMem(&data, &size, pix, format) != 0) fail("write");
  return taken(data, size);
}

// libpng requires that an error handler does not return. fail() aborts, so grey_png() needs no
// setjmp().
[[noreturn]] void png_failed(png_structp, png_const_charp message) { fail(message); }

void png_append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

// With a null flush function libpng would fall back to its default, which takes the io pointer for
// a FILE*; here it is a std::string.
void png_no_flush(png_structp) {}

// A grey PNG of `depth` bits; `row(y, samples)` fills each row, one byte a pixel.
std::string grey_png(int width, int height, int depth, bool interlaced,
                     const std::function<void(int, std::vector<png_byte>&)>& row) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> samples(static_cast<std::size_t>(width));
  png_set_write_fn(png, &out, png_append, png_no_flush);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, width, height, depth, PNG_COLOR_TYPE_GRAY,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Lets `row` supply one byte a pixel at low depths too: at depth 1, libpng packs eight samples
  // into each byte.
  if (depth < 8) png_set_packing(png);
  // Seven passes for Adam7, otherwise one. Each pass is given all the rows and libpng picks the
  // pixels it needs, so with interlacing `row` must give the same samples whenever it is called
  // for the same y.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      row(y, samples);
      png_write_row(png, samples.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// `grey` must have 8 bits a pixel, as GET_DATA_BYTE reads one byte for each x. Rows are counted in
// 32-bit words, hence pixGetWpl().
std::string grey_rows_of(Pix* grey, int depth, bool interlaced) {
  return grey_png(pixGetWidth(grey), pixGetHeight(grey), depth, interlaced,
                  [grey](int y, std::vector<png_byte>& samples) {
                    const l_uint32* line = pixGetData(grey) + y * pixGetWpl(grey);
                    for (std::size_t x = 0; x < samples.size(); ++x) {
                      samples[x] = static_cast<png_byte>(GET_DATA_BYTE(line, x));
                    }
                  });
}

std::string cmyk_jpeg(Pix* grey) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error manager has to be in place before jpeg_create_compress(), which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // A null buffer of size 0 makes jpeg_mem_dest() allocate one with malloc(). Pointer and size are
  // final only after jpeg_finish_compress(), and the buffer is ours to free().
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &data, &size);
  info.image_width = static_cast<JDIMENSION>(pixGetWidth(grey));
  info.image_height = static_cast<JDIMENSION>(pixGetHeight(grey));
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(std::size_t{info.image_width} * 4);
  while (info.next_scanline < info.image_height) {
    const l_uint32* line = pixGetData(grey) + info.next_scanline * pixGetWpl(grey);
    for (JDIMENSION x = 0; x < info.image_width; ++x) {
      // No cyan, magenta or yellow; the grey as black ink; all four stored inverted.
      row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 255;
      // Inverted means that 255 is no ink: a white pixel (255) stays white, and a black one (0)
      // gets full black ink.
      row[4 * x + 3] = static_cast<JSAMPLE>(GET_DATA_BYTE(line, x));
    }
    JSAMPROW rows = row.data();
    jpeg_write_scanlines(&info, &rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::free(data);
  return bytes;
}

// Overwrites two bytes already in `b`: 0x0102 becomes 01 02 in big-endian order and 02 01 in
// little-endian. Higher bits of `value` are dropped.
void put16(std::string& b, std::size_t at, std::uint32_t value, bool big_endian) {
  for (int i = 0; i < 2; ++i) {
    b[at + i] = static_cast<char>(value >> (big_endian ? 8 * (1 - i) : 8 * i));
  }
}

void put32(std::string& b, std::size_t at, std::uint32_t value, bool big_endian) {
  for (int i = 0; i < 4; ++i) {
    b[at + i] = static_cast<char>(value >> (big_endian ? 8 * (3 - i) : 8 * i));
  }
}

// A GIF of two colours with `frames` frames, each holding only the codes that start and end
// its data.
std::string gif(int frames, std::uint16_t width, std::uint16_t height) {
  std::string b = "GIF89a";
  // The seven bytes after the signature are the screen descriptor: width at 6, height at 8, flags
  // at 10.
  b.append(7, '\0');
  put16(b, 6, width, false);
  put16(b, 8, height, false);
  b[10] = static_cast<char>(0x80);  // a global table of two colours
  b.append("\0\0\0\xff\xff\xff", 6);
  for (int i = 0; i < frames; ++i) {
    // The frame's descriptor: a separator, left and top at zero, then width at 5 and height at 7.
    // The zero flags mean no colour table of its own.
    std::string frame(10, '\0');
    frame[0] = 0x2C;
    put16(frame, 5, width, false);
    put16(frame, 7, height, false);
    // The data appended next packs its codes from the low bits up: 4 + (5 << 3) = 44, which is
    // 0x2c.
    b += frame;
    // Code size 2: the clear code (4) and the end code (5), three bits each.
    b.append("\x02\x01\x2c\x00", 4);
  }
  return b + "\x3b";
}

}  // namespace

std::string encode(const std::string& png, Encoding encoding) {
  const PixPtr pix = read(png);
  const PixPtr colour = checked(pixConvertTo32(pix.get()), "colour");
  // The 0 asks for plain grey without a colour map; the palette cases below pass 1 to get one.
  const PixPtr grey = checked(pixConvertTo8(pix.get(), 0), "grey");
  switch (encoding) {
    case Encoding::kPng:
      return leptonica(colour.get(), IFF_PNG);
    case Encoding::kPngGrey16:
      // The temporary 16-bit picture lives until the full expression ends, so the pointer stays
      // valid during the write.
      return leptonica(checked(pixConvertTo16(grey.get()), "16 bits").get(), IFF_PNG);
    case Encoding::kPngPalette:
      return leptonica(checked(pixConvertTo8(pix.get(), 1), "palette").get(), IFF_PNG);
    case Encoding::kPngAlpha: {
      const PixPtr alpha = checked(pixCopy(nullptr, colour.get()), "alpha");
      pixSetComponentArbitrary(alpha.get(), L_ALPHA_CHANNEL, 255);
      // Four samples a pixel mark the alpha as part of the picture; without this the PNG writer
      // leaves it out.
      pixSetSpp(alpha.get(), 4);
      return leptonica(alpha.get(), IFF_PNG);
    }
    case Encoding::kPngInterlaced:
      return grey_rows_of(grey.get(), 8, true);
    case Encoding::kJpeg:
    case Encoding::kJpegProgressive: {
      l_uint8* data = nullptr;
      std::size_t size = 0;
      if (pixWriteMemJpeg(&data, &size, colour.get(), 90, encoding == Encoding::kJpegProgressive) !=
          0) {
        fail("jpeg");
      }
      return taken(data, size);
    }
    case Encoding::kJpegCmyk:
      return cmyk_jpeg(grey.get());
    case Encoding::kTiff:
      return leptonica(colour.get(), IFF_TIFF_ZIP);
    case Encoding::kWebp:
      return leptonica(colour.get(), IFF_WEBP);
    case Encoding::kGif:
      return leptonica(checked(pixConvertTo8(pix.get(), 1), "palette").get(), IFF_GIF);
    case Encoding::kBmp:
      return leptonica(colour.get(), IFF_BMP);
    case Encoding::kPnm:
      return leptonica(colour.get(), IFF_PNM);
    case Encoding::kJpeg2000: {
      // As many resolution levels as the picture can be halved, up to the usual five.
      int levels = 1;
      // A shorter side of 8 gives 3 levels, since 8 >> 3 is 1 but 8 >> 4 is 0.
      while (levels < 5 &&
             std::min(pixGetWidth(pix.get()), pixGetHeight(pix.get())) >> (levels + 1) > 0) {
        ++levels;
      }
      l_uint8* data = nullptr;
      std::size_t size = 0;
      if (pixWriteMemJp2k(&data, &size, colour.get(), 34, levels, 0, 0) != 0) fail("jpeg 2000");
      return taken(data, size);
    }
  }
  // Reached only when no case matched; fail() does not return, so no value is owed here.
  fail("encoding");
}

std::string blank_png(int width, int height) {
  return grey_png(width, height, 8, false, [](int, std::vector<png_byte>& samples) {
    std::fill(samples.begin(), samples.end(), 255);
  });
}

// Dark bars of 20 to 35, 4 pixels wide and 6 high, repeat every 12 pixels both ways on a ground of
// 160 to 255. Each value depends on x and y alone: (0, 0) is 20, and (4, 0) is 255 - 388 % 96 =
// 251.
std::string pattern_png(int width, int height) {
  return grey_png(width, height, 8, false, [width](int y, std::vector<png_byte>& samples) {
    for (int x = 0; x < width; ++x) {
      const bool bar = (x / 4) % 3 == 0 && (y / 6) % 2 == 0;
      samples[x] = static_cast<png_byte>(bar ? 20 + (x + y) % 16 : 255 - (x * 97 + y * 31) % 96);
    }
  });
}

// The same seed and size give the same picture. `state` runs on from row to row, which relies on
// grey_png() asking for each row once, as it does without interlacing.
std::string noise_png(int width, int height, std::uint32_t seed) {
  std::uint32_t state = seed;
  return grey_png(width, height, 8, false, [&state](int, std::vector<png_byte>& samples) {
    for (png_byte& sample : samples) {
      state = state * 1103515245u + 12345u;
      // The top byte is used because the low bits of such a generator repeat after short periods.
      // Seed 1 gives 1103527590, so the first sample is 65.
      sample = static_cast<png_byte>(state >> 24);
    }
  });
}

// All black at one bit a pixel, so even a large picture deflates to a small file.
std::string zero_png(int width, int height) {
  return grey_png(width, height, 1, false, [](int, std::vector<png_byte>& samples) {
    std::fill(samples.begin(), samples.end(), 0);
  });
}

// A count at or beyond the end returns the whole image.
std::string cut(const std::string& image, std::size_t bytes) { return image.substr(0, bytes); }

std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  std::string b = blank_png(8, 8);
  // The IHDR chunk: length, type at 12, width and height at 16 and 20, its CRC at 29.
  put32(b, 16, width, true);
  put32(b, 20, height, true);
  // The checksum covers the 4 type bytes and 13 data bytes, 12 to 28, so it must follow both size
  // writes. With the old one a reader could reject the chunk for its checksum, whatever the size.
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(b.data() + 12), 17);
  put32(b, 29, static_cast<std::uint32_t>(crc), true);
  return b;
}

std::string jpeg_claiming(std::uint16_t width, std::uint16_t height) {
  std::string b = encode(blank_png(8, 8), Encoding::kJpeg);
  // Only a baseline JPEG has this marker; a progressive one marks its frame with FF C2.
  const std::size_t sof = b.find("\xff\xc0");
  if (sof == std::string::npos) fail("no SOF0");
  // Length, precision, then the height and the width.
  put16(b, sof + 5, height, true);
  put16(b, sof + 7, width, true);
  return b;
}

std::string gif_claiming(std::uint16_t width, std::uint16_t height) {
  return gif(1, width, height);
}

// A frame takes 14 bytes whatever size it declares, so the file has 20 + 14 * frames bytes: 14020
// for 1000 frames.
std::string gif_frames(int frames, std::uint16_t width, std::uint16_t height) {
  return gif(frames, width, height);
}

std::string bmp_claiming(std::int32_t width, std::int32_t height) {
  std::string b = encode(blank_png(8, 8), Encoding::kBmp);
  // Width and height follow the 14-byte file header and the info header's own 4-byte size.
  // Negative values are stored in two's complement; in a BMP a negative height means rows from the
  // top down.
  put32(b, 18, static_cast<std::uint32_t>(width), false);
  put32(b, 22, static_cast<std::uint32_t>(height), false);
  return b;
}

std::string tiff_claiming(std::uint32_t width, std::uint32_t height) {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // 3: a 16-bit value, 4: a 32-bit one
    std::uint32_t value;
  };
  // Little-endian, one directory of nine entries at 8, then 64 bytes of 8-bit grey in one strip.
  const std::uint32_t data_at = 8 + 2 + 9 * 12 + 4;
  // The strip starts at 122: 8 bytes of header, 2 of count, 108 of entries and 4 for the next
  // directory's offset. Another entry would change the 9 both there and in the count below. Tags
  // must ascend. Rows per strip (278) equals the claimed height, so the single strip stands for
  // the whole picture, though 279 gives it 64 bytes.
  const Entry entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},
                           {259, 3, 1},     {262, 3, 1},      {273, 4, data_at},
                           {277, 3, 1},     {278, 4, height}, {279, 4, 64}};
  // The explicit length keeps the zero bytes, which would otherwise end the literal.
  std::string b("II*\0\x08\0\0\0\x09\0", 10);
  for (const Entry& e : entries) {
    std::string entry(12, '\0');
    put16(entry, 0, e.tag, false);
    put16(entry, 2, e.type, false);
    put32(entry, 4, 1, false);
    if (e.type == 3) {
      // A 16-bit value fills the first two bytes of the four-byte field; the other two stay zero.
      put16(entry, 8, e.value, false);
    } else {
      put32(entry, 8, e.value, false);
    }
    b += entry;
  }
  b.append(4, '\0');  // no further directory
  return b + std::string(64, '\x80');
}

std::string webp_claiming(std::uint16_t width, std::uint16_t height) {
  std::string b = encode(blank_png(16, 16), Encoding::kWebp);
  // A lossless or extended file has another chunk name here and keeps its size elsewhere, so the
  // offsets below would not fit.
  if (b.compare(12, 4, "VP8 ") != 0) fail("not a lossy WebP");
  // The key frame's header: 14 bits of width, then of height, after its start code.
  put16(b, 26, width & 0x3FFF, false);
  put16(b, 28, height & 0x3FFF, false);
  return b;
}

// The header is plain text and 64 bytes of black follow, which is exactly enough for 8 by 8.
std::string pnm_claiming(std::uint32_t width, std::uint32_t height) {
  return "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
         std::string(64, '\0');
}

}  // namespace hostile_images
