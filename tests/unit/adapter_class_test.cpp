// The display adapter as the runtime decides it from the BIOS's answers.
#include "runtime/adapter_class.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "runtime/run_lifecycle.h"
#include "tests/named_cases.h"
#include "tests/sim/simulated_pc.h"

namespace {

using named_cases::PrintTo;
using runtime::Adapter;

// One row of the table: the BIOS answers to fake and the three findings expected from them. Rows
// are filled by position, so the order of the fields matters: {0x04, Ega{0, 0x09}, 0x20, false} is
// a display combination code of 04h, an EGA answer, the equipment bits and no Hercules driver.
struct AdapterCase {
  const char* name;
  sim::AdapterAnswers answers;
  Adapter adapter;
  bool colour_200_line;
  // Independent of the adapter kind: a VGA with code 07h is still Adapter::Vga, with this flag
  // set. No row expects it together with colour_200_line.
  bool monochrome_display;
};

// The classification has to run inside a simulated machine, so its result is carried out through
// the captured reference. The struct starts zeroed, which gives the comparisons defined values
// even if the body stops before the assignment.
runtime::AdapterInfo classified(const sim::AdapterAnswers& answers) {
  sim::Machine m;
  m.adapter_answers = answers;
  runtime::AdapterInfo info{};
  sim::run(m, [&info] {
    info = runtime::classify_adapter();
    // Ends the simulated process, so the result has to be stored before this call.
    runtime::terminate_process(0);
  });
  return info;
}

class AdapterClass : public testing::TestWithParam<AdapterCase> {};

TEST_P(AdapterClass, FollowsTheNewestServiceThatAnswers) {
  const AdapterCase& c = GetParam();
  const runtime::AdapterInfo info = classified(c.answers);
  EXPECT_EQ(info.adapter, c.adapter);
  EXPECT_EQ(info.colour_200_line, c.colour_200_line);
  EXPECT_EQ(info.monochrome_display, c.monochrome_display);
}

// An empty optional means that the service gives no answer, which differs from an answer of zero:
// Ega{0, 0x00} still selects the EGA, while kNo passes the decision on to the next source.
constexpr std::nullopt_t kNo = std::nullopt;
using Ega = std::pair<uint8_t, uint8_t>;  // BH (monitor), CL (switches)

// A display combination code that settles the adapter outranks the equipment word:
// dcc_mda_hercules has the colour bits 20h there and still comes out monochrome. For an EGA with a
// colour monitor the low four switch bits decide, so 09h and F3h (low half 3) are not limited to
// 200 lines, while 08h and 00h are. In the equipment word 10h and 20h mean colour and 30h means
// monochrome.
INSTANTIATE_TEST_SUITE_P(
    Answers, AdapterClass,
    testing::Values(
        // Display combination codes that settle it.
        AdapterCase{"dcc_vga_colour",
                    {0x08, kNo, 0x20, false},
                    Adapter::Vga,
                    false,
                    false},
        AdapterCase{"dcc_vga_mono",
                    {0x07, kNo, 0x30, false},
                    Adapter::Vga,
                    false,
                    true},
        AdapterCase{"dcc_mcga_analogue",
                    {0x0C, kNo, 0x20, false},
                    Adapter::Mcga,
                    false,
                    false},
        AdapterCase{"dcc_mcga_digital",
                    {0x0A, kNo, 0x20, false},
                    Adapter::Mcga,
                    true,
                    false},
        AdapterCase{"dcc_mcga_mono",
                    {0x0B, kNo, 0x30, false},
                    Adapter::Mcga,
                    false,
                    true},
        AdapterCase{
            "dcc_cga", {0x02, kNo, 0x20, false}, Adapter::Cga, true, false},
        AdapterCase{
            "dcc_pga", {0x06, kNo, 0x20, false}, Adapter::Cga, true, false},
        // An EGA code goes on to the EGA's own answer.
        AdapterCase{"dcc_ega_then_ega_info",
                    {0x04, Ega{0, 0x09}, 0x20, false},
                    Adapter::Ega,
                    false,
                    false},
        // EGA information: the monitor and the switch settings.
        AdapterCase{"ega_enhanced_350_lines",
                    {kNo, Ega{0, 0x09}, 0x20, false},
                    Adapter::Ega,
                    false,
                    false},
        AdapterCase{"ega_enhanced_200_lines",
                    {kNo, Ega{0, 0x08}, 0x20, false},
                    Adapter::Ega,
                    true,
                    false},
        AdapterCase{"ega_cga_class_display",
                    {kNo, Ega{0, 0x00}, 0x20, false},
                    Adapter::Ega,
                    true,
                    false},
        AdapterCase{"ega_switches_in_high_nibble",
                    {kNo, Ega{0, 0xF3}, 0x20, false},
                    Adapter::Ega,
                    false,
                    false},
        AdapterCase{"ega_mono_monitor",
                    {kNo, Ega{1, 0x0B}, 0x30, false},
                    Adapter::Ega,
                    false,
                    true},
        // No video service answers: the equipment word decides.
        AdapterCase{"equipment_colour_80",
                    {kNo, kNo, 0x20, false},
                    Adapter::Cga,
                    true,
                    false},
        AdapterCase{"equipment_colour_40",
                    {kNo, kNo, 0x10, false},
                    Adapter::Cga,
                    true,
                    false},
        AdapterCase{"equipment_mono",
                    {kNo, kNo, 0x30, false},
                    Adapter::Monochrome,
                    false,
                    true},
        AdapterCase{"equipment_mono_hercules",
                    {kNo, kNo, 0x30, true},
                    Adapter::Hercules,
                    false,
                    true},
        // An MDA display combination code counts as monochrome too.
        AdapterCase{"dcc_mda_hercules",
                    {0x01, kNo, 0x20, true},
                    Adapter::Hercules,
                    false,
                    true},
        // The Hercules driver is only asked about a monochrome adapter.
        AdapterCase{"hercules_answer_ignored_on_colour",
                    {kNo, kNo, 0x20, true},
                    Adapter::Cga,
                    true,
                    false}),
    named_cases::by_name);

}  // namespace
