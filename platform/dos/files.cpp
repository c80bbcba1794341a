// Files through DOS handles: current drive and directory, open, read,
// close, the extended error and the disk reset.
#include <stdint.h>

#include "platform/dos/critical_error.h"
#include "platform/dos/dos_call.h"
#include "platform/dos/program_segment_prefix.h"
#include "platform/pc.h"

namespace {

using dos::kFreeHandle;
using dos::kJobFileTableOffset;
using dos::kJobFileTableSize;

struct JobFileTable {
  uint8_t entries[kJobFileTableSize];
};

// One string move of double words: DS and ES both address the program's
// segment, whose start is the prefix.
JobFileTable job_file_table() {
  static_assert(kJobFileTableSize % 4 == 0);
  JobFileTable table;
  const volatile uint8_t* from = program_segment_prefix + kJobFileTableOffset;
  uint8_t* to = table.entries;
  uint16_t count = kJobFileTableSize / 4;
  asm volatile("rep movsl" : "+S"(from), "+D"(to), "+c"(count) : : "memory");
  return table;
}

void free_handle(uint16_t handle) {
  if (handle < kJobFileTableSize) {
    program_segment_prefix[kJobFileTableOffset + handle] = kFreeHandle;
  }
}

// A call abandoned after a critical error may have left a handle it took
// behind (DOS 2.x, whose call is cut off midway): free every handle that
// was free before the call.
void free_handles_taken_since(const JobFileTable& before) {
  for (uint8_t i = 0; i < kJobFileTableSize; ++i) {
    if (before.entries[i] == kFreeHandle) free_handle(i);
  }
}

}  // namespace

namespace pc {

uint8_t current_drive() {
  uint16_t ax = 0x1900;
  asm volatile("int $0x21" : "+a"(ax));
  return static_cast<uint8_t>(ax);
}

DosStatus current_directory(uint8_t drive, char directory[64]) {
  uint16_t ax = 0x4700;
  bool carry;
  dos::begin_dos_call();
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(carry)
               : "d"(static_cast<uint16_t>(drive)), "S"(directory)
               : "memory");
  return dos::finish_dos_call(carry, ax);
}

DosStatus open_for_reading(const char* path, uint16_t& handle) {
  const JobFileTable before = job_file_table();
  uint16_t ax = 0x3D00;
  bool carry;
  dos::begin_dos_call();
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "d"(path) : "memory");
  const DosStatus status = dos::finish_dos_call(carry, ax);
  if (status.critical) {
    free_handles_taken_since(before);
  } else if (status.ok()) {
    handle = ax;
  }
  return status;
}

DosStatus read(uint16_t handle, uint8_t* buffer, uint16_t count,
               uint16_t& got) {
  uint16_t ax = 0x3F00;
  bool carry;
  dos::begin_dos_call();
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(carry)
               : "b"(handle), "c"(count), "d"(buffer)
               : "memory");
  const DosStatus status = dos::finish_dos_call(carry, ax);
  got = status.ok() ? ax : 0;
  return status;
}

// The DOS program never asks: it reads one block at a time.
uint16_t file_read_block() { return 512; }

DosStatus close(uint16_t handle) {
  uint16_t ax = 0x3E00;
  bool carry;
  dos::begin_dos_call();
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "b"(handle) : "memory");
  const DosStatus status = dos::finish_dos_call(carry, ax);
  // Abandoned, the close may not have let go of the handle: let go of it
  // here, so that nothing stays open.
  if (status.critical) free_handle(handle);
  return status;
}

uint16_t extended_error() {
  uint16_t ax = 0x5900;
  uint16_t bx = 0;
  // 59h changes BX, CX, DX, SI, DI, BP, DS and ES.
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popl %%ebp"
      : "+a"(ax), "+b"(bx)
      :
      : "cx", "dx", "si", "di", "memory");
  return ax;
}

void disk_reset() {
  critical_answer_ignore = 1;
  uint16_t ax = 0x0D00;
  asm volatile("int $0x21" : "+a"(ax) : : "memory");
  critical_answer_ignore = 0;
}

}  // namespace pc
