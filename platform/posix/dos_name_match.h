// DOS names have one case; names on a Linux disk have two. A name the
// program asks for stands for the directory entry of the same letters in
// any case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace posix_port {

// The entry among `entries` that `wanted` stands for: the exact name when
// it is there, else the first in byte order that equals it with ASCII
// letters of either case; nothing when there is none.
std::optional<std::string> match_dos_name(
    std::string_view wanted, const std::vector<std::string>& entries);

}  // namespace posix_port
