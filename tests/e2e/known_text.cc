/*
 * Draws the very lines that known_text_lines() returns, so picture and expected text stay in step.
 */
#include "known_text.h"

#include "text_crops.h"

namespace e2e {

QStringList known_text_lines() {
  return {QStringLiteral("今天下午三点开会，请准时参加。"), "Your changes have been saved."};
}

QImage known_text() { return text_crops::render(known_text_lines(), {"DejaVu Sans", 15, false}); }

}  // namespace e2e
