#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace orc {

// local/ holds what both local engines share, PP-OCR and Tesseract: their failure texts, an
// unread image's failure, a recognised line made fit for display. Tesseract-free, so that the
// local engine's module says and does them without linking Tesseract.

// Display texts of the local engines' failures: each says what went wrong, on one line.
inline constexpr char kNoImageMessage[] = "本地识别失败：没有图像（0 字节）";
inline constexpr char kNotAnImageMessage[] =
    "本地识别失败：不是图像，或是不支持的格式（可读 PNG、JPEG、TIFF、WebP、GIF、BMP、PNM、JPEG "
    "2000）";
inline constexpr char kUnreadableImageMessage[] = "本地识别失败：图像已损坏或不完整，无法读取";
inline constexpr char kNoTextMessage[] = "本地识别：所选区域中未找到文字";
// Gives the image's size and the most pixels an image of its kind may have.
std::string image_too_large_text(std::uint32_t width, std::uint32_t height,
                                 std::uint64_t max_pixels);
// Says that the region is too large or too dense to be read within `limit`.
std::string timed_out_text(std::chrono::milliseconds limit);

}  // namespace orc
