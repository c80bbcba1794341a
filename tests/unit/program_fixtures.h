// What whole-program tests share: a caller file and the banner the program
// writes before anything else.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/expected_banner.h"
#include "tests/sim/simulated_pc.h"

namespace unit {

// A caller file of Wildcat's kind with level 100 on its twelfth line.
inline const std::string kSampleCallerFile =
    sim::crlf_lines({"SAMPLE CALLER", "SPRINGFIELD IL", "555-0100", "555-0199",
                     "SECRET", "12-01-26", "20:15", "42", "3", "0", "0", "100",
                     "60", "45", "ANSI", "Y", "24", "N"});

// Rows 1 to 4 of the screen after the banner.
inline const std::vector<std::string> kBannerRows = {
    expected::kBannerLine, expected::kAttributionLine, "", ""};

// The banner on a redirected standard output.
inline const std::string& kBannerBytes = expected::kRedirectedBanner;

}  // namespace unit
