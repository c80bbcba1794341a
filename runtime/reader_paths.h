// The ways the text file reader takes, counted for the tests, and a switch
// that turns its common item's way off. A fast way that gives up too early
// hands its items to the general reader, which reads them right, only
// slowly: no test of the items read sees that. So the test builds
// (runtime/test_hooks.h) count which way each item took, and the tests pin
// that each fast way takes the items it exists for. In the programs every
// count is nothing and costs nothing.
#pragma once

#include <stdint.h>

#include "runtime/test_hooks.h"

namespace runtime::reader_paths {

struct Counts {
  uint32_t common_items;   // read by read_common_item
  uint32_t general_items;  // read by read_one_item
  // Windows in which the wide passing found the ends one by one
  // (item_scan_wide.h): the first and the last of each passing, and those
  // where it may stop.
  uint32_t windows_taken_exactly;
};

#if MOLTVANE_TEST_HOOKS
inline Counts counts{};
// A switch, not a count: whether read_item takes the common item's way
// (read_common_item). False sends every item to read_one_item, for the tests
// that compare the common item's way with it.
inline bool take_common_items = true;
inline void count(uint32_t Counts::*which) { ++(counts.*which); }
#else
constexpr bool take_common_items = true;
inline void count(uint32_t Counts::*) {}
#endif

}  // namespace runtime::reader_paths
