// The whole program on screens whose BIOS answers differ from the usual
// ones: a BIOS that gives the number of rows where INT 10h 1130h gives the
// last row's number (the IBM EGA), and a cursor shape read in a graphics
// mode, which the console replaces with a text mode.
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

// ---------------------------------------------------------------------------
// The cursor shape after a mode the console replaced
// ---------------------------------------------------------------------------

struct ShapeCase {
  const char* name;
  Adapter adapter;
  bool monochrome_display;
  uint8_t mode;  // found at the start
  uint8_t columns;
  uint8_t rows;
  uint16_t start_shape;  // what INT 10h 03h gave at the start
  uint8_t used_mode;
  uint16_t end_shape;
};

class ShapeAfterTheRun : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeAfterTheRun, IsTheNewModesUsualOneWhenTheModeWasReplaced) {
  const ShapeCase& c = GetParam();
  sim::Machine m = verdict_machine();
  m.adapter = c.adapter;
  m.monochrome_display = c.monochrome_display;
  m.mode = c.mode;
  m.columns = c.columns;
  m.rows = c.rows;
  m.cursor_shape = c.start_shape;
  const sim::Result r = sim::run(m);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.mode, c.used_mode);
  EXPECT_EQ(r.cursor_shape, c.end_shape);
  // Hidden at the first clear, shown at the end.
  EXPECT_EQ(r.cursor_shape_sets, 2);
  expect_screen(r, verdict_rows());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ShapeAfterTheRun,
    testing::Values(
        // SeaVGABIOS in mode 13h: 0000h, a line at the top of the cell.
        ShapeCase{"seavgabios_13h", Adapter::Vga, false, 0x13, 40, 25, 0x0000,
                  1, 0x0707},
        // DOSBox, the LGPL VGA BIOS and Bochs in mode 13h: 0607h.
        ShapeCase{"other_bioses_13h", Adapter::Vga, false, 0x13, 40, 25, 0x0607,
                  1, 0x0707},
        ShapeCase{"vga_12h", Adapter::Vga, false, 0x12, 80, 30, 0x0000, 3,
                  0x0707},
        ShapeCase{"cga_graphics_6", Adapter::Cga, false, 6, 80, 25, 0x0000, 3,
                  0x0707},
        // Mode 7 with 25 rows: the 14-line cell's scan lines 12 to 12.
        ShapeCase{"ega_mono_graphics_0Fh", Adapter::Ega, true, 0x0F, 80, 25,
                  0x0000, 7, 0x0C0C},
        // A text mode of a geometry the console does not work in is
        // replaced too: its shape was for other cells.
        ShapeCase{"vga_text_30_rows", Adapter::Vga, false, 3, 80, 30, 0x0D0E, 3,
                  0x0707},
        // Text modes kept keep the shape found, 0000h too.
        ShapeCase{"text_kept_0000", Adapter::Vga, false, 3, 80, 25, 0x0000, 3,
                  0x0000},
        ShapeCase{"text_kept_0607", Adapter::Vga, false, 1, 40, 25, 0x0607, 1,
                  0x0607},
        ShapeCase{"mono_kept_0B0C", Adapter::Monochrome, false, 7, 80, 25,
                  0x0B0C, 7, 0x0B0C}),
    named_cases::by_name);

}  // namespace
