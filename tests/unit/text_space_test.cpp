// The text space: temporaries and their limit, running out of room,
// compaction, and the left and equal rules of text values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "runtime/text.h"
#include "tests/named_cases.h"
#include "tests/unit/service_run.h"

namespace {

using named_cases::PrintTo;
using runtime::Literal;
using runtime::Temporary;
using runtime::TextRef;
using runtime::TextVariable;
using service_run::copy_of;
using service_run::redirected_machine;
using service_run::reported_message;
using service_run::run_services;
using service_run::same_bytes;
using service_run::text_of;

Temporary temporary_of(const std::string& bytes) {
  return copy_of(Literal(bytes.data(), static_cast<uint16_t>(bytes.size())));
}

// A text of `length` bytes, each one `fill`.
Temporary filled(uint16_t length, char fill) {
  Temporary text = Temporary::make(length);
  if (length > 0) std::memset(text.bytes(), fill, length);
  return text;
}

// Bytes that differ from position to position, so that a block moved to the
// wrong place or cut short shows.
std::string pattern(std::size_t length, char seed) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<char>(seed + i % 53);
  }
  return bytes;
}

bool ended_cleanly(const sim::Result& r) {
  return r.exit_code == 0 && r.stdout_bytes.empty();
}

// ---- Temporaries ----

TEST(TextSpaceTemporaries,
     TheTwentyFirstLiveTemporaryIsStringFormulaTooComplex) {
  int made = 0;
  int live_at_twenty = -1;
  const sim::Result r = run_services(redirected_machine(), [&] {
    std::deque<Temporary> held;
    for (int i = 0; i < 20; ++i) {
      held.push_back(copy_of("T"));
      ++made;
    }
    live_at_twenty = runtime::live_temporaries();
    held.push_back(copy_of("T"));
    ++made;
  });
  EXPECT_EQ(live_at_twenty, 20);
  EXPECT_EQ(made, 20);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(reported_message(r), "String formula too complex")
      << r.stdout_bytes;
}

TEST(TextSpaceTemporaries, ReleasedAndTakenOverTemporariesFreeTheirPlace) {
  std::string kept;
  const sim::Result r = run_services(redirected_machine(), [&] {
    std::deque<Temporary> held;
    for (int i = 0; i < 20; ++i) held.push_back(copy_of("T"));
    held.pop_front();
    held.push_back(copy_of("U"));  // the 20th again, not a 21st
    TextVariable variable;
    variable = static_cast<Temporary&&>(held.back());
    held.pop_back();
    held.push_back(copy_of("V"));
    kept = text_of(variable);
    held.clear();
    // Made and dropped one after another: never more than one alive.
    for (int i = 0; i < 500; ++i) {
      const Temporary dropped = copy_of("W");
    }
  });
  EXPECT_TRUE(ended_cleanly(r)) << r.stdout_bytes;
  EXPECT_EQ(kept, "U");
}

