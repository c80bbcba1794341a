#include "runtime/text.h"

#include "runtime/error_numbers.h"
#include "runtime/error_report.h"
#include "runtime/service_call.h"

namespace runtime {
namespace {

// Every text that has bytes owns one block of the text space:
//   [owner: 2 bytes][capacity: 2 bytes][capacity bytes of text]
// The owner number leads back to the descriptor, so compaction can move the
// block and correct the descriptor. A released block keeps its capacity and
// gets the owner kFreeBlock until compaction reclaims it.
constexpr uint16_t kHeaderSize = 4;
constexpr uint16_t kFreeBlock = 0xFFFF;

// Owners 0 to 19 are the temporaries; the rest are handed to variables when
// they first receive a text and stay theirs for the run.
constexpr uint8_t kOwnerCount = 64;
// Which temporaries are in use is one 32-bit word of marks, a bit each; the
// mark kMaxTemporaries is never set, so the lowest free mark is always
// found (new_temporary_owner).
static_assert(kMaxTemporaries < 32);

// A text has a block exactly when it has bytes.
struct Descriptor {
  uint16_t offset;  // of the first text byte; meaningful when length > 0
  uint16_t length;
};

bool has_block(const Descriptor& d) { return d.length > 0; }

struct TextSpace {
  uint8_t bytes[kTextSpaceSize];
  uint16_t top;  // first byte not yet handed out
  // Variables keep their owners for the run, so they are handed out in
  // order: the next one is the first never handed out.
  uint8_t next_variable_owner;
  // Which temporaries' owners are in use, one bit each from bit 0; a
  // variable's owner is its own for the run.
  uint32_t temporaries_in_use;
  Descriptor owners[kOwnerCount];
};

uint32_t temporary_mark(uint8_t owner) { return uint32_t{1} << owner; }

// The DOS program does not clear it at start-up: reset_text_space() sets the
// bookkeeping, and the bytes of a block are written before they are read.
[[gnu::section(".noinit")]] constinit TextSpace space{};

// Words in a block's header are little-endian, as on every build's machine.
uint16_t read_word(uint16_t at) {
  uint16_t value;
  __builtin_memcpy(&value, space.bytes + at, 2);
  return value;
}

void write_word(uint16_t at, uint16_t value) {
  __builtin_memcpy(space.bytes + at, &value, 2);
}

uint16_t block_start(const Descriptor& d) { return d.offset - kHeaderSize; }
uint16_t capacity_of(const Descriptor& d) {
  return read_word(block_start(d) + 2);
}

// Moves every live block down over the released ones, keeping their order.
void compact() {
  uint16_t from = 0;
  uint16_t to = 0;
  while (from < space.top) {
    const uint16_t owner = read_word(from);
    const uint16_t size = kHeaderSize + read_word(from + 2);
    if (owner != kFreeBlock) {
      if (to != from) {
        for (uint16_t i = 0; i < size; ++i) {
          space.bytes[to + i] = space.bytes[from + i];
        }
      }
      space.owners[owner].offset = to + kHeaderSize;
      to += size;
    }
    from += size;
  }
  space.top = to;
}

bool fits(uint16_t size) {
  return static_cast<uint32_t>(space.top) + size <= kTextSpaceSize;
}

// Makes room for `size` more bytes at the top, compacting when needed.
void make_room(uint16_t size) {
  if (fits(size)) return;
  compact();
  if (!fits(size)) raise_run_time_error(error::kOutOfStringSpace);
}

void release_block(Descriptor& d) {
  if (!has_block(d)) return;
  const uint16_t start = block_start(d);
  if (start + kHeaderSize + capacity_of(d) == space.top) {
    space.top = start;  // the newest block: hand its bytes back at once
  } else {
    write_word(start, kFreeBlock);
  }
  d.length = 0;
}

// Raises "Out of string space" unless a block of `length` bytes (1 or
// more) can go at the top, compacting the space when that is needed.
void make_room_for(uint16_t length) {
  if (length > kMaxTextLength) raise_run_time_error(error::kOutOfStringSpace);
  make_room(static_cast<uint16_t>(kHeaderSize + length));
}

// Puts `owner`'s new block of `length` bytes at the top, where the room was
// made; the owner's previous block, if any, is released already. The one
// writer of a block's header.
//
// Taken into its three callers, since each item read into a slot places a
// block: a call each time was 244 instructions a run more for 80 bytes less
// (g++ 12.2). The header's words are stored through a pointer to it, as
// write_word's offset top + 2 would be wrapped to 16 bits first, and as two
// 16-bit stores: one 32-bit store of the four bytes was 59 instructions and
// 28 bytes more.
[[gnu::always_inline]] inline void place_block(uint8_t owner, uint16_t length) {
  const uint16_t top = space.top;
  uint8_t* const header = space.bytes + top;
  const uint16_t owner_word = owner;
  __builtin_memcpy(header, &owner_word, 2);
  __builtin_memcpy(header + 2, &length, 2);
  Descriptor& d = space.owners[owner];
  d.offset = top + kHeaderSize;
  d.length = length;
  space.top = top + kHeaderSize + length;
}

// Gives `owner` a new block of `length` bytes at the top, releasing its old
// one only afterwards (the old text may be the source of the new one). The
// empty text needs no block, so it never asks for room.
void allocate(uint8_t owner, uint16_t length) {
  if (length == 0) {
    release_block(space.owners[owner]);
    return;
  }
  make_room_for(length);
  release_block(space.owners[owner]);
  place_block(owner, length);
}

// The lowest owner not in use, found in the marks at once: no mark from
// kMaxTemporaries up is ever set, so one is always found, and it is
// kMaxTemporaries for the 21st temporary.
uint8_t new_temporary_owner() {
  const uint8_t owner =
      static_cast<uint8_t>(__builtin_ctz(~space.temporaries_in_use));
  if (owner == kMaxTemporaries) {
    raise_run_time_error(error::kStringFormulaTooComplex);
  }
  space.temporaries_in_use |= temporary_mark(owner);
  space.owners[owner] = Descriptor{0, 0};
  return owner;
}

// The next owner for a variable, its descriptor not yet set. Taken into
// TextRoom::finish, which every item read into a slot calls and which sets
// the descriptor itself.
[[gnu::always_inline]] inline uint8_t take_variable_owner() {
  const uint8_t owner = space.next_variable_owner;
  if (owner == kOwnerCount) raise_run_time_error(error::kOutOfStringSpace);
  space.next_variable_owner = owner + 1;
  return owner;
}

// The next owner for a variable, holding the empty text. A call: taken into
// its two callers, it saved 6 instructions a run for 28 bytes (g++ 12.2).
uint8_t new_variable_owner() {
  const uint8_t owner = take_variable_owner();
  space.owners[owner] = Descriptor{0, 0};
  return owner;
}

void free_owner(uint8_t owner) {
  release_block(space.owners[owner]);
  space.temporaries_in_use &= ~temporary_mark(owner);
}

void copy_bytes(uint8_t* to, const uint8_t* from, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) to[i] = from[i];
}

}  // namespace

