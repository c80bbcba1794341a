// What each byte of a text file does to the items read from it: the one
// statement of the reader's rules of bytes. Every way of reading draws from
// here: the general reader (read_one_item and gather_run, text_file.cpp),
// the common item (read_common_item), and the passing of items that are not
// kept (item_scan.h byte by byte, item_scan_wide.h 16 and 32 bytes at a
// time). A fast way either only skips bytes that these rules pass over and
// leaves every answer to the general reader, or decides by the rules named
// here; a rule changed here reaches every way, or stops a static_assert
// beside the way that needs more than the change.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace runtime::item_bytes {

// The tests below are taken into every caller, where each comes down to a
// compare or two: the DOS program, optimised for size, would call them.

constexpr uint8_t kNul = 0x00;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kSpace = ' ';
constexpr uint8_t kQuote = '"';
constexpr uint8_t kComma = ',';

// What a byte does inside an item.
enum class Role : uint8_t {
  kGathered,  // a byte of the item
  kDropped,   // not gathered; ends nothing
  kEndsFile,  // the end of the file: neither it nor a byte after it is read
  kEndsItem,  // ends the item: taken, not gathered
  // Ends the item as kEndsItem does, and takes kTakenWithLineEnd with it
  // when that comes right after it.
  kEndsLine,
  // Dropped, and so are the bytes of this role right after it and a
  // kEndsLine byte right after those: ends nothing.
  kJoinsLines,
  // Ends a quoted item's bytes. Then blanks are passed over, and a byte that
  // ends a plain item is taken as its end (ends_item); any other byte begins
  // the next item.
  kClosesQuote,
};

// A byte's role in one kind of item; a byte that is not in the kind's table
// is gathered.
struct ByteRole {
  uint8_t byte;
  Role role;
};

// In a plain item: one whose first byte, after the bytes passed over before
// it, does not open a quote.
constexpr ByteRole kPlainItem[] = {
    {kComma, Role::kEndsItem},      {kCarriageReturn, Role::kEndsLine},
    {kLineFeed, Role::kJoinsLines}, {kNul, Role::kDropped},
    {kCtrlZ, Role::kEndsFile},
};

// In a quoted item, after its opening quote: commas and line ends are
// gathered like any other byte.
constexpr ByteRole kQuotedItem[] = {
    {kQuote, Role::kClosesQuote},
    {kNul, Role::kDropped},
    {kCtrlZ, Role::kEndsFile},
};

// The byte asked about by has_role and the tests below: a byte of the file,
// or the -1 that says the end of the file is met (peek_byte, text_file.cpp).
// Only its low byte is kept, so that the DOS program tests it with a byte's
// compare (a word's cost MOLTVANE.COM 12 bytes, g++ 12.2): the -1 is kept as
// kEndAsByte, which no table lists (the static_assert below), so it has no
// role and is none of the bytes these tests look for.
struct ByteOrEnd {
  constexpr ByteOrEnd(int16_t byte) : low(static_cast<uint8_t>(byte)) {}
  uint8_t low;
};
constexpr uint8_t kEndAsByte = 0xFF;
static_assert(ByteOrEnd(-1).low == kEndAsByte);

// Whether `byte` has `role` in the kind of item of `table`. With the role
// known where it is called, the loop comes down to a compare for each byte
// of that role.
template <size_t kCount>
[[gnu::always_inline]] constexpr bool has_role(const ByteRole (&table)[kCount],
                                               ByteOrEnd byte, Role role) {
#pragma GCC unroll 8
  for (const ByteRole& entry : table) {
    if (entry.role == role && entry.byte == byte.low) return true;
  }
  return false;
}

template <size_t kCount>
constexpr bool lists(const ByteRole (&table)[kCount], uint8_t byte) {
  for (const ByteRole& entry : table) {
    if (entry.byte == byte) return true;
  }
  return false;
}
static_assert(!lists(kPlainItem, kEndAsByte) && !lists(kQuotedItem, kEndAsByte),
              "the end of the file would take the role of byte 0xFF: let "
              "has_role compare the whole int16_t");

template <size_t kCount>
constexpr Role role_in(const ByteRole (&table)[kCount], uint8_t byte) {
  for (const ByteRole& entry : table) {
    if (entry.byte == byte) return entry.role;
  }
  return Role::kGathered;
}

constexpr Role in_plain_item(uint8_t byte) { return role_in(kPlainItem, byte); }
constexpr Role in_quoted_item(uint8_t byte) {
  return role_in(kQuotedItem, byte);
}

