// Turns a file name into the full path under which DOS opens it.
#pragma once

#include <stdint.h>

#include "runtime/file_name.h"

namespace runtime {

constexpr uint8_t kMaxPathLength = 129;

// Writes the full path of `name` into `path` as a zero-ended text: drive,
// colon, backslash, the current directory of that drive (upper-cased, less
// the components the name climbs out of) unless the name starts at the
// root, and the name's rest. Raises "Bad file name" for a path longer than
// 129 characters, and "Device unavailable" for a drive whose current
// directory cannot be read; a critical error while reading the current
// directory raises its own error.
void build_full_path(const FileName& name, char path[kMaxPathLength + 1]);

}  // namespace runtime
