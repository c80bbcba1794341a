#include "runtime/text_file.h"

#include "platform/pc.h"
#include "runtime/dos_failures.h"
#include "runtime/error_numbers.h"
#include "runtime/error_report.h"
#include "runtime/file_path.h"
#include "runtime/item_bytes.h"
#include "runtime/item_scan.h"
#include "runtime/reader_config.h"
#include "runtime/reader_paths.h"
#include "runtime/service_call.h"
#if MOLTVANE_WIDE_READER
#include "runtime/item_scan_wide.h"
#endif

namespace runtime {
namespace {

// The level check opens one file at a time. Four slots leave a program of
// these services room for a few more, while the table stays small in the
// DOS program's one segment (about 2 KB there); a fifth open finds no room
// and is "Out of memory", as when no memory is left for a file's buffer.
constexpr uint8_t kOpenFileLimit = 4;

using item_bytes::ends_file;
using item_bytes::ends_item;
using item_bytes::ends_line;
using item_bytes::in_plain_item;
using item_bytes::in_quoted_item;
using item_bytes::kCarriageReturn;
using item_bytes::kComma;
using item_bytes::kCtrlZ;
using item_bytes::kNul;
using item_bytes::kPlainRunEnd;
using item_bytes::kQuotedRunEnd;
using item_bytes::kSpace;
using item_bytes::kTakenWithLineEnd;
using item_bytes::Role;
using item_bytes::RunEnd;
using reader_config::kBufferSize;
using reader_config::kPassPlainItems;

#if MOLTVANE_WIDE_READER
// Runs are found 64 bytes at a time, and items that are not kept passed many
// at once (item_scan_wide.h).
class RunScan : public item_scan::WideScan {
 public:
  static const uint8_t* nul_run_end(const uint8_t* at, const uint8_t* end) {
    return item_scan::nul_run_end_wide(at, end);
  }
};
constexpr size_t kBufferAlignment = item_scan::kWindow;
constexpr size_t kBufferSlack = item_scan::kWindow;
uint16_t read_size() {
  const uint16_t block = pc::file_read_block();
  return block < kBufferSize ? block : kBufferSize;
}
const uint8_t* plain_items_end(const uint8_t* at, const uint8_t* end,
                               uint16_t limit) {
  return item_scan::PlainItemsScan::items_end(at, end, limit);
}
#else
// Runs are found byte by byte.
struct RunScan {
  static void forget() {}
  static const uint8_t* run_end(const uint8_t* at, RunEnd end) {
    return item_scan::run_end_bytewise(at, end);
  }
  static const uint8_t* nul_run_end(const uint8_t* at, const uint8_t* end) {
    return item_scan::nul_run_end_bytewise(at, end);
  }
};
constexpr size_t kBufferAlignment = 1;
// The NUL, and the byte after it that the end of a common item is read with
// (read_common_item).
constexpr size_t kBufferSlack = 2;
constexpr uint16_t read_size() { return kBufferSize; }
// Passes none (kPassPlainItems is false): not called.
const uint8_t* plain_items_end(const uint8_t* at, const uint8_t*, uint16_t) {
  return at;
}
#endif

// A file number no open file has: a slot that holds it is free.
constexpr int16_t kNotOpen = 0;

struct InputFile {
  int16_t number;  // kNotOpen when the slot is free
  bool more_data;  // cleared for good when the end is met
  uint16_t handle;
  const uint8_t* next;  // the next unread byte
  const uint8_t* end;   // the end of the bytes read into the buffer
  [[no_unique_address]] RunScan scan;
  // Room for a NUL after the bytes read, which ends every run of bytes (see
  // item_scan.h) without a test of where the bytes end, and for what the
  // scans look at past it (item_scan_wide.h, read_common_item).
  alignas(kBufferAlignment) uint8_t buffer[kBufferSize + kBufferSlack];
};
static_assert(kBufferSlack >= 2, "the NUL and the byte after it");

// Not cleared by the DOS program's start-up (the buffers are most of its
// memory to clear): reset_files() marks every file closed, and a file's
// other fields are set when it is opened.
[[gnu::section(".noinit")]] constinit InputFile files[kOpenFileLimit]{};

// These two are taken into at_end and read_item, which every item calls.
[[gnu::always_inline]] inline InputFile* find_open(int16_t number) {
  if (number == kNotOpen) return nullptr;
  for (InputFile& file : files) {
    if (file.number == number) return &file;
  }
  return nullptr;
}

[[gnu::always_inline]] inline InputFile& open_file_or_raise(int16_t number) {
  InputFile* file = find_open(number);
  if (file == nullptr) raise_run_time_error(error::kBadFileNameOrNumber);
  return *file;
}

// Refills the buffer by one read once every byte of it has been taken.
// False when the end of the file is met.
bool refill(InputFile& file) {
  if (!file.more_data) return false;
  uint16_t got = 0;
  const pc::DosStatus status =
      pc::read(file.handle, file.buffer, read_size(), got);
  if (!status.ok()) raise_read_failure(status);
  file.buffer[got] = 0;
  file.scan.forget();
  file.next = file.buffer;
  file.end = file.buffer + got;
  file.more_data = got > 0;
  return file.more_data;
}

// The next byte without taking it, or -1 when the end is met.
int16_t peek_byte(InputFile& file) {
  if (file.next == file.end && !refill(file)) return -1;
  const uint8_t byte = *file.next;
  if (!ends_file(byte)) return byte;
  file.more_data = false;  // bytes after the end of the file are never read
  return -1;
}

// Takes the next byte when it is `byte`.
bool take_if(InputFile& file, uint8_t byte) {
  if (peek_byte(file) != byte) return false;
  ++file.next;
  return true;
}

// Takes the next byte when it has `role` in a plain item. Taken into its
// callers, where the role is known and the test is one compare.
[[gnu::always_inline]] inline bool take_if_plain(InputFile& file, Role role) {
  const int16_t byte = peek_byte(file);
  if (!item_bytes::has_role(item_bytes::kPlainItem, byte, role)) return false;
  ++file.next;
  return true;
}

// Passes over the bytes passed over before an item; the byte after them, not
// taken, or -1 at the end.
int16_t skip_passed_over(InputFile& file) {
  int16_t byte;
  while (item_bytes::passed_over(byte = peek_byte(file))) ++file.next;
  return byte;
}

// Collects an item's bytes in place in the text space, where the item's
// text is then made without a copy; or for items that are not kept only
// counts them. Both meet the same limit: up to the item length limit the
// room in the text space, and a byte past it is "Out of string space"; past
// the item length limit it is an illegal function call. Nothing is made while
// an item is read, so the room found at its start holds for all of it.
class ItemGatherer {
 public:
  explicit ItemGatherer(bool keep) : room_(TextRoom::find()) {
    bytes_ = keep ? room_.bytes() : nullptr;
    if (room_.length() < kMaxItemLength) {
      limit_ = room_.length();
      error_ = error::kOutOfStringSpace;
    }
  }

