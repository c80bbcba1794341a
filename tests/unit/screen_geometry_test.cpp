// The whole program on screens whose BIOS answers differ from the usual
// ones: a BIOS that gives the number of rows where INT 10h 1130h gives the
// last row's number (the IBM EGA), and a cursor shape read in a graphics
// mode, which the console replaces with a text mode, or in a text mode it
// replaces.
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
  bool monochrome_display = false;
  // The screen as it is; its BIOS reports one row more.
  uint8_t mode;
  uint8_t columns;
  uint8_t rows;
  uint8_t page = 0;
  // The screen the console works in.
  uint8_t used_mode;
  uint8_t used_rows;
  uint16_t page_offset = 0;
  bool mode_set = false;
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
        CountCase{.name = "ega_80x43",
                  .adapter = Adapter::Ega,
                  .mode = 3,
                  .columns = 80,
                  .rows = 43,
                  .used_mode = 3,
                  .used_rows = 43},
        CountCase{.name = "ega_80x43_page_1",
                  .adapter = Adapter::Ega,
                  .mode = 3,
                  .columns = 80,
                  .rows = 43,
                  .page = 1,
                  .used_mode = 3,
                  .used_rows = 43,
                  .page_offset = 7136},
        CountCase{.name = "ega_mono_80x43",
                  .adapter = Adapter::Ega,
                  .monochrome_display = true,
                  .mode = 7,
                  .columns = 80,
                  .rows = 43,
                  .used_mode = 7,
                  .used_rows = 43},
        CountCase{.name = "ega_40x43",
                  .adapter = Adapter::Ega,
                  .mode = 1,
                  .columns = 40,
                  .rows = 43,
                  .used_mode = 1,
                  .used_rows = 43},
        // 26 is 25 rows: no mode set.
        CountCase{.name = "ega_80x25",
                  .adapter = Adapter::Ega,
                  .mode = 3,
                  .columns = 80,
                  .rows = 25,
                  .used_mode = 3,
                  .used_rows = 25},
        CountCase{.name = "ega_40x25_page_2",
                  .adapter = Adapter::Ega,
                  .mode = 1,
                  .columns = 40,
                  .rows = 25,
                  .page = 2,
                  .used_mode = 1,
                  .used_rows = 25,
                  .page_offset = 4096},
        CountCase{.name = "ega_mono_80x25",
                  .adapter = Adapter::Ega,
                  .monochrome_display = true,
                  .mode = 7,
                  .columns = 80,
                  .rows = 25,
                  .used_mode = 7,
                  .used_rows = 25},
        CountCase{.name = "vga_80x50",
                  .adapter = Adapter::Vga,
                  .mode = 3,
                  .columns = 80,
                  .rows = 50,
                  .used_mode = 3,
                  .used_rows = 50},
        // 51 is 50 rows, which an EGA does not show: reset to 25 as before.
        CountCase{.name = "ega_80x50_reset",
                  .adapter = Adapter::Ega,
                  .mode = 3,
                  .columns = 80,
                  .rows = 50,
                  .used_mode = 3,
                  .used_rows = 25,
                  .mode_set = true},
        // A count one more than no geometry is refused as any other.
        CountCase{.name = "vga_80x30_reset",
                  .adapter = Adapter::Vga,
                  .mode = 3,
                  .columns = 80,
                  .rows = 30,
                  .used_mode = 3,
                  .used_rows = 25,
                  .mode_set = true}),
    named_cases::by_name);

// ---------------------------------------------------------------------------
// The cursor shape after a graphics mode the console replaced
// ---------------------------------------------------------------------------

struct ShapeCase {
  const char* name;
  Adapter adapter;
  bool monochrome_display = false;
  // The screen at the start and what INT 10h 03h gave there.
  uint8_t mode;
  uint8_t columns;
  uint8_t rows;
  uint16_t start_shape;
  // The text mode the console works in and the shape after the run.
  uint8_t used_mode;
  uint16_t end_shape;
};

