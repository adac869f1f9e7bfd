#include "image/jpeg_reading.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <vector>

#include "image/grey_rows.h"

namespace orc {
namespace {

// A scan is one pass over every coefficient held; encoders make about ten.
constexpr int kMaxScans = 100;

struct ErrorManager {
  jpeg_error_mgr library;
  std::jmp_buf jump;
  bool cut_short = false;
};

// Everything one decoding touches, kept outside the function that calls setjmp: what the error
// jump leaves behind is read from here, never from that function's own variables.
struct JpegDecode {
  jpeg_decompress_struct info{};
  ErrorManager errors;
  jpeg_progress_mgr progress{};
  const std::string* bytes = nullptr;
  const ImageLimits* limits = nullptr;
  GreyImage result;
  std::vector<std::uint8_t> grey;
  std::vector<JSAMPLE> row;
};

[[noreturn]] void on_error(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void on_message(j_common_ptr info, int level) {
  // Warnings (level -1) about bad data go by; data that ends early leaves a picture half made
  // of filler, which is no image to read.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    reinterpret_cast<ErrorManager*>(info->err)->cut_short = true;
  }
}

void no_output(j_common_ptr) {}

void on_progress(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) on_error(info);
}

// What the library holds for each pixel while it reads: a multi-scan JPEG keeps every block's
// 64 coefficients of two bytes for every component until the last scan.
double held_bytes_per_pixel(const jpeg_decompress_struct& info) {
  if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info))) return 0;
  double bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    bytes += (double(component.width_in_blocks) + component.h_samp_factor) *
             (double(component.height_in_blocks) + component.v_samp_factor) * DCTSIZE2 *
             sizeof(JCOEF);
  }
  return bytes / (double(info.image_width) * info.image_height);
}

void put_cmyk_row(const JSAMPLE* samples, const jpeg_decompress_struct& info, std::uint8_t* row) {
  // Adobe's files (nearly all CMYK JPEGs) store the inks inverted.
  const bool inverted = info.saw_Adobe_marker;
  for (JDIMENSION x = 0; x < info.output_width; ++x, samples += 4) {
    unsigned ink[4];
    for (int i = 0; i < 4; ++i) ink[i] = inverted ? samples[i] : 255u - samples[i];
    row[x] = luminance(ink[0] * ink[3] / 255, ink[1] * ink[3] / 255, ink[2] * ink[3] / 255);
  }
}

// Fills decode->result; false when the library gave up on the bytes.
bool decode_jpeg(JpegDecode* decode) {
  jpeg_decompress_struct& info = decode->info;
  if (setjmp(decode->errors.jump)) return false;
  jpeg_create_decompress(&info);
  // A last guard behind the check below: without backing store, more is an error.
  info.mem->max_memory_to_use = static_cast<long>(decode->limits->max_decode_bytes);
  decode->progress.progress_monitor = on_progress;
  info.progress = &decode->progress;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(decode->bytes->data()),
               static_cast<unsigned long>(decode->bytes->size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;

  const std::uint64_t pixels = std::uint64_t{info.image_width} * info.image_height;
  const std::uint64_t limit = pixel_limit(*decode->limits, 1 + held_bytes_per_pixel(info));
  if (pixels > limit) {
    decode->result = GreyImage::too_large(info.image_width, info.image_height, limit);
    return true;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  const std::size_t width = info.output_width;
  if (!make_grey(decode->grey, width * info.output_height)) return false;
  decode->row.resize(std::size_t{info.output_width} * info.output_components);
  while (info.output_scanline < info.output_height) {
    std::uint8_t* line = decode->grey.data() + info.output_scanline * width;
    JSAMPROW samples = decode->row.data();
    if (jpeg_read_scanlines(&info, &samples, 1) != 1) return false;
    if (cmyk) {
      put_cmyk_row(samples, info, line);
    } else {
      put_grey_row(samples, 1, static_cast<int>(info.output_width), line);
    }
  }
  if (decode->errors.cut_short) return false;
  decode->result = GreyImage::read(info.output_width, info.output_height, std::move(decode->grey));
  return true;
}

}  // namespace

GreyImage read_jpeg_grey(const std::string& bytes, const ImageLimits& limits) {
  JpegDecode decode;
  decode.bytes = &bytes;
  decode.limits = &limits;
  decode.info.err = jpeg_std_error(&decode.errors.library);
  decode.errors.library.error_exit = on_error;
  decode.errors.library.emit_message = on_message;
  decode.errors.library.output_message = no_output;
  const bool decoded = decode_jpeg(&decode);
  jpeg_destroy_decompress(&decode.info);
  return decoded ? std::move(decode.result) : GreyImage::damaged();
}

}  // namespace orc
