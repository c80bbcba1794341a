#include "runtime/text_file.h"

#include "platform/pc.h"
#include "runtime/dos_failures.h"
#include "runtime/error_numbers.h"
#include "runtime/error_report.h"
#include "runtime/file_path.h"
#include "runtime/service_call.h"

namespace runtime {
namespace {

constexpr uint16_t kBufferSize = 512;
constexpr uint8_t kOpenFileLimit = 4;
constexpr uint16_t kMaxItemLength = 32766;

constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kComma = ',';
constexpr uint8_t kQuote = '"';
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kSpace = ' ';
constexpr uint8_t kTab = 0x09;

struct InputFile {
  bool open;
  int16_t number;
  uint16_t handle;
  // Room past the bytes read for a NUL after the valid bytes, which ends
  // every run (see gather_run) without a test of where it is, and for the
  // three bytes after it that a test of four bytes at once may look at.
  uint8_t buffer[kBufferSize + 4];
  const uint8_t* next;  // the next unread byte
  const uint8_t* end;   // the end of the bytes read into the buffer
  bool more_data;       // cleared for good when the end is met
};

constinit InputFile files[kOpenFileLimit]{};

InputFile* find_open(int16_t number) {
  for (InputFile& file : files) {
    if (file.open && file.number == number) return &file;
  }
  return nullptr;
}

InputFile& open_file_or_raise(int16_t number) {
  InputFile* file = find_open(number);
  if (file == nullptr) raise_run_time_error(error::kBadFileNameOrNumber);
  return *file;
}

// Refills the buffer by one read once every byte of it has been taken.
// False when the end of the file is met. Marked cold: once in 512 bytes, so
// the compiler lays the reading of items out around it.
[[gnu::noinline, gnu::cold]] bool refill(InputFile& file) {
  if (!file.more_data) return false;
  uint16_t got = 0;
  const pc::DosStatus status =
      pc::read(file.handle, file.buffer, kBufferSize, got);
  if (!status.ok()) raise_read_failure(status);
  file.buffer[got] = 0;
  file.next = file.buffer;
  file.end = file.buffer + got;
  if (got == 0) file.more_data = false;
  return got > 0;
}

// The next unread byte, after a refill when every byte has been taken;
// at the end of the file the NUL after the buffer's bytes. Only for tests
// against a byte that is not NUL or Ctrl-Z: nothing is taken.
uint8_t next_byte(InputFile& file) {
  if (file.next == file.end) refill(file);
  return *file.next;
}

// The next byte without taking it, or -1 when the end is met.
int16_t peek_byte(InputFile& file) {
  const uint8_t byte = next_byte(file);
  if (file.next == file.end) return -1;
  if (byte == kCtrlZ) {
    file.more_data = false;  // bytes after a Ctrl-Z are never read
    return -1;
  }
  return byte;
}

// The bytes that end a run of bytes gathered at once: those below 20h in
// a mask, and one other. NUL is always among them.
struct RunEnd {
  uint32_t control_bytes;
  uint8_t other;
  uint32_t other_in_every_byte;  // for testing four bytes at once
};
constexpr uint32_t bit(uint8_t byte) { return uint32_t{1} << byte; }
constexpr uint32_t kOnes = 0x01010101;
constexpr uint32_t in_every_byte(uint8_t byte) { return kOnes * byte; }
constexpr RunEnd kPlainRunEnd{
    bit(0) | bit(kLineFeed) | bit(kCarriageReturn) | bit(kCtrlZ), kComma,
    in_every_byte(kComma)};
constexpr RunEnd kQuotedRunEnd{bit(0) | bit(kCtrlZ), kQuote,
                               in_every_byte(kQuote)};

bool ends_run(uint8_t byte, const RunEnd& end) {
  if (byte > end.other) return false;  // letters and digits, tested first
  return byte < 0x20 ? (end.control_bytes >> byte) & 1 : byte == end.other;
}

// Whether one of the four bytes at `at` may end a run: one below 20h, or the
// run's other end byte; ends_run then tells. For each byte b of a word w,
// (b - k) & ~b has its top bit set when b is below k, and a borrow from a
// lower byte can only come from a byte that is below k itself.
bool may_end_run(const uint8_t* at, const RunEnd& end) {
  constexpr uint32_t kTopBits = in_every_byte(0x80);
  uint32_t word;
  __builtin_memcpy(&word, at, sizeof word);
  const uint32_t other = word ^ end.other_in_every_byte;  // zero where it is
  const uint32_t below_20h = (word - in_every_byte(0x20)) & ~word;
  const uint32_t zero = (other - kOnes) & ~other;
  return ((below_20h | zero) & kTopBits) != 0;
}

// How long an item may grow, and the error past that: up to the item length
// limit the text space decides, and a byte past it is an illegal function
// call. Nothing is made while an item is read, so the room found at its
// start holds for all of it.
struct ItemLimit {
  uint16_t length;
  uint16_t error;
};

ItemLimit item_limit() {
  const uint16_t room = room_for_text();
  if (room < kMaxItemLength) return {room, error::kOutOfStringSpace};
  return {kMaxItemLength, error::kIllegalFunctionCall};
}

// Collects an item's bytes in a text, or for items that are not kept only
// counts them; both meet the same limit.
class ItemGatherer {
 public:
  explicit ItemGatherer(bool keep) : keep_(keep), limit_(item_limit()) {}