  void gather(const uint8_t* bytes, uint16_t count) {
    if (count > limit_ - length_) raise_run_time_error(error_);
    if (bytes_ != nullptr) __builtin_memcpy(bytes_ + length_, bytes, count);
    length_ += count;
  }

  // For items that are not kept: the next one is counted afresh.
  void next_item() { length_ = 0; }

  // The most bytes an item may have before it fails.
  uint16_t limit() const { return limit_; }

  // Quoted items keep their bytes as they stand: the length of the value.
  uint16_t quoted() const { return length_; }

  // Plain items lose leading spaces and tabs and trailing spaces; when what
  // is left begins with a double quote, the value is what follows it up to
  // the next one. The value's bytes are moved to the room's start; its
  // length is returned.
  uint16_t plain() {
    uint8_t* const bytes = bytes_;
    uint16_t begin = 0;
    while (begin < length_ && item_bytes::leading_blank(bytes[begin])) {
      ++begin;
    }
    uint16_t end = length_;
    if (begin < length_ && item_bytes::opens_quote(bytes[begin])) {
      ++begin;
      end = begin;
      while (end < length_ &&
             !item_bytes::has_role(item_bytes::kQuotedItem, bytes[end],
                                   Role::kClosesQuote)) {
        ++end;
      }
    } else {
      while (end > begin && item_bytes::trailing_blank(bytes[end - 1])) --end;
    }
    if (begin != 0) {
      for (uint16_t i = begin; i < end; ++i) bytes[i - begin] = bytes[i];
    }
    return end - begin;
  }

