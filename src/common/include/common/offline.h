#pragma once

namespace common {

// Keeps the libraries the programs load from reporting on their own: the official build of ONNX
// Runtime, which the local engine loads, records usage events (program paths, system, a device id)
// under ~/.cache/Microsoft for its maker's collector unless told not to. Called first thing in
// main, before any thread starts; the local engine calls it again before it loads the runtime,
// where it changes nothing unless a program did not.
void keep_libraries_offline();

}  // namespace common
