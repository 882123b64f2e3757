// Narrowing of answers to 8-bit text, in bytes per second: a real padron answer as AFIP sends it
// (UTF-8, a few accented letters), the same repeated to 1 MiB, and 1 MiB of Spanish text dense
// with accented letters and with characters outside Latin-1 (euro sign, typographic quotes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/answer_charset.h"
#include "platform/files.h"

namespace {

constexpr std::size_t kOneMiB = 1u << 20;
constexpr char kContentType[] = "text/xml;charset=UTF-8";

const std::string& RealAnswer() {
  static const std::string answer = [] {
    std::string bytes =
        vorn::ReadFileBytes(std::string(VORN_FIXTURES_DIR) + "/afip/padron_a5_getPersona_fisica_monotributo_homo.xml");
    if (bytes.empty()) std::abort();
    return bytes;
  }();
  return answer;
}

std::string RepeatedTo(const std::string& piece, std::size_t size) {
  std::string out;
  out.reserve(size + piece.size());
  while (out.size() < size) out += piece;
  return out;
}

const std::string& LargeAnswer() {
  static const std::string answer = RepeatedTo(RealAnswer(), kOneMiB);
  return answer;
}

const std::string& AccentedText() {
  static const std::string text = RepeatedTo(
      "<descripcionActividad>FABRICACI\xC3\x93N DE PRODUCTOS DE PANADER\xC3\215A, MU\xC3\x91OZ G\xC3\234EMES "
      "MAR\xC3\215A \xC3\x81NGELES, A\xC3\x91"
      "O, CAF\xC3\x89, \xE2\x82\xAC 1.000 \xE2\x80\234cuota\xE2\x80\x9D"
      "</descripcionActividad>\n",
      kOneMiB);
  return text;
}

void Narrow(benchmark::State& state, const std::string& body) {
  for (auto _ : state) {
    std::string narrowed = vorn::NarrowAnswer(body, kContentType);
    benchmark::DoNotOptimize(narrowed.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

BENCHMARK_CAPTURE(Narrow, real_answer, RealAnswer());
BENCHMARK_CAPTURE(Narrow, real_answer_1MiB, LargeAnswer());
BENCHMARK_CAPTURE(Narrow, accented_1MiB, AccentedText());

}  // namespace

BENCHMARK_MAIN();
