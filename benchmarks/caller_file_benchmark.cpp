// How reading USERINFO.DAT grows with the file: one pass, time linear in its
// size, and the fixed text space never fills however many items follow the
// twentieth. Built by the benchmarks preset and run by
// benchmarks/run_benchmarks.sh: build/benchmarks/benchmarks/moltvane_benchmarks
#include <benchmark/benchmark.h>

#include <string>

#include "tests/sim/simulated_pc.h"

namespace {

std::string caller_file_of(long items) {
  std::string bytes;
  for (long i = 1; i <= items; ++i) {
    bytes += i == 12 ? "100" : "ITEM " + std::to_string(i);
    bytes += "\r\n";
  }
  return bytes;
}

void BM_LoadCallerFile(benchmark::State& state) {
  sim::Machine machine =
      sim::machine_with_caller_file(caller_file_of(state.range(0)), " 100");
  machine.stdout_device = sim::kDiskFile;
  for (auto _ : state) {
    const sim::Result result = sim::run(machine);
    if (result.exit_code != 1) state.SkipWithError("the levels did not match");
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(
      state.iterations() *
      static_cast<long>(machine.files.begin()->second.bytes.size()));
}

BENCHMARK(BM_LoadCallerFile)
    ->RangeMultiplier(8)
    ->Range(16, 1 << 18)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
