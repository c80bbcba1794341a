// How reading USERINFO.DAT grows with the file: one pass, time linear in its
// size, and the fixed text space never fills however many items follow the
// twentieth. And how fast the items past the twentieth are passed in the
// reader's buffer, for each way the Linux build has, on the shapes of the
// 64 MB files of measure_linux_program.py: bytes a second with no system
// call in them. Built by the benchmarks preset and run by
// benchmarks/run_benchmarks.sh: build/benchmarks/benchmarks/moltvane_benchmarks
#include <benchmark/benchmark.h>
#include <string.h>

#include <string>

#include "runtime/item_scan_wide.h"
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

#ifdef __SSE2__

using runtime::item_scan::kWindow;
using runtime::item_scan::PlainItemsScan;

// The lines the 64 MB files are made of, after their first eighteen: short
// items, the example caller record (examples/USERINFO.DAT), long items and
// runs of NUL bytes.
const std::string kShapes[] = {
    "SOME TEXT,MORE\r\n",
    "MARTHA QUINLAN\r\n9600\r\n8\r\nY\r\nN\r\n20:15 03/14/92\r\n"
    "20:31 03/14/92\r\n44\r\nN\r\n0\r\n1\r\nNEWUSER\r\n0\r\n1\r\n"
    "SKYLARK\r\nN\r\n3\r\n412\r\n",
    [] {
      std::string item;
      for (int i = 0; i < 10; ++i) item += "LONG ITEM TEXT 0123456789 ";
      item.resize(254);
      return item + "," + item + "," + item + "," + item + "\r\n";
    }(),
    std::string(1016, '\0') + "\r\n",
};

// A full read of the reader's buffer; each pass starts where the last one
// stopped, stepping over the item it stops at as the reader would read it.
void BM_PassItems(benchmark::State& state) {
  constexpr size_t kRead = 32768;
  alignas(kWindow) static uint8_t buffer[kRead + kWindow];
  const std::string& line = kShapes[state.range(0)];
  for (size_t i = 0; i < kRead; ++i) buffer[i] = line[i % line.size()];
  buffer[kRead] = 0;
  const auto lanes = static_cast<PlainItemsScan::Lanes>(state.range(1));
  if (!PlainItemsScan::has(lanes)) {
    state.SkipWithError("the processor lacks these lanes");
    return;
  }
  const uint8_t* const end = buffer + kRead;
  for (auto _ : state) {
    const uint8_t* at = buffer;
    while (at != end) {
      const uint8_t* stop = PlainItemsScan::items_end(at, end, 32766, lanes);
      if (stop == at) {
        // The reader reads that item by itself: here, up to its line end.
        const void* feed = memchr(at, '\n', end - at);
        if (feed == nullptr) break;
        stop = static_cast<const uint8_t*>(feed) + 1;
      }
      at = stop;
    }
    benchmark::DoNotOptimize(at);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(kRead));
}

BENCHMARK(BM_PassItems)
    ->ArgNames({"shape", "lanes"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

#endif

}  // namespace

BENCHMARK_MAIN();
