#pragma once

#include <optional>
#include <string>
#include <vector>

#include "orc/layout.h"
#include "settings/engine_settings.h"
#include "zorv/zorv.h"

namespace cli {

// Each command prints its result on standard output, one-line reasons on standard error, and
// returns the process's exit status (exit_status.h). `client` holds the service client's
// settings that come from the command line (the time-outs); the file gives the rest.

// The desktop program's recognition, one image file (or "-") after another, its lines laid out
// in `layout`. Several files get a "==> name <==" header each. The status is the worst of all
// files. `engine`, when given, is used instead of the file's [service] engine. With `codes`, the
// QR codes and barcodes in each image are read too, as the desktop program reads them.
int recognise_files(const std::string& config_path, const std::vector<std::string>& files,
                    bool accurate, std::optional<settings::EngineKind> engine, orc::Layout layout,
                    bool codes, const zorv::ZorvOcr::Config& client);

// Any call of the catalogue by its method name; the result object printed as JSON.
int call_method(const std::string& config_path, const std::string& method,
                const std::vector<std::string>& options, const std::vector<std::string>& args,
                std::optional<double> timeout_ms, const zorv::ZorvOcr::Config& client);

int config_get(const std::string& config_path, const std::string& section, const std::string& key);
// Sets one value and rewrites the file; a file that did not parse is left as it is.
int config_set(const std::string& config_path, const std::string& section, const std::string& key,
               const std::string& value);

}  // namespace cli
