/*
 * Builds the two local failure texts that carry numbers, each in the larger unit where that reads
 * well.
 */
#include "local/local_messages.h"

#include <string>

namespace orc {

std::string image_too_large_text(std::uint32_t width, std::uint32_t height,
                                 std::uint64_t max_pixels) {
  // Division drops the remainder: 25,009,999 shows as 2500 万像素, while 9,999 stays 9999 像素.
  const std::string most = max_pixels >= 10'000 ? std::to_string(max_pixels / 10'000) + " 万像素"
                                                : std::to_string(max_pixels) + " 像素";
  return "本地识别失败：图像过大（" + std::to_string(width) + "×" + std::to_string(height) +
         " 像素，最多 " + most + "）";
}

std::string timed_out_text(std::chrono::milliseconds limit) {
  // Seconds only when exact: 30000 gives 30 秒, 1500 stays 1500 毫秒.
  const std::string time = limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " 秒"
                                                     : std::to_string(limit.count()) + " 毫秒";
  return "本地识别失败：所选区域过大或过于密集，无法在 " + time + "内识别完";
}

}  // namespace orc