// The byte that a kEndsLine byte takes with it: the line feed of CR LF.
constexpr uint8_t kTakenWithLineEnd = kLineFeed;

[[gnu::always_inline]] constexpr bool ends_line(ByteOrEnd byte) {
  return has_role(kPlainItem, byte, Role::kEndsLine);
}

// Whether a byte ends a plain item, or a quoted one after its closing quote.
[[gnu::always_inline]] constexpr bool ends_item(ByteOrEnd byte) {
  return has_role(kPlainItem, byte, Role::kEndsItem) || ends_line(byte);
}

// The end of the file is the same byte in both kinds of item.
[[gnu::always_inline]] constexpr bool ends_file(ByteOrEnd byte) {
  return has_role(kPlainItem, byte, Role::kEndsFile);
}

// Passed over before an item's first byte and after a closing quote.
[[gnu::always_inline]] constexpr bool passed_over(int16_t byte) {
  return byte == kSpace;
}

// An item whose first byte opens a quote is a quoted item; so is the value
// of a plain item whose bytes, less leading blanks, begin with one.
[[gnu::always_inline]] constexpr bool opens_quote(int16_t byte) {
  return byte == kQuote;
}

// A plain item's value is its bytes less its leading and trailing blanks
// (when what is left opens a quote, the bytes after it up to the one that
// closes it, as in a quoted item).
[[gnu::always_inline]] constexpr bool leading_blank(uint8_t byte) {
  return byte == kSpace || byte == kTab;
}
[[gnu::always_inline]] constexpr bool trailing_blank(uint8_t byte) {
  return byte == kSpace;
}

// What a byte does to the passing of the plain items that are not kept
// (item_scan.h): an item whose bytes are all passed, up to the byte it ends
// at, needs no rule but its end, and is passed whole when it has no more
// bytes than an item may.
enum class Passing : uint8_t {
  kPassed,  // a byte of an item that is passed
  kEnds,    // an item ends at it (with the byte a line end takes with it)
  kStops,   // the passing stops, and the item is left to the general reader
};

[[gnu::always_inline]] constexpr Passing in_passing(uint8_t byte) {
  // A double quote may open a quoted item, or a plain item's value: the item
  // is read by every rule.
  if (opens_quote(byte)) return Passing::kStops;
  if (ends_item(byte)) return Passing::kEnds;
  // A dropped byte makes the item counted longer than it is, no worse.
  if (in_plain_item(byte) == Role::kGathered ||
      has_role(kPlainItem, byte, Role::kDropped)) {
    return Passing::kPassed;
  }
  return Passing::kStops;
}

// The bytes that end a run of an item's bytes gathered at once: every byte
// that is not gathered as it stands (Role::kGathered) in a plain or in a
// quoted item. One of them is from 20h up, the others below.
struct RunEnd {
  uint8_t other;         // the one end byte from 20h up
  uint32_t below_space;  // the end bytes below 20h, one bit each

  constexpr bool ends_at(uint8_t byte) const {
    return byte == other || (byte < 0x20 && (below_space >> byte) & 1);
  }
};

namespace detail {
// Not constexpr: a run end that cannot be one stops the compile here.
inline void run_ends_at_one_byte_from_20h_up() {}

constexpr RunEnd run_end_of(Role (*role_of)(uint8_t)) {
  RunEnd end{0, 0};
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (role_of(static_cast<uint8_t>(byte)) == Role::kGathered) continue;
    if (byte < 0x20) {
      end.below_space |= uint32_t{1} << byte;
    } else {
      if (end.other != 0) run_ends_at_one_byte_from_20h_up();
      end.other = static_cast<uint8_t>(byte);
    }
  }
  if (end.other == 0) run_ends_at_one_byte_from_20h_up();
  return end;
}
}  // namespace detail

constexpr RunEnd kPlainRunEnd = detail::run_end_of(in_plain_item);
constexpr RunEnd kQuotedRunEnd = detail::run_end_of(in_quoted_item);

// Whether `test` holds for every byte: for the static_asserts that tie a
// fast way's own tests to these rules.
constexpr bool every_byte(bool (*test)(uint8_t)) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (!test(static_cast<uint8_t>(byte))) return false;
  }
  return true;
}

static_assert(every_byte([](uint8_t byte) {
                return ends_file(byte) ==
                       (in_quoted_item(byte) == Role::kEndsFile);
              }),
              "one end of the file for both kinds of item");

}  // namespace runtime::item_bytes
