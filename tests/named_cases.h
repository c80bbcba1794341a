// Parameterised test cases that carry a `name`: the name is the test's name
// and what GoogleTest prints for the parameter, never the case's bytes.
//
// A test file takes both for every case type of its namespace:
//
//   using named_cases::PrintTo;  // in the namespace of the case types
//   INSTANTIATE_TEST_SUITE_P(Rows, SomeTest, testing::ValuesIn(kCases),
//                            named_cases::by_name);
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace named_cases {

template <typename Case>
concept Named = requires(const Case& c) {
  std::string_view(c.name);
};

// Found by GoogleTest through the namespace of the case type, which the
// using-declaration above brings it into.
template <Named Case>
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P.
struct ByName {
  template <Named Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};
inline constexpr ByName by_name{};

}  // namespace named_cases