// ---- TextRef ----

// A TextRef takes the owner byte over as it is. An empty variable and the
// shared empty text have the owner byte of a literal, so that they read as
// the literal of length 0 that a TextRef starts as (length_inline); every
// owner of the text space, 0 to kOwnerCount - 1, lies below the owner bytes
// of literals.
TextRef::TextRef(const TextVariable& variable) : owner_(variable.owner_) {
  static_assert(TextVariable::kNone == kNoOwner);
  static_assert(kOwnerCount <= kPlainLiteral && kPlainLiteral < kNoOwner);
}
TextRef::TextRef(const Temporary& temporary) : owner_(temporary.owner_) {
  static_assert(Temporary::kEmpty == kNoOwner);
}

[[gnu::always_inline]] inline const uint8_t* TextRef::bytes_inline() const {
  if (owner_ >= kPlainLiteral)
    return reinterpret_cast<const uint8_t*>(literal_);
  return space.bytes + space.owners[owner_].offset;
}

[[gnu::always_inline]] inline uint16_t TextRef::length_inline() const {
  // An empty variable or temporary reads as a literal of length 0.
  if (owner_ >= kPlainLiteral) return length_;
  return space.owners[owner_].length;
}

const uint8_t* TextRef::bytes() const { return bytes_inline(); }
uint16_t TextRef::length() const { return length_inline(); }

// ---- Temporary ----

void Temporary::release() { free_owner(owner_); }

Temporary Temporary::make(uint16_t length) {
  if (length == 0) return Temporary();
  const uint8_t owner = new_temporary_owner();
  Temporary result(owner);
  // A temporary's owner has no block when it is handed out.
  make_room_for(length);
  place_block(owner, length);
  return result;
}

uint8_t* Temporary::bytes() {
  return space.bytes + space.owners[owner_].offset;
}

uint16_t Temporary::length() const {
  return owner_ == kEmpty ? 0 : space.owners[owner_].length;
}

uint8_t Temporary::take() {
  const uint8_t owner = owner_;
  owner_ = kEmpty;
  return owner;
}

// ---- TextVariable ----

[[gnu::noinline]] TextVariable& TextVariable::operator=(Temporary&& temporary) {
  const ServiceCall call{__builtin_return_address(0)};
  if (owner_ == kNone) {
    if (temporary.length() == 0) return *this;
    owner_ = new_variable_owner();  // which has no block yet
  } else {
    release_block(space.owners[owner_]);
  }
  if (temporary.owner_ == Temporary::kEmpty) return *this;
  // Take the temporary's block over: the descriptor moves, the bytes stay.
  const uint8_t from = temporary.take();
  Descriptor& source = space.owners[from];
  Descriptor& target = space.owners[owner_];
  target.offset = source.offset;
  target.length = source.length;
  if (has_block(target)) write_word(block_start(target), owner_);
  source = Descriptor{0, 0};
  space.temporaries_in_use &= ~temporary_mark(from);
  return *this;
}

