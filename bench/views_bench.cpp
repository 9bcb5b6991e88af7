// The minimal and pseudo views and the key skeletons, each against the bare read or parse
// of the same text.
#include <benchmark/benchmark.h>

#include <string>

#include "transform/data_skeleton.hpp"
#include "transform/minimal.hpp"
#include "transform/parser.hpp"
#include "transform/pseudo.hpp"

namespace {

using namespace vesk;

// About 80000 nodes of C: file-level and body comments, for headers, qualifiers.
std::string c_source() {
  // 1400 functions, each with a comment above it, a comment in its body and a for loop.
  std::string out;
  for (int i = 0; i < 1400; ++i) {
    std::string n = std::to_string(i);
    out += "// helper " + n + "\nstatic const int f" + n +
           "(int a) {\n    // body\n    for (int j = 0; j < a; j++) { a += j; }\n"
           "    return a;\n}\n\n";
  }
  return out;
}

std::string json_source() {
  std::string out = "[";
  // The comma is left off before the first object, so the 2000 objects form one valid JSON array.
  for (int i = 0; i < 2000; ++i) {
    out += (i ? "," : "") + std::string(R"({"id": 1, "tags": ["a", "b"], "meta": {"x": 1}})");
  }
  return out + "]";
}

void BM_ParseOnly(benchmark::State& state) {
  // The parser is made once, outside the loop, so only parse_source is timed; DoNotOptimize keeps
  // the result from being dropped as unused.
  std::string source = c_source();
  auto parser = create_language_parser(Language::C);
  for (auto _ : state) benchmark::DoNotOptimize(parse_source(**parser, source, Language::C));
}

// Each iteration parses and then builds the view, so the view's own cost is this time minus
// BM_ParseOnly.
template <auto View>
void BM_ParseAndView(benchmark::State& state) {
  std::string source = c_source();
  auto parser = create_language_parser(Language::C);
  for (auto _ : state) {
    auto tree = parse_source(**parser, source, Language::C);
    benchmark::DoNotOptimize(View(source, tree->get(), Language::C));
  }
}

void BM_JsonSkeleton(benchmark::State& state) {
  std::string source = json_source();
  for (auto _ : state) benchmark::DoNotOptimize(json_skeleton_of_text(source));
}

BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);
// Name gives each template instance a readable label in the report.
BENCHMARK(BM_ParseAndView<minimal_view>)->Name("BM_ParseAndMinimal")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndView<pseudo_view>)->Name("BM_ParseAndPseudo")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonSkeleton)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
