// Flattening speed: FlattenAnswer on a real padron answer and on a large one with many tax and activity
// blocks, next to pugixml's parse of the same bytes as a yardstick, in bytes per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "soap/flatten_answer.h"
#include "soap/xml_reader.h"

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(VORN_FIXTURES_DIR) + "/afip/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string& RealAnswer() {
  static const std::string answer = Fixture("padron_a5_getPersona_fisica_monotributo_homo.xml");
  return answer;
}

// The real answer with activity and tax blocks repeated inside datosRegimenGeneral up to 1 MiB.
const std::string& LargeAnswer() {
  static const std::string answer = [] {
    std::string base = RealAnswer();
    const std::string open = "<datosRegimenGeneral>";
    size_t at = base.find(open);
    if (at == std::string::npos) std::abort();
    at += open.size();
    std::string blocks;
    for (int i = 0; base.size() + blocks.size() < (1u << 20); ++i) {
      std::string n = std::to_string(i);
      blocks += "\n          <actividad>\n            <descripcionActividad>SERVICIOS DE PR\xC3\201CTICAS " + n +
                "</descripcionActividad>\n            <idActividad>" + std::to_string(860000 + i) +
                "</idActividad>\n            <nomenclador>883</nomenclador>\n            <orden>" + n +
                "</orden>\n            <periodo>201402</periodo>\n          </actividad>"
                "\n          <impuesto>\n            <descripcionImpuesto>REGIMENES DE INFORMACI\xC3\x93"
                "N &amp; " +
                n + "</descripcionImpuesto>\n            <idImpuesto>" + std::to_string(100 + i % 900) +
                "</idImpuesto>\n            <periodo>2011-12-01T00:00:00-03:00</periodo>\n          </impuesto>";
    }
    base.insert(at, blocks);
    return base;
  }();
  return answer;
}

void Flatten(benchmark::State& state, const std::string& answer) {
  for (auto _ : state) {
    vorn::PairList pairs = vorn::FlattenAnswer(answer, vorn::AnswerFilter::kPersona);
    benchmark::DoNotOptimize(pairs.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

void Reader(benchmark::State& state, const std::string& answer) {
  for (auto _ : state) {
    vorn::XmlDocument doc;
    doc.Read(answer);
    benchmark::DoNotOptimize(doc.nodes().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

void Pugixml(benchmark::State& state, const std::string& answer) {
  for (auto _ : state) {
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(answer.data(), answer.size());
    if (!result) state.SkipWithError("pugixml rejected the answer");
    benchmark::DoNotOptimize(doc.first_child());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

// The one file operation of a run's reading of an answer (ReadAnswer: valores.txt goes whether or
// not debug mode writes it, a missing file included); it is most of the time of a small answer's.
void RemoveValores(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vorn::RemoveFile("valores.txt"));
}

BENCHMARK(RemoveValores);
BENCHMARK_CAPTURE(Flatten, real_answer, RealAnswer());
BENCHMARK_CAPTURE(Reader, real_answer, RealAnswer());
BENCHMARK_CAPTURE(Pugixml, real_answer, RealAnswer());
BENCHMARK_CAPTURE(Flatten, large_answer, LargeAnswer());
BENCHMARK_CAPTURE(Reader, large_answer, LargeAnswer());
BENCHMARK_CAPTURE(Pugixml, large_answer, LargeAnswer());

}  // namespace

// FlattenAnswer deletes valores.txt in the current folder on every call: run in a folder of our own.
int main(int argc, char** argv) {
  std::string dir = (std::filesystem::temp_directory_path() / "xml_bench.XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 1;
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::filesystem::current_path(previous);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
