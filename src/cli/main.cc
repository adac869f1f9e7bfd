// kesto-ocr: the desktop program's recognition, the client's whole catalogue and the settings
// file, from the command line.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands/catalogue.h"
#include "commands/commands.h"
#include "common/offline.h"
#include "common/private_memory.h"
#include "io/exit_status.h"
#include "orc/layout.h"
#include "settings/credentials.h"
#include "settings/engine_settings.h"
#include "settings/resource_path.h"
#include "settings/settings_keys.h"

namespace {

// Builds one indented usage line for each method in the catalogue, so a call added there shows up
// in the help without a change here.
std::string catalogue_help() {
  std::string help = "Calls (IMAGE is a file path or - for standard input):\n";
  for (const cli::Method& m : cli::catalogue()) help += "  " + cli::usage(m, false) + "\n";
  return help;
}

// The names --engine takes: the table's values of [service] engine.
std::vector<std::string> engine_names() {
  // The pointer is used without a check, so the key table must keep a row for engine in [service].
  // The same row feeds the help and the check on --engine.
  const settings::KeyInfo& engine = *settings::find_key("service", "engine");
  return {engine.values.begin(), engine.values.end()};
}

// Every key of the settings file with what it takes, from the one key table.
std::string settings_keys_help() {
  std::string help = "Keys (SECTION KEY  allowed values (default): what reads it):\n";
  for (const settings::KeyInfo& info : settings::settings_keys()) {
    help += "  " + settings::key_help_line(info) + "\n";
  }
  return help;
}

}  // namespace

