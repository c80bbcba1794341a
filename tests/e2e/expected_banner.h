// The banner every run of the program writes first, as the tests expect it;
// the cases table writes it as @BANNER@.
#pragma once

#include <string>

namespace expected {

inline constexpr char kBannerLine[] = "Moltvane for Wildcat 3.xx Version 1.2";
inline constexpr char kAttributionLine[] =
    "Author and maker: Moltvane developers";

// On a redirected standard output: both lines and two empty ones, each ended
// by CR LF.
inline const std::string kRedirectedBanner =
    std::string(kBannerLine) + "\r\n" + kAttributionLine + "\r\n\r\n\r\n";

}  // namespace expected