 private:
  TextRoom room_;
  uint8_t* bytes_;  // where the bytes go, for an item that is kept
  uint16_t limit_ = kMaxItemLength;
  uint16_t error_ = error::kIllegalFunctionCall;
  uint16_t length_ = 0;  // bytes gathered so far
};

// Gathers bytes up to the first one that ends the run, across refills of
// the buffer. Returns that byte, taken, or -1 when the end is met first.
int16_t gather_run(InputFile& file, ItemGatherer& item, RunEnd end) {
  for (;;) {
    const uint8_t* const at = file.scan.run_end(file.next, end);
    item.gather(file.next, static_cast<uint16_t>(at - file.next));
    file.next = at;
    if (at != file.end && !ends_file(*at)) {
      ++file.next;
      return *at;
    }
    // The end of the bytes read, or of the file.
    if (peek_byte(file) < 0) return -1;
  }
}

// Whether the byte that ended a run has `role` in the item being read. A run
// ends only at a byte that has a role in its kind of item, and a byte with a
// role in both kinds has the same one in both, so the kind need not be
// asked.
[[gnu::always_inline]] inline bool run_ended_by(int16_t byte, Role role) {
  return item_bytes::has_role(item_bytes::kPlainItem, byte, role) ||
         item_bytes::has_role(item_bytes::kQuotedItem, byte, role);
}
static_assert(item_bytes::every_byte([](uint8_t byte) {
  return in_plain_item(byte) == Role::kGathered ||
         in_quoted_item(byte) == Role::kGathered ||
         in_plain_item(byte) == in_quoted_item(byte);
}));

// Reads the next item into `item`; true when it was a quoted one. Both kinds
// share one loop of runs, which end at every byte that is not gathered as it
// stands; that byte's role in the item decides what follows.
bool read_one_item(InputFile& file, ItemGatherer& item) {
  reader_paths::count(&reader_paths::Counts::general_items);
  const int16_t first = skip_passed_over(file);
  if (first < 0) raise_run_time_error(error::kInputPastEndOfFile);
  const bool quoted = item_bytes::opens_quote(first);
  if (quoted) ++file.next;
  const RunEnd end = quoted ? kQuotedRunEnd : kPlainRunEnd;
  for (;;) {
    int16_t byte = gather_run(file, item, end);
    if (byte < 0) return quoted;  // the end of the file ends the item
    if (run_ended_by(byte, Role::kDropped)) {
      // A run of them at once.
      file.next = RunScan::nul_run_end(file.next, file.end);
      continue;
    }
    if (run_ended_by(byte, Role::kJoinsLines)) {
      while (take_if_plain(file, Role::kJoinsLines)) {
      }
      take_if_plain(file, Role::kEndsLine);
      continue;
    }
    if (run_ended_by(byte, Role::kClosesQuote)) {
      // Blanks may follow before the end; any other byte begins the next
      // item.
      byte = skip_passed_over(file);
      if (!ends_item(byte)) return quoted;
      ++file.next;
    }
    // The byte ends the item.
    if (ends_line(byte)) take_if(file, kTakenWithLineEnd);
    return quoted;
  }
}

static_assert(item_bytes::every_byte([](uint8_t byte) {
                return (byte == kNul) ==
                           (in_plain_item(byte) == Role::kDropped) &&
                       (byte == kNul) ==
                           (in_quoted_item(byte) == Role::kDropped);
              }),
              "RunScan::nul_run_end passes a run of the dropped bytes");

// Two bytes as the little-endian word they make.
uint16_t pair_at(const uint8_t* at) {
  uint16_t pair;
  __builtin_memcpy(&pair, at, 2);
  return pair;
}

// ---- The common item ----

// A way of its own for the items that need no rule but their end, which are
// nearly all of a caller file's. It is what makes the DOS program's reading
// cheap: counted by benchmarks/dos/count_instructions.py (g++ 12.2) on the
// example caller file, a run takes 7,727 instructions without it and 5,128
// with it, for 180 bytes of MOLTVANE.COM. The tests compare its items with
// read_one_item's and pin that it takes the items it is for
// (reader_paths_test.cpp).

// The first byte of an item of the common kind is above the comma: one test
// that leaves out every byte that is passed over before an item, is a
// leading blank, opens a quote or is not gathered as it stands.
static_assert(item_bytes::every_byte([](uint8_t byte) {
  return byte <= kComma ||
         (in_plain_item(byte) == Role::kGathered &&
          !item_bytes::passed_over(byte) && !item_bytes::leading_blank(byte) &&
          !item_bytes::trailing_blank(byte) && !item_bytes::opens_quote(byte));
}));

// From the first byte of an item on, the first comma or byte below the
// space after it: letters and digits one test each. A function of its own,
// where the compiler keeps one pointer for the loop. Measured and left out:
// a loop of one test a byte (15 instructions more a run of 4 bytes), and the
// scan taken into read_common_item (5 to 6 instructions a byte instead of 4).
[[gnu::noinline]] constexpr const uint8_t* common_item_end(const uint8_t* at) {
  const uint8_t* end = at;
  for (;;) {
    do {
      ++end;
    } while (*end > kComma);
    if (*end == kComma || *end < kSpace) return end;
  }
}

// The scan only skips: it stops at every byte that is not gathered as it
// stands in a plain item, and what it stops at is decided by in_plain_item.
static_assert(item_bytes::every_byte([](uint8_t byte) {
  const uint8_t bytes[] = {'A', byte, kComma};
  return in_plain_item(byte) == Role::kGathered ||
         common_item_end(bytes) == bytes + 1;
}));

// The usual end, a line end and the byte it takes with it, as one word.
static_assert(ends_line(kCarriageReturn));
constexpr uint16_t kLineEnd = kCarriageReturn | kTakenWithLineEnd << 8;

// Reads an item of the common kind, which needs none of read_one_item's
// steps: one that begins with a byte above the comma (so with no byte passed
// over or blank before it, no quote, and not empty) and ends, inside the
// bytes read, at a byte that ends an item, a line end only when it is not
// the last byte read. By the rules its value is its bytes up to that end
// less trailing blanks. False, with nothing taken, for any other item, and
// for one that is longer than an item may be or that the text space cannot
// hold as it stands: read_one_item reads those and tells whether they fail.
// The value's bytes are put in the text space's room, and their count, at
// least 1, is left in `kept`, for the caller to finish the room into the
// slot.
bool read_common_item(InputFile& file, uint16_t& kept) {
  if (!reader_paths::take_common_items) return false;
  const uint8_t* const at = file.next;
  // One test for the first byte, which is also the NUL after the bytes read
  // when nothing is read yet or all is taken. It sends the few items that
  // begin with another byte up to the comma (an empty line, say) to
  // read_one_item too.
  if (*at <= kComma) return false;
  // The usual end, CR LF, is one test of the two bytes (the buffer has room
  // for the byte after the NUL); any byte the scan stops at that does not
  // end an item (NUL, Ctrl-Z, a line feed, a tab) leaves the item to
  // read_one_item.
  const uint8_t* end = common_item_end(at);
  const uint8_t* next = end + 1;
  if (pair_at(end) == kLineEnd) {
    ++next;
  } else if (ends_line(*end)) {
    // After the last byte read comes the NUL: whether the byte a line end
    // takes with it follows is for the next read to tell.
    if (next == file.end) return false;
  } else if (!ends_item(*end)) {
    return false;
  }
  const uint16_t count = static_cast<uint16_t>(end - at);
  // An item inside the buffer can be too long only where the buffer holds
  // more bytes than an item may (the wide reader's).
  if (kBufferSize > kMaxItemLength && count > kMaxItemLength) return false;
  const TextRoom room = TextRoom::find_for(count);
  if (room.bytes() == nullptr) return false;
  // The first byte is no trailing blank, so the trailing blanks end there
  // at the latest.
  while (item_bytes::trailing_blank(end[-1])) --end;
  kept = static_cast<uint16_t>(end - at);
  __builtin_memcpy(room.bytes(), at, kept);
  file.next = next;
  reader_paths::count(&reader_paths::Counts::common_items);
  return true;
}

// Passes over the items, not kept, that need no more than finding their
// ends and hold no more bytes than an item may (item_scan_wide.h), inside the
// bytes read. Stops at the start of the first item that is not of that kind,
// or would be too long, or may reach past the bytes read, for read_one_item
// to read: this only passes the items of the common kind, many at once.
void pass_plain_items(InputFile& file, uint16_t limit) {
  file.next = plain_items_end(file.next, file.end, limit);
}

// Reads the next item by every rule into the text space's room, and gives
// the length of its value, for the caller to finish the room into the slot.
// Kept out of read_item, so that the common item read there needs few
// registers saved. (Before the common item had a function of its own, this
// way as a call of its own cost 18 instructions and 36 bytes more.)
[[gnu::noinline]] uint16_t read_kept_item(InputFile& file) {
  ItemGatherer item(true);
  return read_one_item(file, item) ? item.quoted() : item.plain();
}

// Reads every item left by every rule, none of them kept (each counted
// afresh), in one loop, so that reading item after item costs no call per
// item.
[[gnu::noinline]] void drop_items_left(InputFile& file) {
  if (peek_byte(file) < 0) return;
  ItemGatherer item(false);
  for (;;) {
    read_one_item(file, item);
    if (kPassPlainItems) pass_plain_items(file, item.limit());
    if (peek_byte(file) < 0) return;
    item.next_item();
  }
}

void close_slot(InputFile& file, bool report_failure) {
  // The file is released before DOS is asked to close it.
  file.number = kNotOpen;
  const pc::DosStatus status = pc::close(file.handle);
  if (!status.ok() && report_failure) raise_read_failure(status);
}

}  // namespace

[[gnu::noinline]] void open_input(const FileName& name, int16_t number) {
  const ServiceCall call{__builtin_return_address(0)};
  if (number < 1 || number > 255) {
    raise_run_time_error(error::kBadFileNameOrNumber);
  }
  if (find_open(number) != nullptr) {
    raise_run_time_error(error::kFileAlreadyOpen);
  }
  InputFile* slot = nullptr;
  for (InputFile& file : files) {
    if (file.number == kNotOpen) {
      slot = &file;
      break;
    }
  }
  // The full path is made first, as the first step of an open, so a name
  // that cannot become a path is reported even when no slot is left; the
  // slot is looked for before DOS is asked, so a refused open takes no
  // handle.
  char path[kMaxPathLength + 1];
  build_full_path(name, path);
  if (slot == nullptr) raise_run_time_error(error::kOutOfMemory);

  uint16_t handle = 0;
  const pc::DosStatus status = pc::open_for_reading(path, handle);
  if (!status.ok()) raise_open_failure(status);

  slot->number = number;
  slot->handle = handle;
  slot->next = slot->buffer;
  slot->end = slot->buffer;
  slot->buffer[0] = 0;  // after the bytes read, as refill() puts it
  slot->more_data = true;
}

// A byte above Ctrl-Z never ends the file; the NUL after the bytes read is
// not above it.
static_assert(item_bytes::every_byte([](uint8_t byte) {
  return byte <= kCtrlZ || !ends_file(byte);
}));
static_assert(kNul <= kCtrlZ);

[[gnu::noinline]] int16_t at_end(int16_t number) {
  const ServiceCall call{__builtin_return_address(0)};
  InputFile& file = open_file_or_raise(number);
  // A byte left in the buffer above Ctrl-Z answers at once, in one test: the
  // NUL after the bytes read is below it.
  if (*file.next > kCtrlZ) return 0;
  return peek_byte(file) < 0 ? -1 : 0;
}

[[gnu::noinline]] void read_item(int16_t number, TextVariable* slot) {
  const ServiceCall call{__builtin_return_address(0)};
  InputFile& file = open_file_or_raise(number);
  if (slot == kEveryItemLeft) {
    drop_items_left(file);
    return;
  }
  // An item read into the slot, of either kind, is finished at one place, so
  // that the finishing is taken in here.
  uint16_t kept;
  if (!read_common_item(file, kept)) kept = read_kept_item(file);
  TextRoom::finish(*slot, kept);
}

[[gnu::noinline]] void close_file(int16_t number) {
  const ServiceCall call{__builtin_return_address(0)};
  InputFile* file = find_open(number);
  if (file != nullptr) close_slot(*file, true);
}

void close_all() {
  for (InputFile& file : files) {
    if (file.number != kNotOpen) close_slot(file, error_number == 0);
  }
}

void reset_files() {
  for (InputFile& file : files) file.number = kNotOpen;
}

}  // namespace runtime
