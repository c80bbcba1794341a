// File names as open_input takes them. Every rule that depends on the name
// alone is constexpr: the names DOS cannot take, the devices this program
// lacks, the drive letter, and the "." and ".." components of the name. A
// name fixed in the program goes through them when the program is
// compiled: a bad one stops the build, and none of this runs. What depends
// on the machine (the current drive and directory, the length of the full
// path) is left to the run (file_path.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "runtime/error_numbers.h"
#include "runtime/upper_case.h"

namespace runtime {

// A name in the form the full path is built from.
struct FileName {
  const char* rest;  // the name after its drive: upper-case components
                     // joined by backslashes, "." and ".." resolved
  uint16_t length;   // of rest
  uint8_t drive;     // 1 for A:, 0 for the current drive
  bool from_root;    // begins with a backslash or slash: no directory before
  uint16_t parent_steps;  // ".." components that climb out of the name into
                          // the current directory
};

// The form of a name with room for a rest of N - 1 bytes, and the run-time
// error that open_input raises for the name (0 when it takes it).
template <size_t N>
struct FileNameForm {
  char rest[N]{};
  uint16_t length = 0;
  uint8_t drive = 0;
  bool from_root = false;
  uint16_t parent_steps = 0;
  uint16_t refusal = 0;

  constexpr operator FileName() const {
    return FileName{rest, length, drive, from_root, parent_steps};
  }
};

namespace file_name_rules {

// Devices a name may start with ("KYBD:"), none of which this program has.
constexpr char kUnavailableDevices[][5] = {
    "KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE",
};

// Bytes that DOS does not accept in a file name, besides control bytes.
constexpr char kForbidden[] = "*?\"+,:;<=>[]|";

constexpr bool is_letter(char c) {
  return upper_case(c) >= 'A' && upper_case(c) <= 'Z';
}

constexpr bool is_separator(char c) { return c == '\\' || c == '/'; }

constexpr bool forbidden(char c) {
  if (static_cast<uint8_t>(c) < 0x20) return true;
  for (const char f : kForbidden) {
    if (f != '\0' && c == f) return true;
  }
  return false;
}

constexpr bool names_unavailable_device(const char* name, size_t length) {
  if (length < 5 || name[4] != ':') return false;
  for (const auto& device : kUnavailableDevices) {
    bool same = true;
    for (size_t i = 0; i < 4; ++i) {
      if (upper_case(name[i]) != device[i]) same = false;
    }
    if (same) return true;
  }
  return false;
}

}  // namespace file_name_rules

// The form of the `length` bytes of `name`; `length` must be below N.
template <size_t N>
constexpr FileNameForm<N> file_name_form(const char* name, size_t length) {
  using namespace file_name_rules;
  FileNameForm<N> form;
  if (length == 0) {
    form.refusal = error::kBadFileNameOrNumber;
    return form;
  }
  if (names_unavailable_device(name, length)) {
    form.refusal = error::kDeviceUnavailable;
    return form;
  }
  size_t at = 0;
  if (length >= 2 && name[1] == ':' && is_letter(name[0])) {
    form.drive = static_cast<uint8_t>(upper_case(name[0]) - 'A' + 1);
    at = 2;
  }
  for (size_t i = at; i < length; ++i) {
    if (forbidden(name[i])) {
      form.refusal = error::kBadFileName;
      return form;
    }
  }
  form.from_root = at < length && is_separator(name[at]);
  while (at < length) {
    while (at < length && is_separator(name[at])) ++at;
    const size_t begin = at;
    while (at < length && !is_separator(name[at])) ++at;
    const size_t size = at - begin;
    if (size == 0 || (size == 1 && name[begin] == '.')) continue;
    if (size == 2 && name[begin] == '.' && name[begin + 1] == '.') {
      if (form.length > 0) {
        while (form.length > 0 && form.rest[form.length - 1] != '\\') {
          --form.length;
        }
        if (form.length > 0) --form.length;  // the backslash before it
      } else if (!form.from_root) {
        ++form.parent_steps;
      }
      continue;
    }
    if (form.length > 0) form.rest[form.length++] = '\\';
    for (size_t i = begin; i < at; ++i) {
      form.rest[form.length++] = upper_case(name[i]);
    }
  }
  return form;
}

// Not defined, and not constexpr: a name whose check reaches it stops the
// build.
void file_name_refused_by_open_input();

// The form of a file name fixed in the program, decided when the program is
// compiled. A name that open_input would refuse stops the build.
template <size_t N>
consteval FileNameForm<N> checked_file_name(const char (&name)[N]) {
  const FileNameForm<N> form = file_name_form<N>(name, N - 1);
  if (form.refusal != 0) file_name_refused_by_open_input();
  return form;
}

}  // namespace runtime
