// Text values: byte strings of 0 to 32,767 bytes, all living in one fixed
// text space.
//
// - A `TextVariable` is a variable of the program; it holds its own copy of
//   the text assigned to it (a temporary is taken over, a literal copied).
// - A `Temporary` is a text that a service returns. Assigning it, comparing
//   it or taking its left part consumes it; at most 20 exist at one time.
// - A `TextRef` names any text (literal, variable or temporary) for reading.
//   It finds the bytes when they are read, so it stays right when the text
//   space is compacted in between.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace runtime {

// One size on every build, so that "Out of string space" strikes at the same
// point everywhere; it fits one item of 32,766 bytes and the DOS program's
// 64 KB segment.
constexpr uint16_t kTextSpaceSize = 36000;
constexpr uint16_t kMaxTextLength = 32767;
constexpr uint8_t kMaxTemporaries = 20;

// A text whose bytes lie outside the text space: a string literal.
struct Literal {
  const char* chars;
  uint16_t length;

  template <size_t N>
  constexpr Literal(const char (&text)[N])
      : chars(text), length(static_cast<uint16_t>(N - 1)) {}
  constexpr Literal(const char* text, uint16_t size)
      : chars(text), length(size) {}
};

class Temporary;
class TextVariable;

// Reads any text without owning it.
class TextRef {
 public:
  template <size_t N>
  constexpr TextRef(const char (&text)[N]) : TextRef(Literal(text)) {}
  constexpr TextRef(Literal literal)
      : literal_(literal.chars), length_(literal.length) {}
  TextRef(const TextVariable& variable);
  TextRef(const Temporary& temporary);

  const uint8_t* bytes() const;
  uint16_t length() const;

 private:
  static constexpr uint8_t kNoOwner = 0xFF;
  const char* literal_ = nullptr;
  uint16_t length_ = 0;  // of a literal
  uint8_t owner_ = kNoOwner;
};

// A text returned by a service. Released when it goes out of scope unless
// something took it over first.
class [[nodiscard]] Temporary {
 public:
  // The shared empty text: nothing is made for it.
  constexpr Temporary() = default;
  Temporary(Temporary&& other) : owner_(other.owner_) { other.owner_ = kEmpty; }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  Temporary& operator=(Temporary&&) = delete;
  ~Temporary();

  // Makes a new temporary of `length` bytes: their content unset, or the
  // bytes written in the room that text_room() gave. Raises "String formula too
  // complex" for the 21st temporary and "Out of string space" when the space
  // cannot hold it even after compaction.
  static Temporary make(uint16_t length);

  // The bytes, for filling a temporary just made. Valid until the next text
  // is made.
  uint8_t* bytes();
  uint16_t length() const;

  // Drops all bytes from `length` on.
  void truncate(uint16_t length);

 private:
  friend class TextRef;
  friend class TextVariable;
  static constexpr uint8_t kEmpty = 0xFF;
  explicit Temporary(uint8_t owner) : owner_(owner) {}
  uint8_t take();

  uint8_t owner_ = kEmpty;
};

// A variable of the program, empty at the start of the run.
class TextVariable {
 public:
  constexpr TextVariable() = default;
  TextVariable(const TextVariable&) = delete;
  TextVariable& operator=(const TextVariable&) = delete;

  // The variable's previous text is released in both cases.
  TextVariable& operator=(Temporary&& temporary);
  TextVariable& operator=(Literal literal);

  uint16_t length() const;

  // Forgets the text without releasing it: only for the start of a run,
  // together with reset_text_space().
  void reset() { owner_ = kNone; }

 private:
  friend class TextRef;
  static constexpr uint8_t kNone = 0xFF;
  uint8_t owner_ = kNone;
};

// Byte-for-byte equality: same length and same bytes.
bool equal(TextRef a, TextRef b);

// The first `count` bytes as a new temporary: count 0 gives the empty text,
// count at or past the length the whole text. A negative count raises
// "Illegal function call".
Temporary left(const TextVariable& text, int16_t count);
Temporary left(Temporary&& text, int16_t count);

// Room for a text written in place before its length is known (an item read
// from a file): the longest text that could be made now, up to
// kMaxTextLength (a longer one would be "Out of string space"), and where
// its bytes go. Until anything else is made, Temporary::make of at most that
// length makes the text of the bytes written there. Compacts the space when
// that is needed to tell.
struct TextRoom {
  uint8_t* bytes;
  uint16_t length;
};
TextRoom text_room();

// Starts the run with an empty text space. Variables must be reset by their
// owners at the same time.
void reset_text_space();

// How many temporaries exist now (for the tests).
uint8_t live_temporaries();

}  // namespace runtime
