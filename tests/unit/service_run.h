// Runs runtime services on the simulated PC the way the program calls them:
// inside a run (start_run first, terminate_process last), with standard
// output redirected to a file so that a run-time error report lands in
// Result::stdout_bytes where a test can read it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "runtime/run_lifecycle.h"
#include "runtime/text.h"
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
// exactly "\r\n<message> in module MOLTVANE at address XXXX:XXXX\r\n".
inline std::optional<std::string> reported_message(const sim::Result& r) {
  static const std::regex kReport(
      "\r\n([^\r\n]*) in module MOLTVANE at address "
      "[0-9A-F]{4}:[0-9A-F]{4}\r\n");
  std::smatch match;
  if (!std::regex_match(r.stdout_bytes, match, kReport)) return std::nullopt;
  return match[1].str();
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
