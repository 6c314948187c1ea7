#pragma once
// Pairs of benchmarks: the engine's path and its limit, the best the same
// work can be done with the same libraries. Each pair registers
// "<pair>/project" and "<pair>/limit"; scripts/bench runs them interleaved
// and prints the ratio of their medians.
#include <benchmark/benchmark.h>
#include <functional>
#include <string>

namespace bench {

using Body = std::function<void(benchmark::State&)>;

struct PairOptions {
  // Wall-clock time instead of the process's CPU time (for work that waits
  // on the disk).
  bool realTime = false;
  benchmark::TimeUnit unit = benchmark::kMicrosecond;
};

void RegisterPair(const std::string& name, Body project, Body limit, PairOptions options = {});

// Runs the registered benchmarks with the command line's flags.
int Main(int argc, char** argv);

}  // namespace bench
