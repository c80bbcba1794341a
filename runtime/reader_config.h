// The text file reader's configuration. The build chooses it with the
// compile definition MOLTVANE_WIDE_READER (cmake/portable_sources.cmake),
// not by what the compiler targets, so that the host's tests run the DOS
// program's reader as well as the Linux program's.
//
// - Without it, the DOS program's reader: a buffer of one 512-byte block,
//   runs of an item's bytes found byte by byte (item_scan.h), and every item
//   read by read_common_item or read_one_item, the kept ones and the others
//   alike (there is no room for more code).
// - With MOLTVANE_WIDE_READER=1, the Linux program's: a 32 KB buffer that
//   the port fills as far as it reads at once (pc::file_read_block), runs
//   found 64 bytes at a time, and the items that are not kept passed many
//   at once (item_scan_wide.h). It needs SSE2, which every x86-64 has.
#pragma once

#include <stdint.h>

#ifndef MOLTVANE_WIDE_READER
#define MOLTVANE_WIDE_READER 0
#endif
#if MOLTVANE_WIDE_READER && !defined(__SSE2__)
#error "MOLTVANE_WIDE_READER: the wide reader needs SSE2"
#endif

namespace runtime::reader_config {

constexpr bool kWide = MOLTVANE_WIDE_READER != 0;

// One DOS read, as a DOS program makes it.
constexpr uint16_t kBlockSize = 512;

// The bytes the buffer holds. The wide reader's has room for as many as the
// port reads at once at most (pc.h), so that few reads take the file in.
constexpr uint16_t kBufferSize = kWide ? 32768 : kBlockSize;

// Whether the items that are not kept are passed many at once.
constexpr bool kPassPlainItems = kWide;

}  // namespace runtime::reader_config
