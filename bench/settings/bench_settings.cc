// Reading settings files of many keys or many sections, and expanding a hostile chain of
// "%(name)s" references: reading must grow linearly (compare the per-entry times across the
// sizes), and the refused expansion must cost well under a millisecond's order of magnitude.
//   build/dev/bin/bench_settings

#include <string>

#include <benchmark/benchmark.h>

#include "settings/settings_document.h"

namespace {

std::string many_keys(int n) {
  std::string text = "[kesto]\n";
  for (int i = 0; i < n; ++i) text += "k" + std::to_string(i) + " = value\n";
  return text;
}

std::string many_sections(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "[s" + std::to_string(i) + "]\nk = v\n";
  return text;
}

template <std::string (*Make)(int)>
void Read(benchmark::State& state) {
  const std::string text = Make(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    settings::SettingsDocument doc;
    benchmark::DoNotOptimize(doc.parse(text));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));  // entries per second
}
BENCHMARK_TEMPLATE(Read, many_keys)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Read, many_sections)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Ten keys, each referring eight times to the one before (552 bytes).
void RefusedExpansion(benchmark::State& state) {
  std::string text = "[s]\nk0 = x\n";
  for (int i = 1; i < 10; ++i) {
    text += "k" + std::to_string(i) + " = ";
    for (int j = 0; j < 8; ++j) text += "%(k" + std::to_string(i - 1) + ")s";
    text += "\n";
  }
  settings::SettingsDocument doc;
  doc.parse(text);
  for (auto _ : state) benchmark::DoNotOptimize(doc.get("s", "k9"));
}
BENCHMARK(RefusedExpansion)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
