#pragma once

#include <memory>

#include "orc/engine.h"

namespace orc {

// `engine` with the QR codes and barcodes of each image read beside its recognition, when the
// job asks for codes (Job::codes): on this machine whatever the engine, so nothing more is sent
// anywhere, on a thread of their own while `engine` recognises, within the image limits the
// local engine keeps to. Each code's content comes first, on a line of its own, in reading
// order; the engine's text inside a code is left out (Job::left_out); an image holding only
// codes gives only their contents.
std::shared_ptr<Engine> engine_with_codes(std::shared_ptr<Engine> engine);

}  // namespace orc
