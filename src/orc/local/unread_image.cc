/*
 * Turns the status of an image that was not read into a failed Recognition with its display text.
 */
#include "local/unread_image.h"

#include "local/local_messages.h"

namespace orc {

Recognition unread_image(const GreyImage& image) {
  using Status = GreyImage::Status;
  const auto outcome = [](Recognition::Outcome outcome, std::string text) {
    return Recognition::failure(outcome, std::move(text));
  };
  switch (image.status) {
    case Status::kEmpty:
      return outcome(Recognition::Outcome::kNoImage, kNoImageMessage);
    case Status::kNotAnImage:
      return outcome(Recognition::Outcome::kNotAnImage, kNotAnImageMessage);
    case Status::kTooLarge:
      return outcome(Recognition::Outcome::kImageTooLarge,
                     image_too_large_text(image.width, image.height, image.max_pixels));
    case Status::kDamaged:
    // kRead is no failure, so callers should not pass it; if one does, it is reported as
    // unreadable, like a damaged image.
    case Status::kRead:
      break;
  }
  return outcome(Recognition::Outcome::kUnreadableImage, kUnreadableImageMessage);
}

}  // namespace orc
