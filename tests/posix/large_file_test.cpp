// build/host/moltvane reads the caller file from Linux 32 KB at a time,
// straight into the runtime's buffer: every byte must still come once and in
// order. An item
// of the longest length allowed, lying across a block boundary of the port,
// tells: one byte more or less anywhere in it changes the outcome.
#include <gtest/gtest.h>

#include <string>

#include "tests/named_cases.h"
#include "tests/posix/program_run.h"

namespace moltvane_test {
namespace {

using named_cases::PrintTo;

constexpr size_t kLongestItem = 32766;
constexpr size_t kLongItemStart = 100000;  // it ends past 128 KB

// The caller file with level 100, lines of two items up to
// kLongItemStart, then one item of `length` bytes.
std::string file_with_long_item(size_t length) {
  std::string bytes = caller_file("100");
  while (bytes.size() < kLongItemStart) bytes += "SOME TEXT,MORE\r\n";
  bytes += std::string(length, 'L');
  bytes += "\r\n";
  return bytes;
}

struct LongItemCase {
  const char* name;
  size_t length;
  int exit_code;
  std::string output;
};

class LongItemAcrossBlocks : public testing::TestWithParam<LongItemCase> {};

TEST_P(LongItemAcrossBlocks, ComesWholeAndOnce) {
  TemporaryDirectory node;
  write_file(node.file("USERINFO.DAT"), file_with_long_item(GetParam().length));
  const RunResult run =
      run_program({.arguments = {"100"}, .directory = node.path()});
  ASSERT_FALSE(run.timed_out);
  ASSERT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exit_code, GetParam().exit_code);
  EXPECT_TRUE(matches_with_places(GetParam().output, run.output))
      << testing::PrintToString(run.output);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, LongItemAcrossBlocks,
    testing::Values(LongItemCase{"longest_allowed", kLongestItem, 1,
                                 std::string(kBanner) +
                                     "Security Levels Match\r\n"},
                    LongItemCase{"one_byte_too_long", kLongestItem + 1, 0,
                                 banner_and_report("Illegal function call")}),
    named_cases::by_name);

}  // namespace
}  // namespace moltvane_test
