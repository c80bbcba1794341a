// The ways the text file reader takes, counted for the tests. A fast way
// that gives up too early hands its items to the general reader, which reads
// them right, only slowly: no test of the items read sees that. So the
// builds for the tests (MOLTVANE_COUNT_READER_PATHS, tests/sim) count which
// way each item took, and the tests pin that each fast way takes the items
// it exists for. In the programs every count is nothing and costs nothing.
#pragma once

#include <stdint.h>

#ifndef MOLTVANE_COUNT_READER_PATHS
#define MOLTVANE_COUNT_READER_PATHS 0
#endif

namespace runtime::reader_paths {

struct Counts {
  uint32_t common_items;   // read by read_common_item
  uint32_t general_items;  // read by read_one_item
  // Windows in which the wide passing found the ends one by one
  // (item_scan_wide.h): the first and the last of each passing, and those
  // where it may stop.
  uint32_t windows_taken_exactly;
};

#if MOLTVANE_COUNT_READER_PATHS
inline Counts counts{};
// False sends every item to read_one_item, for the tests that compare the
// common item's way with it.
inline bool common_item_taken = true;
inline void count(uint32_t Counts::*which) { ++(counts.*which); }
#else
constexpr bool common_item_taken = true;
inline void count(uint32_t Counts::*) {}
#endif

}  // namespace runtime::reader_paths