// Temporaries released out of the order they were made leave gaps among
// the live ones; each one made afterwards takes a free place and none that
// is still held, so every held text keeps its own bytes.
TEST(TextSpaceTemporaries, NewTemporariesTakeOnlyFreePlaces) {
  std::vector<std::string> read;
  int live = -1;
  const sim::Result r = run_services(redirected_machine(), [&] {
    std::optional<Temporary> held[8];
    for (int i = 0; i < 6; ++i) {
      held[i].emplace(temporary_of(pattern(3 + i, static_cast<char>('A' + i))));
    }
    held[1].reset();
    held[4].reset();
    held[1].emplace(temporary_of(pattern(9, 'a')));
    held[4].emplace(temporary_of(pattern(10, 'b')));
    held[6].emplace(temporary_of(pattern(11, 'c')));
    held[7].emplace(temporary_of(pattern(12, 'd')));
    live = runtime::live_temporaries();
    for (const std::optional<Temporary>& text : held) {
      read.push_back(text_of(*text));
    }
  });
  EXPECT_TRUE(ended_cleanly(r)) << r.stdout_bytes;
  EXPECT_EQ(live, 8);
  const std::string expected_texts[8] = {
      pattern(3, 'A'),  pattern(9, 'a'), pattern(5, 'C'),  pattern(6, 'D'),
      pattern(10, 'b'), pattern(8, 'F'), pattern(11, 'c'), pattern(12, 'd')};
  ASSERT_EQ(read.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(read[i], expected_texts[i]) << i;
}

TEST(TextSpaceTemporaries, EmptyResultsMakeNoTemporary) {
  int live = -1;
  const sim::Result r = run_services(redirected_machine(), [&] {
    TextVariable source;
    source = "ABC";
    std::deque<Temporary> held;
    for (int i = 0; i < 20; ++i) held.push_back(copy_of("T"));
    const Temporary none = Temporary::make(0);
    const Temporary copy_of_empty = copy_of("");
    const Temporary left_none = runtime::left(source, 0);
    live = runtime::live_temporaries();
  });
  EXPECT_TRUE(ended_cleanly(r)) << r.stdout_bytes;
  EXPECT_EQ(live, 20);
}

// ---- Room in the text space ----

TEST(TextSpaceRoom, TextsBeyondTheFixedSpaceAreOutOfStringSpace) {
  bool third_made = false;
  const sim::Result r = run_services(redirected_machine(), [&] {
    TextVariable big;
    TextVariable rest;
    TextVariable extra;
    big = filled(32766, 'A');
    rest = filled(3000, 'B');  // 35,766 bytes of text so far
    extra = filled(300, 'C');  // past 36,000 whatever the bookkeeping
    third_made = true;
  });
  EXPECT_FALSE(third_made);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(reported_message(r), "Out of string space") << r.stdout_bytes;
}

TEST(TextSpaceRoom, LongestTextsFit) {
  for (const uint16_t length : {uint16_t{32766}, uint16_t{32767}}) {
    std::string kept;
    const sim::Result r = run_services(redirected_machine(), [&] {
      TextVariable before;
      TextVariable longest;
      TextVariable after;
      before = "BEFORE";
      longest = temporary_of(pattern(length, 'a'));
      after = "AFTER";
      kept = text_of(longest);
      EXPECT_EQ(text_of(before), "BEFORE");
      EXPECT_EQ(text_of(after), "AFTER");
    });
    EXPECT_TRUE(ended_cleanly(r)) << length << ": " << r.stdout_bytes;
    EXPECT_TRUE(same_bytes(kept, pattern(length, 'a'))) << length;
  }
}

TEST(TextSpaceRoom, AssignmentReleasesThePreviousText) {
  const sim::Result r = run_services(redirected_machine(), [&] {
    TextVariable variable;
    // 400 texts of 1,000 bytes: far more than the space holds at once.
    for (int i = 0; i < 200; ++i) variable = filled(1000, 'x');
    static const std::string kLiteral(1000, 'y');
    for (int i = 0; i < 200; ++i) {
      variable = Literal(kLiteral.data(), 1000);
    }
    EXPECT_TRUE(same_bytes(text_of(variable), kLiteral));
  });
  EXPECT_TRUE(ended_cleanly(r)) << r.stdout_bytes;
}

// Compaction moves the surviving texts down over the released ones; every
// variable and temporary must still read its own bytes afterwards.
TEST(TextSpaceRoom, CompactionReclaimsReleasedTextsAndKeepsTheRest) {
  std::vector<std::string> read_back(8);
  std::string held_bytes;
  std::string through_ref;
  std::string made_after;
  const sim::Result r = run_services(redirected_machine(), [&] {
    TextVariable blocks[8];
    blocks[0] = temporary_of(pattern(4000, 'A'));
    Temporary held = temporary_of(pattern(1500, 'h'));
    for (int i = 1; i < 8; ++i) {
      blocks[i] = temporary_of(pattern(3500, static_cast<char>('A' + i)));
    }
    // About 30,000 bytes in use; release every other block.
    for (int i = 1; i < 8; i += 2) blocks[i] = "";
    const TextRef held_ref(held);
    // Needs more than the room left at the top: only compaction finds it.
    TextVariable big;
    big = filled(12000, 'Z');
    for (int i = 0; i < 8; ++i) read_back[i] = text_of(blocks[i]);
    held_bytes = text_of(held);
    through_ref = text_of(held_ref);
    made_after = text_of(big);
  });
  EXPECT_TRUE(ended_cleanly(r)) << r.stdout_bytes;
  EXPECT_TRUE(same_bytes(read_back[0], pattern(4000, 'A')));
  for (int i = 1; i < 8; ++i) {
    const std::string expected =
        i % 2 == 1 ? "" : pattern(3500, static_cast<char>('A' + i));
    EXPECT_TRUE(same_bytes(read_back[i], expected)) << "block " << i;
  }
  EXPECT_TRUE(same_bytes(held_bytes, pattern(1500, 'h')));
  EXPECT_TRUE(same_bytes(through_ref, pattern(1500, 'h')));
  EXPECT_TRUE(same_bytes(made_after, std::string(12000, 'Z')));
}

// A copy or a left part made while compaction moves its source reads the
// source where it went.
TEST(TextSpaceRoom, CopiesAndLeftPartsReadTheirSourceAfterCompaction) {
  std::string copy;
  std::string left_part;
  const sim::Result r = run_services(redirected_machine(), [&] {
    TextVariable first_hole;
    TextVariable copy_source;
    TextVariable second_hole;
    TextVariable left_source;
    TextVariable filler;
    first_hole = filled(6000, 'h');
    copy_source = temporary_of(pattern(8000, 'c'));
    second_hole = filled(6000, 'h');
    left_source = temporary_of(pattern(8000, 'l'));
    filler = filled(6000, 'f');
    first_hole = "";
    second_hole = "";
    // 8,000 more bytes do not fit at the top: making the copy compacts and
    // moves both sources down.
    TextVariable copied;
    copied = copy_of(copy_source);
    copy = text_of(copied);
    // A hole below the left part's source, and again no room at the top.
    copy_source = "";
    const Temporary left = runtime::left(left_source, 7999);
    left_part = text_of(left);
  });
  EXPECT_TRUE(ended_cleanly(r)) << r.stdout_bytes;
  EXPECT_TRUE(same_bytes(copy, pattern(8000, 'c')));
  EXPECT_TRUE(same_bytes(left_part, pattern(7999, 'l')));
}

// Writes `bytes` into the room at the top and makes them the text of
// `variable`, as the file reader does with an item.
void finish_into(TextVariable& variable, const std::string& bytes) {
  const runtime::TextRoom room = runtime::TextRoom::find();
  ASSERT_GE(room.length(), bytes.size());
  std::memcpy(room.bytes(), bytes.data(), bytes.size());
  runtime::TextRoom::finish(variable, static_cast<uint16_t>(bytes.size()));
}

// A room finished into a variable replaces the variable's text: also when
// that text is the newest block, right below the room, whose release must
// not hand back the bytes just written; the space stays sound for
// compaction and for texts made afterwards.
TEST(TextSpaceRoom, RoomFinishedIntoAVariableReplacesItsText) {
  std::string replaced_newest;
  std::string replaced_older;
  std::string emptied;
  std::string neighbour;
  std::string made_after;
  uint8_t live = 0xFF;
  const sim::Result r = run_services(redirected_machine(), [&] {
    TextVariable older;
    TextVariable newest;
    TextVariable other;
    TextVariable gone;
    finish_into(older, pattern(300, 'o'));
    other = temporary_of(pattern(200, 'n'));
    gone = temporary_of(pattern(100, 'g'));
    finish_into(newest, pattern(250, 'a'));
    // The newest block is the variable's own text.
    finish_into(newest, pattern(260, 'b'));
    finish_into(older, pattern(40, 'c'));
    finish_into(gone, "");
    // Enough new texts to force compaction over the released blocks.
    TextVariable filler;
    for (int i = 0; i < 40; ++i) filler = filled(3000, 'f');
    made_after = text_of(filler);
    replaced_newest = text_of(newest);
    replaced_older = text_of(older);
    emptied = text_of(gone);
    neighbour = text_of(other);
    live = runtime::live_temporaries();
  });
  EXPECT_TRUE(ended_cleanly(r)) << r.stdout_bytes;
  EXPECT_TRUE(same_bytes(replaced_newest, pattern(260, 'b')));
  EXPECT_TRUE(same_bytes(replaced_older, pattern(40, 'c')));
  EXPECT_TRUE(emptied.empty());
  EXPECT_TRUE(same_bytes(neighbour, pattern(200, 'n')));
  EXPECT_TRUE(same_bytes(made_after, std::string(3000, 'f')));
  EXPECT_EQ(live, 0);
}

// The empty text takes no room, so emptying a variable always works, even in
// a space filled to its last byte.
TEST(TextSpaceRoom, EmptyingAVariableWorksInAFullSpace) {
  constexpr uint16_t kBig = 32766;
  // The largest second text that fits beside a 32,766-byte one: with it the
  // space is full to the byte.
  auto fits_beside_big = [](uint16_t length) {
    return service_run::run_services(redirected_machine(),
                                     [length] {
                                       TextVariable big;
                                       TextVariable second;
                                       big = filled(kBig, 'b');
                                       second = filled(length, 's');
                                     })
        .stdout_bytes.empty();
  };
  uint16_t fits = 1;
  uint16_t does_not_fit = 3300;
  ASSERT_TRUE(fits_beside_big(fits));
  ASSERT_FALSE(fits_beside_big(does_not_fit));
  while (does_not_fit - fits > 1) {
    const uint16_t middle = static_cast<uint16_t>((fits + does_not_fit) / 2);
    (fits_beside_big(middle) ? fits : does_not_fit) = middle;
  }

  const sim::Result full = run_services(redirected_machine(), [&] {
    TextVariable big;
    TextVariable second;
    TextVariable one_more;
    big = filled(kBig, 'b');
    second = filled(fits, 's');
    one_more = "X";
  });
  EXPECT_EQ(reported_message(full), "Out of string space") << fits;

  std::string after;
  const sim::Result emptied = run_services(redirected_machine(), [&] {
    TextVariable big;
    TextVariable second;
    big = filled(kBig, 'b');
    second = filled(fits, 's');
    big = "";
    second = "";
    TextVariable reused;
    reused = filled(30000, 'n');
    after = text_of(reused);
  });
  EXPECT_TRUE(ended_cleanly(emptied)) << emptied.stdout_bytes;
  EXPECT_TRUE(same_bytes(after, std::string(30000, 'n')));
}

TEST(TextSpaceRoom, VariablesSideBySideAreForgottenAtOnce) {
  std::vector<std::string> after;
  const sim::Result r = run_services(redirected_machine(), [&] {
    TextVariable variables[4];
    variables[0] = "FIRST";
    variables[1] = "SECOND";
    variables[2] = "THIRD";
    variables[3] = "FOURTH";
    runtime::reset_each(&variables[1], 2);
    for (const TextVariable& variable : variables) {
      after.push_back(text_of(variable));
    }
    // A forgotten variable takes a new text as one that never had one.
    variables[2] = "AGAIN";
    after.push_back(text_of(variables[2]));
    after.push_back(text_of(variables[3]));
  });
  EXPECT_TRUE(ended_cleanly(r)) << r.stdout_bytes;
  EXPECT_EQ(after, (std::vector<std::string>{"FIRST", "", "", "FOURTH", "AGAIN",
                                             "FOURTH"}));
}

// ---- left ----

struct LeftCase {
  const char* name;
  const char* source;
  int16_t count;
  const char* expected;
};

class LeftPart : public testing::TestWithParam<LeftCase> {};

TEST_P(LeftPart, OfAVariable) {
  const LeftCase& c = GetParam();
  std::string of_variable;
  std::string variable_after;
  int live_after = -1;
  const sim::Result r = run_services(redirected_machine(), [&] {
    TextVariable source;
    source = temporary_of(c.source);
    {
      const Temporary left = runtime::left(source, c.count);
      of_variable = text_of(left);
    }
    variable_after = text_of(source);
    live_after = runtime::live_temporaries();  // the left part was released
    // Compared without being made, the left part is the same text: equal to
    // what left gives, and to nothing one byte longer, shorter or changed.
    const std::string expected = c.expected;
    const auto compares_equal = [&](const std::string& other) {
      return runtime::left_equal(
          source, c.count,
          Literal(other.data(), static_cast<uint16_t>(other.size())));
    };
    EXPECT_TRUE(compares_equal(expected));
    EXPECT_FALSE(compares_equal(expected + "P"));
    if (!expected.empty()) {
      EXPECT_FALSE(compares_equal(expected.substr(0, expected.size() - 1)));
      EXPECT_FALSE(compares_equal("x" + expected.substr(1)));
      EXPECT_FALSE(
          compares_equal(expected.substr(0, expected.size() - 1) + "x"));
    }
    EXPECT_EQ(runtime::live_temporaries(), 0);
  });
  EXPECT_TRUE(ended_cleanly(r)) << r.stdout_bytes;
  EXPECT_EQ(of_variable, c.expected);
  EXPECT_EQ(variable_after, c.source);
  EXPECT_EQ(live_after, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, LeftPart,
    testing::Values(LeftCase{"none", "/HELP", 0, ""},
                    LeftCase{"one_byte", "/HELP", 1, "/"},
                    LeftCase{"two_bytes", "/HELP", 2, "/H"},
                    LeftCase{"all_but_one", "/HELP", 4, "/HEL"},
                    LeftCase{"the_length", "/HELP", 5, "/HELP"},
                    LeftCase{"past_the_length", "/HELP", 6, "/HELP"},
                    LeftCase{"the_longest_count", "/HELP", 32767, "/HELP"},
                    LeftCase{"none_of_the_empty_text", "", 0, ""},
                    LeftCase{"two_of_the_empty_text", "", 2, ""},
                    LeftCase{"two_of_one_byte", "?", 2, "?"}),
    named_cases::by_name);

TEST(LeftPartErrors, NegativeCountIsIllegalFunctionCall) {
  for (const int16_t count : {int16_t{-1}, int16_t{-32768}}) {
    bool returned = false;
    const sim::Result r = run_services(redirected_machine(), [&] {
      TextVariable source;
      source = "/HELP";
      const Temporary left = runtime::left(source, count);
      returned = true;
    });
    EXPECT_FALSE(returned) << count;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(reported_message(r), "Illegal function call")
        << count << ": " << r.stdout_bytes;
  }
}

TEST(LeftPartErrors, NegativeCountComparedIsIllegalFunctionCall) {
  for (const int16_t count : {int16_t{-1}, int16_t{-32768}}) {
    bool returned = false;
    const sim::Result r = run_services(redirected_machine(), [&] {
      TextVariable source;
      source = "/HELP";
      static_cast<void>(runtime::left_equal(source, count, ""));
      returned = true;
    });
    EXPECT_FALSE(returned) << count;
    EXPECT_EQ(reported_message(r), "Illegal function call")
        << count << ": " << r.stdout_bytes;
  }
}

// Literals of the program's own texts: one without a byte below 20h is known
// to hold none when the program is compiled, so that printing it need not
// look; one with such a byte, or a literal made while the program runs, is
// looked at byte by byte.
TEST(LiteralKinds, PlainLiteralsAreKnownWhenCompiled) {
  EXPECT_TRUE(TextRef("Security Levels Match").known_plain());
  EXPECT_TRUE(TextRef("").known_plain());
  EXPECT_TRUE(TextRef("\x7F\xFF ~").known_plain());
  EXPECT_FALSE(TextRef("A\tB").known_plain());
  EXPECT_FALSE(TextRef("\x1F").known_plain());
  EXPECT_FALSE(TextRef("end\r").known_plain());
  static constexpr char kPlain[] = "PLAIN";
  EXPECT_FALSE(TextRef(Literal(kPlain, 5)).known_plain());
  const sim::Result r = run_services(redirected_machine(), [&] {
    TextVariable variable;
    variable = "PLAIN";
    EXPECT_FALSE(TextRef(variable).known_plain());
    EXPECT_EQ(text_of(variable), "PLAIN");
  });
  EXPECT_TRUE(ended_cleanly(r)) << r.stdout_bytes;
}

// ---- equal ----

struct CompareCase {
  const char* name;
  std::string a;
  std::string b;
  bool equal;
};

class TextComparison : public testing::TestWithParam<CompareCase> {};

TEST_P(TextComparison, EqualForEveryKindOfText) {
  const CompareCase& c = GetParam();
  const Literal literal_a(c.a.data(), static_cast<uint16_t>(c.a.size()));
  const Literal literal_b(c.b.data(), static_cast<uint16_t>(c.b.size()));
  const sim::Result r = run_services(redirected_machine(), [&] {
    TextVariable variable_a;
    variable_a = literal_a;
    const Temporary temporary_b = copy_of(literal_b);
    EXPECT_EQ(runtime::equal(literal_a, literal_b), c.equal);
    EXPECT_EQ(runtime::equal(variable_a, temporary_b), c.equal);
    EXPECT_EQ(runtime::equal(temporary_b, variable_a), c.equal);
  });
  EXPECT_TRUE(ended_cleanly(r)) << r.stdout_bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, TextComparison,
    testing::Values(
        CompareCase{"same_bytes", "100", "100", true},
        CompareCase{"a_trailing_blank", "100", "100 ", false},
        CompareCase{"a_leading_blank", " 100", "100", false},
        CompareCase{"both_empty", "", "", true},
        CompareCase{"empty_and_not", "", "A", false},
        CompareCase{"other_case", "sysop", "SYSOP", false},
        CompareCase{"other_digit", "100", "200", false},
        CompareCase{"shorter_number", "99", "100", false},
        CompareCase{"a_start_of_the_other", "AB", "ABC", false},
        CompareCase{"shorter_and_greater", "B", "ABC", false},
        CompareCase{"a_byte_from_80h", "\x84", "z", false},
        CompareCase{"last_byte_ffh_and_01h", "A\xFF", "A\x01", false},
        CompareCase{"after_a_nul_byte", std::string("A\0B", 3),
                    std::string("A\0C", 3), false},
        CompareCase{"a_nul_byte_more", std::string("A\0", 2), "A", false}),
    named_cases::by_name);

}  // namespace
