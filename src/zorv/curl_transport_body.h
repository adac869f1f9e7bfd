#pragma once

#include <string>

#include "ordered_map.h"

namespace zorv {

// The application/x-www-form-urlencoded body of a POST: fields in map order, each side form
// encoded as codec.h's formEncode does, built in one buffer of the exact size (an 8 MiB image
// makes an ~11 MB body; a second copy of it would cost as much as the encoding).
std::string formBody(const OrderedMap& fields);

}  // namespace zorv