class ShapeAfterTheRun : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeAfterTheRun, IsTheTextModesUsualOneAfterAGraphicsMode) {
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
        ShapeCase{.name = "seavgabios_13h",
                  .adapter = Adapter::Vga,
                  .mode = 0x13,
                  .columns = 40,
                  .rows = 25,
                  .start_shape = 0x0000,
                  .used_mode = 1,
                  .end_shape = 0x0707},
        // DOSBox, the LGPL VGA BIOS and Bochs in mode 13h: 0607h.
        ShapeCase{.name = "other_bioses_13h",
                  .adapter = Adapter::Vga,
                  .mode = 0x13,
                  .columns = 40,
                  .rows = 25,
                  .start_shape = 0x0607,
                  .used_mode = 1,
                  .end_shape = 0x0707},
        ShapeCase{.name = "vga_12h",
                  .adapter = Adapter::Vga,
                  .mode = 0x12,
                  .columns = 80,
                  .rows = 30,
                  .start_shape = 0x0000,
                  .used_mode = 3,
                  .end_shape = 0x0707},
        ShapeCase{.name = "cga_graphics_6",
                  .adapter = Adapter::Cga,
                  .mode = 6,
                  .columns = 80,
                  .rows = 25,
                  .start_shape = 0x0000,
                  .used_mode = 3,
                  .end_shape = 0x0707},
        ShapeCase{.name = "tandy_graphics_9",
                  .adapter = Adapter::Cga,
                  .mode = 9,
                  .columns = 40,
                  .rows = 25,
                  .start_shape = 0x0000,
                  .used_mode = 1,
                  .end_shape = 0x0707},
        // Mode 7 with 25 rows: the 14-line cell's scan lines 12 to 12.
        ShapeCase{.name = "ega_mono_graphics_0Fh",
                  .adapter = Adapter::Ega,
                  .monochrome_display = true,
                  .mode = 0x0F,
                  .columns = 80,
                  .rows = 25,
                  .start_shape = 0x0000,
                  .used_mode = 7,
                  .end_shape = 0x0C0C},
        // A text mode of a geometry the console does not work in is
        // replaced too, and keeps the shape found: it was a text cursor.
        ShapeCase{.name = "vga_text_30_rows",
                  .adapter = Adapter::Vga,
                  .mode = 3,
                  .columns = 80,
                  .rows = 30,
                  .start_shape = 0x0D0E,
                  .used_mode = 3,
                  .end_shape = 0x0D0E},
        // ... unless it was hidden, as in a text mode kept.
        ShapeCase{.name = "vga_text_30_rows_hidden",
                  .adapter = Adapter::Vga,
                  .mode = 3,
                  .columns = 80,
                  .rows = 30,
                  .start_shape = 0x2000,
                  .used_mode = 3,
                  .end_shape = 0x0707},
        // An adapter's own mode, above 13h, is taken for no graphics mode:
        // 132-column text here.
        ShapeCase{.name = "svga_text_54h",
                  .adapter = Adapter::Vga,
                  .mode = 0x54,
                  .columns = 132,
                  .rows = 43,
                  .start_shape = 0x0607,
                  .used_mode = 3,
                  .end_shape = 0x0607},
        // Text modes kept keep the shape found, 0000h too.
        ShapeCase{.name = "text_kept_0000",
                  .adapter = Adapter::Vga,
                  .mode = 3,
                  .columns = 80,
                  .rows = 25,
                  .start_shape = 0x0000,
                  .used_mode = 3,
                  .end_shape = 0x0000},
        ShapeCase{.name = "text_kept_0607",
                  .adapter = Adapter::Vga,
                  .mode = 1,
                  .columns = 40,
                  .rows = 25,
                  .start_shape = 0x0607,
                  .used_mode = 1,
                  .end_shape = 0x0607},
        ShapeCase{.name = "mono_kept_0B0C",
                  .adapter = Adapter::Monochrome,
                  .mode = 7,
                  .columns = 80,
                  .rows = 25,
                  .start_shape = 0x0B0C,
                  .used_mode = 7,
                  .end_shape = 0x0B0C}),
    named_cases::by_name);

}  // namespace
