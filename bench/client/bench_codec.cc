// Throughput of the client's encoding of an 8 MiB image, Base64 and then the form body that
// goes on the wire, against a plain copy of the same bytes into a new buffer.

#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "encoding/codec.h"

namespace {

constexpr std::size_t kImageBytes = 8u << 20;

const std::string& image() {
  static const std::string bytes = [] {
    std::mt19937 random(42);
    std::string b(kImageBytes, '\0');
    for (auto& c : b) c = static_cast<char>(random());
    return b;
  }();
  return bytes;
}

zorv::OrderedMap fields(std::string base64) {
  zorv::OrderedMap form;
  form.set("image", std::move(base64));
  return form;
}

void Copy(benchmark::State& state) {
  for (auto _ : state) {
    std::string copy(image());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void Base64(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zorv::base64Encode(image()));
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void FormBody(benchmark::State& state) {
  const zorv::OrderedMap form = fields(zorv::base64Encode(image()));
  for (auto _ : state) benchmark::DoNotOptimize(zorv::formEncodeMap(form));
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void Base64ThenFormBody(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(zorv::formEncodeMap(fields(zorv::base64Encode(image()))));
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}

}  // namespace

// Bytes processed count image bytes throughout, so the rates compare directly.
BENCHMARK(Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64)->Unit(benchmark::kMillisecond);
BENCHMARK(FormBody)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64ThenFormBody)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
