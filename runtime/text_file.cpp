#include "runtime/text_file.h"

#include "platform/pc.h"
#include "runtime/dos_failures.h"
#include "runtime/error_numbers.h"
#include "runtime/error_report.h"
#include "runtime/file_path.h"
#include "runtime/item_scan.h"
#include "runtime/reader_config.h"
#include "runtime/service_call.h"

namespace runtime {
namespace {

// The level check opens one file at a time. Four slots leave a program of
// these services room for a few more, while the table stays small in the
// DOS program's one segment (about 2 KB there); a fifth open finds no room
// and is "Out of memory", as when no memory is left for a file's buffer.
constexpr uint8_t kOpenFileLimit = 4;

using item_scan::kCarriageReturn;
using item_scan::kComma;
using item_scan::kCtrlZ;
using item_scan::kLineFeed;
using item_scan::kQuote;
using item_scan::RunEnd;
using reader_config::kBufferSize;
using reader_config::kPassPlainItems;
constexpr uint8_t kSpace = ' ';
constexpr uint8_t kTab = 0x09;

#if MOLTVANE_WIDE_READER
// Runs are found 64 bytes at a time, and items that are not kept passed many
// at once (item_scan.h).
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
  // run scan looks at past it.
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
[[gnu::noinline]] bool refill(InputFile& file) {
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
  if (byte != kCtrlZ) return byte;
  file.more_data = false;  // bytes after a Ctrl-Z are never read
  return -1;
}

// Takes the next byte when it is `byte`.
bool take_if(InputFile& file, uint8_t byte) {
  if (peek_byte(file) != byte) return false;
  ++file.next;
  return true;
}

// Passes over spaces; the byte after them, not taken, or -1 at the end.
int16_t skip_spaces(InputFile& file) {
  int16_t byte;
  while ((byte = peek_byte(file)) == kSpace) ++file.next;
  return byte;
}

constexpr RunEnd kQuotedRunEnd = item_scan::kQuotedRunEnd;
constexpr RunEnd kPlainRunEnd = item_scan::kPlainRunEnd;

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
    while (begin < length_ &&
           (bytes[begin] == kSpace || bytes[begin] == kTab)) {
      ++begin;
    }
    uint16_t end = length_;
    if (begin < length_ && bytes[begin] == kQuote) {
      ++begin;
      end = begin;
      while (end < length_ && bytes[end] != kQuote) ++end;
    } else {
      while (end > begin && bytes[end - 1] == kSpace) --end;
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
    if (at != file.end && *at != kCtrlZ) {
      ++file.next;
      return *at;
    }
    // The end of the bytes read, or Ctrl-Z.
    if (peek_byte(file) < 0) return -1;
  }
}

// Reads the next item into `item`; true when it was a quoted one. Both kinds
// share one loop of runs, which for a quoted item end at its closing quote
// and for a plain one at a comma or a line end.
bool read_one_item(InputFile& file, ItemGatherer& item) {
  const int16_t first = skip_spaces(file);
  if (first < 0) raise_run_time_error(error::kInputPastEndOfFile);
  const bool quoted = first == kQuote;
  if (quoted) ++file.next;
  const RunEnd end = quoted ? kQuotedRunEnd : kPlainRunEnd;
  for (;;) {
    int16_t byte = gather_run(file, item, end);
    if (byte == 0) {
      // NUL bytes are dropped, a run of them at once.
      file.next = RunScan::nul_run_end(file.next, file.end);
      continue;
    }
    if (byte == kLineFeed) {
      // Line feeds on their own end nothing; nor does a carriage return
      // that comes right after them.
      while (take_if(file, kLineFeed)) {
      }
      take_if(file, kCarriageReturn);
      continue;
    }
    if (byte == kQuote) {
      // The closing quote: spaces may follow it before a comma or a line
      // end, and any other byte begins the next item.
      byte = skip_spaces(file);
      if (byte != kComma && byte != kCarriageReturn) return quoted;
      ++file.next;
    }
    // After a carriage return that ended the item, a line feed goes with
    // it.
    if (byte == kCarriageReturn) take_if(file, kLineFeed);
    return quoted;
  }
}

// Two bytes as the little-endian word they make.
uint16_t pair_at(const uint8_t* at) {
  uint16_t pair;
  __builtin_memcpy(&pair, at, 2);
  return pair;
}
constexpr uint16_t kLineEnd = kCarriageReturn | kLineFeed << 8;

// From the first byte of an item on, the first comma or byte below the
// space after it: letters and digits one test each. A function of its own,
// where the compiler keeps one pointer for the loop.
[[gnu::noinline]] const uint8_t* common_item_end(const uint8_t* at) {
  const uint8_t* end = at;
  for (;;) {
    do {
      ++end;
    } while (*end > kComma);
    if (*end == kComma || *end < kSpace) return end;
  }
}

// Reads an item of the common kind, which needs none of read_one_item's
// steps: one that begins with a byte above the comma (so with neither a
// space, a tab nor a double quote, and not empty) and ends, inside the bytes
// read, at a comma or at a carriage return that is not the last byte read.
// By the rules above its value is its bytes up to that end less trailing
// spaces. False, with nothing taken, for any other item, and for one that is
// longer than an item may be or that the text space cannot hold as it
// stands: read_one_item reads those and tells whether they fail. The value's
// bytes are put in the text space's room, and their count, at least 1, is
// left in `kept`, for the caller to finish the room into the slot.
bool read_common_item(InputFile& file, uint16_t& kept) {
  const uint8_t* const at = file.next;
  // One test for a first byte that is a space, a tab, a double quote or a
  // comma, and for the NUL after the bytes read (nothing read yet, or all
  // taken). It sends the few items that begin with another byte up to the
  // comma (an empty line, say) to read_one_item too.
  if (*at <= kComma) return false;
  // Of the bytes that end the scan only a comma, or a carriage return that
  // is not the last byte read, ends an item of this kind: at any other (NUL,
  // Ctrl-Z, a line feed, a tab) read_one_item reads the item. The usual end,
  // a carriage return and a line feed, is one test of the two bytes (the
  // buffer has room for the byte after the NUL).
  const uint8_t* end = common_item_end(at);
  const uint8_t* next = end + 1;
  if (pair_at(end) == kLineEnd) {
    ++next;
  } else if (*end == kCarriageReturn) {
    // After the last byte read comes the NUL: whether a line feed follows
    // is for the next read to tell.
    if (next == file.end) return false;
  } else if (*end != kComma) {
    return false;
  }
  const uint16_t count = static_cast<uint16_t>(end - at);
  // An item inside the buffer can be too long only where the buffer is.
  if (kBufferSize > kMaxItemLength && count > kMaxItemLength) return false;
  // Taken at once, which leaves a register free; put back when the text
  // space cannot hold the item.
  file.next = next;
  const TextRoom room = TextRoom::find_for(count);
  if (room.bytes() == nullptr) {
    file.next = at;
    return false;
  }
  // The first byte is no space, so the trailing spaces end there at the
  // latest.
  while (end[-1] == kSpace) --end;
  kept = static_cast<uint16_t>(end - at);
  __builtin_memcpy(room.bytes(), at, kept);
  return true;
}

// Passes over the items, not kept, that need no more than finding their
// ends and hold no more bytes than an item may (item_scan.h), inside the
// bytes read. Stops at the start of the first item that is not of that kind,
// or would be too long, or may reach past the bytes read, for read_one_item
// to read: this only passes the items of the common kind, many at once.
void pass_plain_items(InputFile& file, uint16_t limit) {
  file.next = plain_items_end(file.next, file.end, limit);
}

// Reads the next item into `slot` by every rule, or without a slot reads
// every item left, none of them kept (each counted afresh). One loop for
// both, so that read_one_item has one caller and is inlined there, and
// reading item after item costs no call per item. The length of the value
// read into the slot is returned, for the caller to finish the room into it.
// Kept out of read_item, so that the common item read there needs few
// registers saved.
[[gnu::noinline]] uint16_t read_other_items(InputFile& file, bool to_end) {
  if (to_end && peek_byte(file) < 0) return 0;
  ItemGatherer item(!to_end);
  for (;;) {
    const bool quoted = read_one_item(file, item);
    if (!to_end) return quoted ? item.quoted() : item.plain();
    if (kPassPlainItems) pass_plain_items(file, item.limit());
    if (peek_byte(file) < 0) return 0;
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
  // An item read into the slot, of either kind, is finished at one place, so
  // that the finishing is taken in here.
  uint16_t kept;
  if (slot == nullptr || !read_common_item(file, kept)) {
    kept = read_other_items(file, slot == nullptr);
    if (slot == nullptr) return;
  }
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
