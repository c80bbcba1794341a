/*
 * Picks a name in one pass over the entries, which need no sorting; bytes other than ASCII letters
 * must match exactly.
 */
#include "platform/posix/dos_name_match.h"

#include <algorithm>

namespace posix_port {
namespace {

char fold(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A')
                                    : byte;
}

bool same_letters(std::string_view left, std::string_view right) {
  // With both ends given, names of different lengths compare unequal.
  return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                    [](char a, char b) { return fold(a) == fold(b); });
}

}  // namespace

std::optional<std::string> match_dos_name(
    std::string_view wanted, const std::vector<std::string>& entries) {
  std::optional<std::string> best;
  for (const std::string& entry : entries) {
    if (entry == wanted) return entry;
    // Keeping the smallest makes the listing's order irrelevant: for "AB", "ab" then "Ab" gives
    // "Ab".
    if (same_letters(entry, wanted) && (!best || entry < *best)) best = entry;
  }
  return best;
}

}  // namespace posix_port
