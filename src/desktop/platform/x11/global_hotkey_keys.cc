/*
 * Turns a key name into an X keysym by offsets within runs of consecutive keysyms, or 0.
 */
#include <X11/keysym.h>

#include <cctype>

#include "platform/global_hotkey.h"

unsigned long keysym_for_key_name(const std::string& key_name) {
  if (key_name.empty()) return 0;
  if (key_name.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(key_name[0]);
    if (std::isdigit(c)) return XK_0 + (c - '0');
    if (std::isalpha(c)) return XK_a + (std::tolower(c) - 'a');
    return 0;
  }
  // A lone "F" has already returned as a letter, so key_name[1] exists below.
  if ((key_name[0] == 'F' || key_name[0] == 'f') && key_name.size() <= 3) {
    int number = 0;
    for (size_t i = 1; i < key_name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(key_name[i]))) return 0;
      number = number * 10 + (key_name[i] - '0');
    }
    // "F12" gives XK_F1 + 11; "F04" gives 0.
    if (key_name[1] != '0' && number >= 1 && number <= 35) return XK_F1 + (number - 1);
  }
  return 0;
}