// Declares the options, parses them, settles the settings path and then hands over to one command.
// Parsing comes before the path is resolved, so --help, --version and a mistyped option end the
// program without touching the user's settings file.
int main(int argc, char** argv) {
  // Before the settings, and with them the service's keys, are read.
  common::keep_memory_private();
  common::keep_libraries_offline();
  CLI::App app{
      "Recognises the text in images, on this machine or with the Kesto cloud OCR service.",
      "kesto-ocr"};
  // The two literals are joined at compile time, so KESTO_VERSION must be defined as a string
  // literal.
  app.set_version_flag("--version", "kesto-ocr " KESTO_VERSION);
  app.footer(
      "Exit status: 0 success, 1 recognition failed (an error from the service; for the local "
      "engine no language data, an image it refuses or cannot read, no time left or no text), 2 "
      "bad usage or a file that is unreadable, empty or larger than 64 MiB.");

  std::string config_path;
  CLI::Option* config_option = app.add_option(
      "--config", config_path,
      "Settings file (default: config/config.ini beside the program, or when installed "
      "$XDG_CONFIG_HOME/kesto-grab/config.ini)");
  double connect_timeout = 0, read_timeout = 0;
  CLI::Option* connect_option =
      app.add_option("--connect-timeout", connect_timeout,
                     "Seconds to wait for a connection to the service (default 60)")
          ->check(CLI::PositiveNumber);
  CLI::Option* read_option =
      app.add_option("--read-timeout", read_timeout,
                     "Seconds to wait for data on an open connection (default 60); no exchange "
                     "lasts longer than the connect time-out plus twice this")
          ->check(CLI::PositiveNumber);
  bool accurate = false;
  app.add_flag("--accurate", accurate, "High-accuracy recognition");
  bool lines = false;
  app.add_flag("--lines", lines,
               "Every recognised line on a line of its own, instead of joined paragraphs");
  bool no_codes = false;
  app.add_flag("--no-codes", no_codes,
               "Do not read QR codes and barcodes (read by default: each code's content on a "
               "line of its own before the text)");
  std::string engine;
  CLI::Option* engine_option =
      app.add_option("--engine", engine,
                     "Recognise with this engine instead of the settings file's: local (PP-OCR on "
                     "this machine, offline), tesseract (Tesseract on this machine, offline) or "
                     "kesto (the cloud service)")
          ->check(CLI::IsMember(engine_names()));
  // Not marked as required, because a subcommand takes no FILE; an empty list is reported in run
  // instead.
  std::vector<std::string> files;
  app.add_option("FILE", files, "Image files to recognise; - reads standard input");

  CLI::App* call = app.add_subcommand("call", "Make any recognition call; prints its JSON result");
  // Lets options of the main program follow the subcommand, as in "call general a.png --config
  // my.ini". Arguments the subcommand cannot place go up the same way.
  call->fallthrough();
  call->footer(catalogue_help());
  std::string method;
  call->add_option("METHOD", method, "Name of the call, e.g. general or idcard")->required();
  std::vector<std::string> options;
  // One value for each --option. Without this limit the vector would also swallow what follows: in
  // "--option a=b x.png" the image would become a second form field.
  call->add_option("--option", options, "A form field NAME=VALUE sent with the call (repeatable)")
      ->allow_extra_args(false);
  double timeout_ms = 0;
  CLI::Option* timeout = call->add_option("--timeout-ms", timeout_ms,
                                          "tableRecognition: time budget for the result queries");
  std::vector<std::string> args;
  call->add_option("ARG", args, "The call's arguments");

  CLI::App* config = app.add_subcommand("config", "Read or change the settings file");
  config->fallthrough();
  config->footer(settings_keys_help());
  // A bare "config" is a parse error, so once parsing succeeds either get or set was given.
  config->require_subcommand(1);
  // Shared by get and set, which is harmless because one of them runs; value is filled by set
  // alone.
  std::string section, key, value;
  CLI::App* get = config->add_subcommand("get", "Print a value (after %-expansion)");
  get->fallthrough();
  get->add_option("SECTION", section)->required();
  get->add_option("KEY", key)->required();
  CLI::App* set = config->add_subcommand("set", "Set a value and rewrite the file");
  set->fallthrough();
  set->add_option("SECTION", section)->required();
  set->add_option("KEY", key)->required();
  set->add_option("VALUE", value,
                  "The value; - reads it from standard input (no echo), the one way for api_key "
                  "and secret_key")
      ->required();

  // Alone it has nothing to do: say how it is used rather than what is missing.
  if (argc <= 1) {
    std::cout << app.help();
    cli::complain("nothing to do: give an image file or a subcommand (usage above)");
    return cli::kBadUsage;
  }
  try {
    // Help and version requests arrive as exceptions too. Their types derive from ParseError, so
    // they have to be caught before it, or asking for help would be reported as bad usage.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // CLI11 prints the help text and returns 0 for this exception.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    cli::complain(std::string(e.what()) + " (see kesto-ocr --help)");
    // Returned in place of CLI11's own exit code, so that scripts see the 2 promised in the
    // footer.
    return cli::kBadUsage;
  }

  // Resolved only when needed: an installed program makes the user's file on first use.
  if (config_option->count() == 0) {
    // With --config given, neither the default path nor the check of its location is used, so an
    // unusable default location does not stop a run that names its own file.
    const settings::Location& files = settings::running_location();
    config_path = settings::settings_file_path(files);
    if (const settings::Status usable = settings::check_location(files); !usable) {
      cli::complain(usable.message);
      return cli::kBadUsage;
    }
  }
  // Whether an option was given is told by its count, not its value. One that was left out becomes
  // nullopt rather than the 0 its variable starts with, which would otherwise look like a time-out
  // of no seconds.
  const auto seconds = [](CLI::Option* option, double value) {
    return option->count() ? std::optional<double>(value) : std::nullopt;
  };
  zorv::ZorvOcr::Config client;
  client.connect_timeout = seconds(connect_option, connect_timeout);
  client.read_timeout = seconds(read_option, read_timeout);

  // Kept in a lambda so that one try block covers every command. It captures by reference and is
  // called before main returns, so the option variables are still alive.
  const auto run = [&]() -> int {
    const bool subcommand = *call || *config;
    // These belong to plain recognition and would be silently ignored by a subcommand. The test on
    // files also catches surplus arguments that fell through: "config get service engine extra"
    // puts "extra" in files and is refused here. --config and the two time-outs stay allowed.
    if (subcommand && (accurate || lines || no_codes || !files.empty() || engine_option->count())) {
      cli::complain(
          "--accurate, --lines, --no-codes, --engine and FILE go without a subcommand (see "
          "kesto-ocr --help)");
      return cli::kBadUsage;
    }
    if (*call) {
      // The time budget is passed as nullopt unless --timeout-ms was given, leaving the choice of
      // a default to the call.
      return cli::call_method(config_path, method, options, args,
                              timeout->count() ? std::optional<double>(timeout_ms) : std::nullopt,
                              client);
    }
    if (*get) return cli::config_get(config_path, section, key);
    // Every local user can read a process's arguments while it runs.
    if (*set && settings::is_secret_key(key) && value != "-") {
      // Refused before config_set runs, so the file is not even opened. A value of "-" passes this
      // test, and config_set then reads the secret from standard input.
      cli::complain(key +
                    " is a secret and every local user can read the command line: give it as - "
                    "and type or pipe it on standard input; nothing written");
      return cli::kBadUsage;
    }
    if (*set) return cli::config_set(config_path, section, key, value);
    // Reached only without a subcommand, since call, get and set have all returned by now.
    if (files.empty()) {
      cli::complain("no image file given (see kesto-ocr --help)");
      return cli::kBadUsage;
    }
    // A nullopt engine means the one in the settings file. The name was already checked against
    // the key table during parsing. no_codes is turned round because the parameter says whether to
    // read codes.
    return cli::recognise_files(
        config_path, files, accurate,
        engine_option->count() ? settings::parse_engine(engine) : std::nullopt,
        lines ? orc::Layout::kLines : orc::Layout::kParagraphs, !no_codes, client);
  };
  try {
    return run();
  } catch (const std::exception& e) {
    // The libraries report failures as values; this is the last guard against a crash.
    cli::complain(std::string("unexpected failure: ") + e.what());
    // An exception counts as a failed run, 1, not as bad usage.
    return cli::kFailed;
  }
}