  void gather(const uint8_t* bytes, uint16_t count) {
    if (count > limit_.length - length_) raise_run_time_error(limit_.error);
    length_ += count;
    if (keep_) item_.append(bytes, count);
  }

  // For items that are not kept: the next one is counted afresh.
  void next_item() { length_ = 0; }

  // Quoted items keep their bytes as they stand.
  Temporary quoted() { return static_cast<Temporary&&>(item_); }

  // Plain items lose leading spaces and tabs and trailing spaces; when what
  // is left begins with a double quote, the value is what follows it up to
  // the next one.
  Temporary plain() {
    const uint16_t length = item_.length();
    uint8_t* bytes = length > 0 ? item_.bytes() : nullptr;
    uint16_t begin = 0;
    while (begin < length && (bytes[begin] == kSpace || bytes[begin] == kTab)) {
      ++begin;
    }
    uint16_t end = length;
    if (begin < length && bytes[begin] == kQuote) {
      ++begin;
      end = begin;
      while (end < length && bytes[end] != kQuote) ++end;
    } else {
      while (end > begin && bytes[end - 1] == kSpace) --end;
    }
    for (uint16_t i = begin; i < end; ++i) bytes[i - begin] = bytes[i];
    item_.truncate(end - begin);
    return static_cast<Temporary&&>(item_);
  }

