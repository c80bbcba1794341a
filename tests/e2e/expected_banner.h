// The banner every run of the program writes first, as the tests expect it;
// the cases table writes it as @BANNER@. The version is the project's own
// (level_check/version.h, made from the root CMakeLists.txt). The Python
// tests read kBannerHead and kAttributionLine from here
// (tests/dos_harness/shared_case_table.py).
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "level_check/version.h"

namespace expected {

// `head` and `tail` as one zero-ended text, made at compile time.
template <std::size_t HeadSize, std::size_t TailSize>
constexpr std::array<char, HeadSize + TailSize - 1> joined(
    const char (&head)[HeadSize], const char (&tail)[TailSize]) {
  std::array<char, HeadSize + TailSize - 1> text{};
  for (std::size_t i = 0; i + 1 < HeadSize; ++i) text[i] = head[i];
  for (std::size_t i = 0; i < TailSize; ++i) text[HeadSize - 1 + i] = tail[i];
  return text;
}

inline constexpr char kBannerHead[] = "Moltvane for Wildcat 3.xx Version ";
inline constexpr auto kBannerText =
    joined(kBannerHead, level_check::texts::kVersion);
inline constexpr const char* kBannerLine = kBannerText.data();
inline constexpr char kAttributionLine[] =
    "Author and maker: Moltvane developers";

// On a redirected standard output: both lines and two empty ones, each ended
// by CR LF.
inline const std::string kRedirectedBanner =
    std::string(kBannerLine) + "\r\n" + kAttributionLine + "\r\n\r\n\r\n";

}  // namespace expected
