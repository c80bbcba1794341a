// Text values: byte strings of 0 to 32,767 bytes, all living in one fixed
// text space.
//
// - A `TextVariable` is a variable of the program; it holds its own copy of
//   the text assigned to it (a temporary is taken over, a literal copied).
// - A `Temporary` is a text that a service returns. Assigning it or comparing
//   it consumes it; at most 20 exist at one time.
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
// The longest text: its length is a signed 16-bit count.
constexpr uint16_t kMaxTextLength = 32767;
// The longest item read from a text file, one byte short of the longest
// text: a longer item is an illegal function call where the text space could
// have held it; where it could not, the item is "Out of string space" first.
constexpr uint16_t kMaxItemLength = 32766;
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
  // A literal of the program's own texts: whether it holds a byte below 20h
  // is known when the program is compiled, so printing it need not look.
  template <size_t N>
  consteval TextRef(const char (&text)[N])
      : literal_(text),
        length_(static_cast<uint16_t>(N - 1)),
        owner_(holds_control_byte(text, N - 1) ? kNoOwner : kPlainLiteral) {}
  constexpr TextRef(Literal literal)
      : literal_(literal.chars), length_(literal.length) {}
  TextRef(const TextVariable& variable);
  TextRef(const Temporary& temporary);

  const uint8_t* bytes() const;
  uint16_t length() const;
  // True for a literal known to hold no byte below 20h; false says nothing.
  bool known_plain() const { return owner_ == kPlainLiteral; }

 private:
  friend bool equal(TextRef a, TextRef b);
  friend bool left_equal(const TextVariable& text, int16_t count,
                         TextRef other);
  // bytes() and length() taken into the comparisons, which run on every
  // path of the program.
  const uint8_t* bytes_inline() const;
  uint16_t length_inline() const;

  static constexpr uint8_t kNoOwner = 0xFF;  // a literal
  static constexpr uint8_t kPlainLiteral = 0xFE;
  static constexpr bool holds_control_byte(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
      if (static_cast<uint8_t>(text[i]) < 0x20) return true;
    }
    return false;
  }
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
  // Most temporaries are taken over before they go, so whether one is
  // left to release is told where it goes, without a call.
  [[gnu::always_inline]] ~Temporary() {
    if (owner_ != kEmpty) release();
  }

  // Makes a new temporary of `length` bytes, their content unset. Raises
  // "String formula too complex" for the 21st temporary and "Out of string
  // space" when the space cannot hold it even after compaction.
  static Temporary make(uint16_t length);

  // The bytes, for filling a temporary just made. Valid until the next text
  // is made.
  uint8_t* bytes();
  uint16_t length() const;

 private:
  friend class TextRef;
  friend class TextVariable;
  static constexpr uint8_t kEmpty = 0xFF;
  explicit Temporary(uint8_t owner) : owner_(owner) {}
  uint8_t take();
  void release();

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
  friend void reset_each(TextVariable* first, uint16_t count);
  friend class TextRoom;
  static constexpr uint8_t kNone = 0xFF;
  uint8_t owner_ = kNone;
};

// reset() for each of `count` variables from `first`, at once.
void reset_each(TextVariable* first, uint16_t count);

// Byte-for-byte equality: same length and same bytes.
bool equal(TextRef a, TextRef b);

// The first `count` bytes as a new temporary: count 0 gives the empty text,
// count at or past the length the whole text. A negative count raises
// "Illegal function call".
Temporary left(const TextVariable& text, int16_t count);

// equal(left(text, count), other) without making the left part: the same
// answer, and a negative count raises "Illegal function call" as there, but
// none of the making's own failures ("String formula too complex", "Out of
// string space") can strike. For where the left part is only compared and
// its making could not fail.
bool left_equal(const TextVariable& text, int16_t count, TextRef other);

// Room in the text space for a text written in place before its length is
// known (an item read from a file), so that its bytes are never copied.
class TextRoom {
 public:
  // The room there is now: compacts the space when that is needed to tell.
  static TextRoom find();
  // Room for `length` bytes (at most kMaxTextLength) when the space holds
  // them as it stands; otherwise none, bytes() null (find() tells then).
  static TextRoom find_for(uint16_t length);

  // Where the bytes go: length() of them may be written. Valid until
  // anything else is made.
  uint8_t* bytes() const { return bytes_; }
  // The longest text that could be made now, up to kMaxTextLength (a longer
  // one would be "Out of string space").
  uint16_t length() const { return length_; }

  // Makes the first `length` bytes written (at most length()) the text of
  // `target`, as if a temporary holding them were assigned to it: the
  // variable's own block is made where the bytes lie, and its previous text
  // is released. Nothing may have been made since the room was found; no
  // room object is needed, as the room found last lies at the top of the
  // text space.
  static void finish(TextVariable& target, uint16_t length);

 private:
  TextRoom(uint8_t* bytes, uint16_t length) : bytes_(bytes), length_(length) {}
  uint8_t* bytes_;
  uint16_t length_;
};

// Starts the run with an empty text space. Variables must be reset by their
// owners at the same time.
void reset_text_space();

// How many temporaries exist now (for the tests).
uint8_t live_temporaries();

}  // namespace runtime
