/*
 * Prints messages with line breaks turned into spaces, so each stays one prefixed line.
 */
#include "io/exit_status.h"

#include <iostream>

namespace cli {

void complain(const std::string& message) {
  std::string line = message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::cerr << "kesto-ocr: " << line << std::endl;
}

}  // namespace cli
