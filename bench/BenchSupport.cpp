/*
 * Registers each pair as two benchmarks that share their options and differ in name suffix and
 * body, then runs what the flags select.
 */
#include "BenchSupport.h"

namespace bench {

void RegisterPair(const std::string& name, Body project, Body limit, PairOptions options) {
  const std::pair<const char*, Body*> sides[] = {{"/project", &project}, {"/limit", &limit}};
  for (const auto& [suffix, body] : sides) {
    // The lambda keeps its own copy of the body, since the parameters are gone when the benchmark
    // runs.
    benchmark::internal::Benchmark* b =
        benchmark::RegisterBenchmark((name + suffix).c_str(), [run = *body](benchmark::State& state) { run(state); });
    b->Unit(options.unit);
    if (options.realTime) b->UseRealTime();
  }
}

int Main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