 private:
  bool keep_;
  ItemLimit limit_;
  uint16_t length_ = 0;  // bytes gathered so far
  Temporary item_;
};

// Gathers bytes up to the first one that ends the run, across refills of
// the buffer. Returns that byte, taken, or -1 when the end is met first.
// This and read_one_item are inlined into the loop of read_items: a call for
// every item would cost a fifth of the time of reading a large file.
[[gnu::always_inline]] inline int16_t gather_run(InputFile& file,
                                                 ItemGatherer& item,
                                                 const RunEnd& end) {
  for (;;) {
    const uint8_t* const start = file.next;
    const uint8_t* at = start;
    // The NUL after the bytes ends every run.
    while (!may_end_run(at, end)) at += 4;
    while (!ends_run(*at, end)) ++at;
    item.gather(start, static_cast<uint16_t>(at - start));
    file.next = at;
    if (at == file.end) {
      if (!refill(file)) return -1;
    } else if (*at == kCtrlZ) {
      file.more_data = false;
      return -1;
    } else {
      ++file.next;
      return *at;
    }
  }
}

void skip_spaces(InputFile& file) {
  while (next_byte(file) == kSpace) ++file.next;
}

// After a carriage return that ended an item: a line feed goes with it.
void finish_line_end(InputFile& file) {
  if (next_byte(file) == kLineFeed) ++file.next;
}

// Reads the next item into `item`; true when it was a quoted one. Both kinds
// share one loop of runs, which for a quoted item end at its closing quote
// and for a plain one at a comma or a line end.
[[gnu::always_inline]] inline bool read_one_item(InputFile& file,
                                                 ItemGatherer& item) {
  skip_spaces(file);
  const int16_t first = peek_byte(file);
  if (first < 0) raise_run_time_error(error::kInputPastEndOfFile);
  const bool quoted = first == kQuote;
  if (quoted) ++file.next;
  const RunEnd& end = quoted ? kQuotedRunEnd : kPlainRunEnd;
  for (;;) {
    const int16_t byte = gather_run(file, item, end);
    if (byte == 0) continue;  // NUL bytes are dropped
    if (byte < 0 || byte == kComma) return quoted;
    if (byte == kCarriageReturn) {
      finish_line_end(file);
      return quoted;
    }
    if (byte == kLineFeed) {
      // Line feeds on their own end nothing; nor does a carriage return
      // that comes right after them.
      while (next_byte(file) == kLineFeed) ++file.next;
      if (next_byte(file) == kCarriageReturn) ++file.next;
      continue;
    }
    // The closing quote: spaces may follow it before a comma or a line end,
    // and any other byte begins the next item.
    skip_spaces(file);
    if (next_byte(file) == kComma) {
      ++file.next;
    } else if (next_byte(file) == kCarriageReturn) {
      ++file.next;
      finish_line_end(file);
    }
    return quoted;
  }
}

// Reads the next item into `item`, or with `to_end` every item left (each
// counted afresh); true when the last one was a quoted one. One loop for
// both, so that reading item after item costs no call per item.
bool read_items(InputFile& file, ItemGatherer& item, bool to_end) {
  bool quoted;
  do {
    quoted = read_one_item(file, item);
    item.next_item();
  } while (to_end && peek_byte(file) >= 0);
  return quoted;
}

void close_slot(InputFile& file, bool report_failure) {
  // The file is released before DOS is asked to close it.
  file.open = false;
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
    if (!file.open) {
      slot = &file;
      break;
    }
  }
  char path[kMaxPathLength + 1];
  build_full_path(name, path);
  if (slot == nullptr) raise_run_time_error(error::kOutOfMemory);

  uint16_t handle = 0;
  const pc::DosStatus status = pc::open_for_reading(path, handle);
  if (!status.ok()) raise_open_failure(status);

  slot->open = true;
  slot->number = number;
  slot->handle = handle;
  slot->buffer[0] = 0;
  slot->next = slot->buffer;
  slot->end = slot->buffer;
  slot->more_data = true;
}

[[gnu::noinline]] int16_t at_end(int16_t number) {
  const ServiceCall call{__builtin_return_address(0)};
  InputFile& file = open_file_or_raise(number);
  return peek_byte(file) < 0 ? -1 : 0;
}

[[gnu::noinline]] Temporary read_item(int16_t number) {
  const ServiceCall call{__builtin_return_address(0)};
  InputFile& file = open_file_or_raise(number);
  ItemGatherer item(true);
  return read_items(file, item, false) ? item.quoted() : item.plain();
}

[[gnu::noinline]] void skip_items(int16_t number) {
  const ServiceCall call{__builtin_return_address(0)};
  InputFile& file = open_file_or_raise(number);
  if (peek_byte(file) < 0) return;
  ItemGatherer items(false);  // nothing is made, so the limit stays
  read_items(file, items, true);
}

[[gnu::noinline]] void close_file(int16_t number) {
  const ServiceCall call{__builtin_return_address(0)};
  InputFile* file = find_open(number);
  if (file != nullptr) close_slot(*file, true);
}

void close_all() {
  for (InputFile& file : files) {
    if (file.open) close_slot(file, error_number == 0);
  }
}

void reset_files() {
  for (InputFile& file : files) file.open = false;
}

}  // namespace runtime
