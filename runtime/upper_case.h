// The one case rule of the program: a to z become A to Z, every other byte
// stays as it is.
#pragma once

namespace runtime {

template <typename Byte>
constexpr Byte upper_case(Byte byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<Byte>(byte - 0x20) : byte;
}

}  // namespace runtime
