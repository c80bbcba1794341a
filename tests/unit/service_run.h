// Runs runtime services on the simulated PC the way the program calls them:
// inside a run (start_run first, terminate_process last), with standard
// output redirected to a file so that a run-time error report lands in
// Result::stdout_bytes where a test can read it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "runtime/run_lifecycle.h"
#include "runtime/text.h"
#include "tests/e2e/expected_report_line.h"
#include "tests/sim/simulated_pc.h"

namespace service_run {

// Standard output to a disk file, standard input from NUL: a report is
// written there and no key prompt waits.
inline sim::Machine redirected_machine() {
  sim::Machine m;
  m.stdout_device = sim::kDiskFile;
  m.stdin_device = sim::kNulDevice;
  return m;
}

// Starts a run on `machine`, runs `body`, and ends the run with exit code 0
// unless `body` ended it first.
inline sim::Result run_services(const sim::Machine& machine,
                                const std::function<void()>& body) {
  return sim::run(machine, [&body] {
    runtime::start_run();
    body();
    runtime::terminate_process(0);
  });
}

// The message of the one report on standard output, when the output is
// exactly a report line between two line ends.
inline std::optional<std::string> reported_message(const sim::Result& r) {
  const std::string& out = r.stdout_bytes;
  if (out.size() < 4 || !out.starts_with("\r\n") || !out.ends_with("\r\n")) {
    return std::nullopt;
  }
  const std::optional<expected::ReportLine> report =
      expected::read_report_line(out.substr(2, out.size() - 4));
  if (!report) return std::nullopt;
  return report->message;
}

// A text of the program made from a test's string.
inline runtime::Literal literal(const std::string& text) {
  return runtime::Literal(text.data(), static_cast<uint16_t>(text.size()));
}

// The bytes of a text value.
inline std::string text_of(runtime::TextRef text) {
  return std::string(reinterpret_cast<const char*>(text.bytes()),
                     text.length());
}

// A new temporary holding the bytes of `text`. Making it may compact the text
// space, so the source is read only afterwards, as a service would.
inline runtime::Temporary copy_of(runtime::TextRef text) {
  runtime::Temporary copy = runtime::Temporary::make(text.length());
  if (copy.length() > 0) {
    std::copy_n(text.bytes(), copy.length(), copy.bytes());
  }
  return copy;
}

// Compares long byte strings without printing them whole: names the lengths
// and the first place where they differ.
inline testing::AssertionResult same_bytes(const std::string& actual,
                                           const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() &&
         actual[at] == expected[at]) {
    ++at;
  }
  return testing::AssertionFailure()
         << "lengths " << actual.size() << " and " << expected.size()
         << ", first difference at byte " << at;
}

}  // namespace service_run
