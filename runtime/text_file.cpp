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
  uint8_t buffer[kBufferSize];
  uint16_t valid;     // bytes in the buffer
  uint16_t position;  // of the next unread byte
  bool more_data;     // cleared for good when the end is met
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

// The next byte of the file, or -1 when the end is met.
int16_t take_byte(InputFile& file) {
  if (!file.more_data) return -1;
  if (file.position == file.valid) {
    uint16_t got = 0;
    const pc::DosStatus status =
        pc::read(file.handle, file.buffer, kBufferSize, got);
    if (!status.ok()) raise_read_failure(status);
    file.valid = got;
    file.position = 0;
    if (got == 0) {
      file.more_data = false;
      return -1;
    }
  }
  const uint8_t byte = file.buffer[file.position++];
  if (byte == kCtrlZ) {
    --file.position;  // bytes after a Ctrl-Z are never read
    file.more_data = false;
    return -1;
  }
  return byte;
}

// Only ever right after a byte was taken.
void put_back(InputFile& file) { --file.position; }

class ItemGatherer {
 public:
  void gather(uint8_t byte) {
    if (item_.length() >= kMaxItemLength) {
      raise_run_time_error(error::kIllegalFunctionCall);
    }
    item_.append(byte);
  }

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
  Temporary item_;
};

// After a carriage return that ended an item: a line feed goes with it.
void finish_line_end(InputFile& file) {
  const int16_t next = take_byte(file);
  if (next >= 0 && next != kLineFeed) put_back(file);
}

Temporary read_quoted_item(InputFile& file) {
  ItemGatherer item;
  int16_t byte;
  while ((byte = take_byte(file)) >= 0 && byte != kQuote) {
    if (byte != 0) item.gather(static_cast<uint8_t>(byte));
  }
  if (byte < 0) return item.quoted();  // the file ended inside the quotes
  do {
    byte = take_byte(file);
  } while (byte == kSpace);
  if (byte == kCarriageReturn) {
    finish_line_end(file);
  } else if (byte >= 0 && byte != kComma) {
    put_back(file);  // it begins the next item
  }
  return item.quoted();
}

Temporary read_plain_item(InputFile& file, int16_t byte) {
  ItemGatherer item;
  while (byte >= 0) {
    if (byte == kComma) break;
    if (byte == kCarriageReturn) {
      finish_line_end(file);
      break;
    }
    if (byte == kLineFeed) {
      // Line feeds on their own end nothing; nor does a carriage return
      // that comes right after them.
      do {
        byte = take_byte(file);
      } while (byte == kLineFeed);
      if (byte == kCarriageReturn) byte = take_byte(file);
      continue;
    }
    if (byte != 0) item.gather(static_cast<uint8_t>(byte));
    byte = take_byte(file);
  }
  return item.plain();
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
  slot->valid = 0;
  slot->position = 0;
  slot->more_data = true;
}

[[gnu::noinline]] int16_t at_end(int16_t number) {
  const ServiceCall call{__builtin_return_address(0)};
  InputFile& file = open_file_or_raise(number);
  if (!file.more_data) return -1;
  if (take_byte(file) < 0) return -1;
  put_back(file);
  return 0;
}

[[gnu::noinline]] Temporary read_item(int16_t number) {
  const ServiceCall call{__builtin_return_address(0)};
  InputFile& file = open_file_or_raise(number);
  int16_t byte;
  do {
    byte = take_byte(file);
  } while (byte == kSpace);
  if (byte < 0) raise_run_time_error(error::kInputPastEndOfFile);
  if (byte == kQuote) return read_quoted_item(file);
  return read_plain_item(file, byte);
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