[[gnu::noinline]] TextVariable& TextVariable::operator=(Literal literal) {
  const ServiceCall call{__builtin_return_address(0)};
  if (owner_ == kNone) {
    if (literal.length == 0) return *this;
    owner_ = new_variable_owner();
  }
  allocate(owner_, literal.length);
  if (literal.length > 0) {
    __builtin_memcpy(space.bytes + space.owners[owner_].offset, literal.chars,
                     literal.length);
  }
  return *this;
}

void reset_each(TextVariable* first, uint16_t count) {
  // A variable is its owner byte alone, so that the owners of variables side
  // by side are bytes side by side: one fill forgets them all.
  static_assert(sizeof(TextVariable) == 1);
  __builtin_memset(&first->owner_, TextVariable::kNone, count);
}

uint16_t TextVariable::length() const {
  return owner_ == kNone ? 0 : space.owners[owner_].length;
}

// ---- Operations ----

namespace {

// Whether the first `length` bytes at `x` and `y` are the same.
bool same_start(const uint8_t* x, const uint8_t* y, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

// The length of left(source, count), raising for a negative count.
uint16_t left_length(uint16_t source_length, int16_t count) {
  if (count < 0) raise_run_time_error(error::kIllegalFunctionCall);
  return static_cast<uint16_t>(count) < source_length
             ? static_cast<uint16_t>(count)
             : source_length;
}

}  // namespace

bool equal(TextRef a, TextRef b) {
  const uint16_t length = a.length_inline();
  return length == b.length_inline() &&
         same_start(a.bytes_inline(), b.bytes_inline(), length);
}

[[gnu::noinline]] Temporary left(const TextVariable& text, int16_t count) {
  const ServiceCall call{__builtin_return_address(0)};
  const TextRef source(text);
  const uint16_t length = left_length(source.length(), count);
  Temporary result = Temporary::make(length);
  if (length > 0) copy_bytes(result.bytes(), source.bytes(), length);
  return result;
}

[[gnu::noinline]] bool left_equal(const TextVariable& text, int16_t count,
                                  TextRef other) {
  const ServiceCall call{__builtin_return_address(0)};
  const TextRef source(text);
  const uint16_t length = left_length(source.length_inline(), count);
  return length == other.length_inline() &&
         same_start(source.bytes_inline(), other.bytes_inline(), length);
}

// ---- TextRoom ----

TextRoom TextRoom::find() {
  if (!fits(kHeaderSize + kMaxTextLength)) compact();
  const uint16_t free = kTextSpaceSize - space.top;
  if (free <= kHeaderSize) return TextRoom(nullptr, 0);
  const uint16_t room = free - kHeaderSize;
  // The room is where allocate() puts the next block's bytes: right after
  // its header at the top.
  return TextRoom(space.bytes + space.top + kHeaderSize,
                  room < kMaxTextLength ? room : kMaxTextLength);
}

TextRoom TextRoom::find_for(uint16_t length) {
  if (!fits(kHeaderSize + length)) return TextRoom(nullptr, 0);
  return TextRoom(space.bytes + space.top + kHeaderSize, length);
}

void TextRoom::finish(TextVariable& target, uint16_t length) {
  uint8_t owner = target.owner_;
  if (owner != TextVariable::kNone) {
    if (length == 0) {
      release_block(space.owners[owner]);
      return;
    }
    // The previous block lies under the new one, so its bytes cannot be
    // handed back at once: it is marked free for compaction to reclaim.
    if (has_block(space.owners[owner])) {
      write_word(block_start(space.owners[owner]), kFreeBlock);
    }
  } else {
    // The empty text has no block, and needs no owner.
    if (length == 0) return;
    owner = take_variable_owner();
    target.owner_ = owner;
  }
  // Nothing was made since the room was found: the block goes at the top,
  // its header right before the bytes.
  place_block(owner, length);
}

void reset_text_space() {
  // Only the bookkeeping: the bytes are unreachable without it.
  space.top = 0;
  // An owner is set up when it is handed out; before that only whether a
  // temporary's owner is in use is looked at.
  space.next_variable_owner = kMaxTemporaries;
  space.temporaries_in_use = 0;
}

uint8_t live_temporaries() {
  uint8_t count = 0;
  for (uint8_t owner = 0; owner < kMaxTemporaries; ++owner) {
    if ((space.temporaries_in_use & temporary_mark(owner)) != 0) ++count;
  }
  return count;
}

}  // namespace runtime
