// The whole program on screens whose BIOS answers differ from the usual
// ones: a BIOS that gives the number of rows where INT 10h 1130h gives the
// last row's number (the IBM EGA).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/named_cases.h"
#include "tests/sim/simulated_pc.h"
#include "tests/unit/program_fixtures.h"
#include "tests/unit/screen_expectations.h"

namespace {

using named_cases::PrintTo;
using runtime::Adapter;
using unit::expect_cursor_at;
using unit::expect_screen;

std::vector<std::string> verdict_rows() {
  std::vector<std::string> rows = unit::kBannerRows;
  rows.push_back("Security Levels Match");
  return rows;
}

sim::Machine verdict_machine() {
  sim::Machine m =
      sim::machine_with_caller_file(unit::kSampleCallerFile, " 100");
  m.cursor_row = 9;
  return m;
}

// ---------------------------------------------------------------------------
// A BIOS that counts the rows in DL
// ---------------------------------------------------------------------------

struct CountCase {
  const char* name;
  Adapter adapter;
  bool monochrome_display;
  // The screen as it is; its BIOS reports one row more.
  uint8_t mode;
  uint8_t columns;
  uint8_t rows;
  uint8_t page;
  // The screen the console works in.
  uint8_t used_mode;
  uint8_t used_rows;
  uint16_t page_offset;
  bool mode_set;
};

class RowsCountedInDl : public testing::TestWithParam<CountCase> {};

TEST_P(RowsCountedInDl, AreTakenForTheGeometryTheyMean) {
  const CountCase& c = GetParam();
  sim::Machine m = verdict_machine();
  m.adapter = c.adapter;
  m.monochrome_display = c.monochrome_display;
  m.mode = c.mode;
  m.columns = c.columns;
  m.rows = c.rows;
  m.page = c.page;
  m.bios_counts_rows_in_dl = true;
  // The simulated PC refuses cells stored in a layout of another size than
  // its screen's.
  const sim::Result r = sim::run(m);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.mode, c.used_mode);
  EXPECT_EQ(r.rows, c.used_rows);
  EXPECT_EQ(r.layout.rows, c.used_rows);
  EXPECT_EQ(r.layout.page_offset, c.page_offset);
  EXPECT_EQ(r.mode_sets, c.mode_set ? 1 : 0);
  expect_screen(r, verdict_rows());
  expect_cursor_at(r, 6, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, RowsCountedInDl,
    testing::Values(
        // The sysop's 43-line EGA screen stays: DL 43 is 43 rows.
        CountCase{"ega_80x43", Adapter::Ega, false, 3, 80, 43, 0, 3, 43, 0,
                  false},
        CountCase{"ega_80x43_page_1", Adapter::Ega, false, 3, 80, 43, 1, 3, 43,
                  7136, false},
        CountCase{"ega_mono_80x43", Adapter::Ega, true, 7, 80, 43, 0, 7, 43, 0,
                  false},
        CountCase{"ega_40x43", Adapter::Ega, false, 1, 40, 43, 0, 1, 43, 0,
                  false},
        // 26 is 25 rows: no mode set.
        CountCase{"ega_80x25", Adapter::Ega, false, 3, 80, 25, 0, 3, 25, 0,
                  false},
        CountCase{"ega_40x25_page_2", Adapter::Ega, false, 1, 40, 25, 2, 1, 25,
                  4096, false},
        CountCase{"ega_mono_80x25", Adapter::Ega, true, 7, 80, 25, 0, 7, 25, 0,
                  false},
        CountCase{"vga_80x50", Adapter::Vga, false, 3, 80, 50, 0, 3, 50, 0,
                  false},
        // 51 is 50 rows, which an EGA does not show: reset to 25 as before.
        CountCase{"ega_80x50_reset", Adapter::Ega, false, 3, 80, 50, 0, 3, 25,
                  0, true},
        // A count one more than no geometry is refused as any other.
        CountCase{"vga_80x30_reset", Adapter::Vga, false, 3, 80, 30, 0, 3, 25,
                  0, true}),
    named_cases::by_name);

}  // namespace
