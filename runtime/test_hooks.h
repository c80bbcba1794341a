// The tests' hooks into the runtime: counts of the ways its fast paths take,
// and switches that send everything the general way, for the tests that
// compare a fast path with its general form (reader_paths.h, console.h).
// Only the simulator's libraries for the tests are built with them
// (add_portable_library's TEST_HOOKS, cmake/portable_sources.cmake): the DOS
// program, the Linux program and the simulator benchmark carry none, and
// every switch there is a constant.
#pragma once

#ifndef MOLTVANE_TEST_HOOKS
#define MOLTVANE_TEST_HOOKS 0
#endif
