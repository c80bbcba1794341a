// MVLAUNCH.COM RESULT TAIL [/D=DUMP] [/F=FAULT] [/W=FAULT] [/G=COUNT]
//              [/K=KEY] [/M=PARAS] [/P=FILL] [/E]
// Runs MOLTVANE.COM from the current directory through INT 21h 4B00h with
// exactly the command tail TAIL (its bytes in hexadecimal, "-" for an empty
// tail; a batch line cannot pass trailing blanks), and writes to RESULT the
// return code from INT 21h 4Dh and what int21_hook.S saw.
//   /D=DUMP   writes the screen state to DUMP right after the program ended,
//             before the DOS shell prints anything
//   /F=FAULT  eight hexadecimal digits: AH, the low byte of DI and the
//             device attribute word of a critical error raised on the
//             program's open
//   /W=FAULT  as /F=, a critical error raised on every write to standard
//             output (INT 21h 40h on handle 1, INT 21h 06h)
//   /G=COUNT  with /W=, the bytes (hexadecimal) written before the device
//             fails
//   /K=KEY    the keystroke (scan code high, character low) pressed once a
//             DOS flush-and-wait (INT 21h 0Ch) has emptied the buffer
//   /M=PARAS  leaves only about PARAS paragraphs (hexadecimal) of free
//             memory for the program
//   /P=FILL   ten hexadecimal digits XXSSSSEEEE: fills the free memory with
//             the byte XX before the run (a .COM's memory past its image is
//             what it holds), and writes how many bytes of the program's
//             segment from offset SSSS up to EEEE still hold XX after it
//   /E        ends with the program's exit code (else 0), so that a batch
//             file's IF ERRORLEVEL tests it as if the program ran there
#include <stdint.h>

#include "tests/dosbox/helper_dos.h"
#include "tests/dosbox/helper_text.h"
#include "tests/dosbox/screen_state.h"

extern "C" {
void int21_hook();
extern helper::FarPointer hook_previous;
extern helper::FarPointer hook_int24_at_exit;
extern helper::FarPointer hook_int24_at_open;
extern uint16_t hook_fault_di;
extern uint16_t hook_device_attribute;
extern uint8_t hook_fault_armed;
extern uint8_t hook_fault_ah;
extern uint8_t hook_open_answer;
extern uint8_t hook_reset_answer;
extern uint8_t hook_handles_at_exit;
extern uint8_t hook_break_at_open;
extern uint16_t hook_program_segment;
extern uint16_t hook_prompt_key;
extern uint8_t hook_prompt_waits;
extern uint8_t hook_prompt_function;
extern uint8_t hook_write_armed;
extern uint8_t hook_write_ah;
extern uint16_t hook_write_di;
extern uint16_t hook_write_attribute;
extern uint16_t hook_write_good;
extern uint16_t hook_write_faults;
extern uint8_t hook_write_answer;
extern uint8_t hook_open_access;
constinit uint32_t launcher_saved_esp = 0;
}

namespace {

struct [[gnu::packed]] ExecBlock {
  uint16_t environment;  // 0: a copy of ours
  helper::FarPointer tail;
  helper::FarPointer fcb1;
  helper::FarPointer fcb2;
};

constinit uint8_t tail[128];
constinit ExecBlock exec_block{};
constinit helper::ResultFile result;
constinit helper::ResultFile screen;

// INT 21h 4Ah: keep 64 KB, the rest is for the program we launch.
void shrink_to_64k() {
  uint16_t ax = 0x4A00;
  bool carry;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(carry)
               : "b"(uint16_t{0x1000})
               : "memory");
  if (carry) helper::fail("MVLAUNCH: cannot shrink memory");
}

// INT 21h 4B00h. DOS 2 keeps no register but CS:IP, so SS:ESP, DS, ES and
// the whole of EBP are put back by hand: the program run may leave the high
// half of EBP set, and our own EBP-relative accesses would then fault. Every
// other register counts as changed.
uint16_t exec(const char* program) {
  uint16_t ax = 0x4B00;
  const void* dx = program;
  const void* bx = &exec_block;
  bool carry;
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movl %%esp, %%cs:launcher_saved_esp\n\t"
      "int $0x21\n\t"
      "movw %%cs, %%bx\n\t"
      "movw %%bx, %%ss\n\t"
      "movl %%cs:launcher_saved_esp, %%esp\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popl %%ebp"
      : "+a"(ax), "+d"(dx), "+b"(bx), "=@ccc"(carry)
      :
      : "cx", "si", "di", "memory");
  return carry ? ax : 0;
}

// INT 21h 48h: BX is the block's segment, or the largest free block in
// paragraphs when the request fails.
bool allocate(uint16_t& paragraphs) {
  uint16_t ax = 0x4800;
  bool carry;
  asm volatile("int $0x21"
               : "+a"(ax), "+b"(paragraphs), "=@ccc"(carry)
               :
               : "memory");
  return !carry;
}

// Takes all free memory but `leave` paragraphs (and the arena header of the
// block taken); the launcher keeps it until it ends.
void leave_free(uint16_t leave) {
  uint16_t largest = 0xFFFF;
  if (allocate(largest)) helper::fail("MVLAUNCH: 1 MB free?");
  if (largest <= leave + 1) return;
  uint16_t take = static_cast<uint16_t>(largest - leave - 1);
  if (!allocate(take)) helper::fail("MVLAUNCH: cannot take memory");
}

// INT 21h 49h.
void release(uint16_t segment) {
  uint16_t ax = 0x4900;
  asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tint $0x21\n\tpopw %%es"
               : "+a"(ax)
               : "r"(segment)
               : "cc", "memory");
}

struct Fill {
  uint8_t byte;
  uint16_t from;
  uint16_t to;
};

Fill parse_fill(const char* text) {
  uint16_t byte;
  uint16_t from;
  uint16_t to;
  const char parts[3][5] = {{text[0], text[1], 0},
                            {text[2], text[3], text[4], text[5], 0},
                            {text[6], text[7], text[8], text[9], 0}};
  if (helper::length(text) != 10 || !helper::parse_hex(parts[0], byte) ||
      !helper::parse_hex(parts[1], from) || !helper::parse_hex(parts[2], to)) {
    helper::fail("MVLAUNCH: bad /P=");
  }
  return Fill{static_cast<uint8_t>(byte), from, to};
}

// Takes the largest free block, fills it with `byte` 4 KB at a time and
// gives it back: the program is then loaded into memory that holds it.
void fill_free_memory(uint8_t byte) {
  uint16_t paragraphs = 0xFFFF;
  if (allocate(paragraphs)) helper::fail("MVLAUNCH: 1 MB free?");
  uint16_t segment = 0x4800;  // INT 21h 48h gives the block's segment in AX
  bool carry;
  asm volatile("int $0x21"
               : "+a"(segment), "=@ccc"(carry)
               : "b"(paragraphs)
               : "memory");
  if (carry) helper::fail("MVLAUNCH: cannot take memory");
  for (uint16_t done = 0; done < paragraphs; done += 0x100) {
    const uint16_t left = static_cast<uint16_t>(paragraphs - done);
    uint16_t count = left < 0x100 ? static_cast<uint16_t>(left << 4) : 0x1000;
    asm volatile(
        "pushw %%es\n\tmovw %w2, %%es\n\txorw %%di, %%di\n\tcld\n\t"
        "rep stosb\n\tpopw %%es"
        : "+c"(count)
        : "a"(byte), "r"(static_cast<uint16_t>(segment + done))
        : "di", "memory");
  }
  release(segment);
}

uint16_t bytes_holding(uint8_t byte, uint16_t segment, uint16_t from,
                       uint16_t to) {
  uint16_t count = 0;
  for (uint16_t at = from; at < to; ++at) {
    if (helper::peek(segment, at) == byte) ++count;
  }
  return count;
}

uint16_t return_code() {
  uint16_t ax = 0x4D00;
  asm volatile("int $0x21" : "+a"(ax) : : "cc");
  return ax;
}

void set_tail(const char* hex) {
  uint8_t n = 0;
  if (!(hex[0] == '-' && hex[1] == 0)) {
    for (; hex[0] != 0 && hex[1] != 0 && n < 126; hex += 2) {
      const char pair[3] = {hex[0], hex[1], 0};
      uint16_t byte;
      if (!helper::parse_hex(pair, byte)) helper::fail("MVLAUNCH: bad tail");
      tail[1 + n++] = static_cast<uint8_t>(byte);
    }
    if (hex[0] != 0) helper::fail("MVLAUNCH: odd tail");
  }
  tail[0] = n;
  tail[1 + n] = 0x0D;
}

struct Fault {
  uint8_t ah;
  uint16_t di;
  uint16_t attribute;
};

Fault parse_fault(const char* fault) {
  uint16_t high;
  uint16_t low;
  const char first[5] = {fault[0], fault[1], fault[2], fault[3], 0};
  if (helper::length(fault) != 8 || !helper::parse_hex(first, high) ||
      !helper::parse_hex(fault + 4, low)) {
    helper::fail("MVLAUNCH: bad fault");
  }
  return Fault{static_cast<uint8_t>(high >> 8),
               static_cast<uint16_t>(high & 0xFF), low};
}

void arm_fault(const char* text) {
  const Fault fault = parse_fault(text);
  hook_fault_ah = fault.ah;
  hook_fault_di = fault.di;
  hook_device_attribute = fault.attribute;
  hook_fault_armed = 1;
}

void arm_write_fault(const char* text) {
  const Fault fault = parse_fault(text);
  hook_write_ah = fault.ah;
  hook_write_di = fault.di;
  hook_write_attribute = fault.attribute;
  hook_write_armed = 1;
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  helper::Arguments args;
  const char* dump_file = nullptr;
  const char* leave = nullptr;
  const char* fill_text = nullptr;
  const char* positional[2] = {};
  uint8_t positional_count = 0;
  bool pass_exit_code = false;
  for (uint8_t i = 0; i < args.count(); ++i) {
    const char* word = args[i];
    if (word[0] == '/' && word[2] == '=' &&
        (word[1] == 'D' || word[1] == 'd')) {
      dump_file = word + 3;
    } else if (word[0] == '/' && word[2] == '=' &&
               (word[1] == 'F' || word[1] == 'f')) {
      arm_fault(word + 3);
    } else if (word[0] == '/' && word[2] == '=' &&
               (word[1] == 'W' || word[1] == 'w')) {
      arm_write_fault(word + 3);
    } else if (word[0] == '/' && word[2] == '=' &&
               (word[1] == 'G' || word[1] == 'g')) {
      if (!helper::parse_hex(word + 3, hook_write_good)) {
        helper::fail("MVLAUNCH: /G=");
      }
    } else if (word[0] == '/' && word[2] == '=' &&
               (word[1] == 'M' || word[1] == 'm')) {
      leave = word + 3;
    } else if (word[0] == '/' && word[2] == '=' &&
               (word[1] == 'P' || word[1] == 'p')) {
      fill_text = word + 3;
    } else if (word[0] == '/' && word[2] == '=' &&
               (word[1] == 'K' || word[1] == 'k')) {
      if (!helper::parse_hex(word + 3, hook_prompt_key)) {
        helper::fail("MVLAUNCH: /K=");
      }
    } else if (word[0] == '/' && (word[1] == 'E' || word[1] == 'e') &&
               word[2] == 0) {
      pass_exit_code = true;
    } else if (positional_count < 2) {
      positional[positional_count++] = word;
    } else {
      helper::fail("MVLAUNCH: too many words");
    }
  }
  if (positional_count != 2) {
    helper::fail(
        "usage: MVLAUNCH RESULT TAIL [/D=] [/F=] [/W=] [/G=] [/K=] [/M=] "
        "[/P=] [/E]");
  }
  set_tail(positional[1]);
  shrink_to_64k();
  if (leave != nullptr) {
    uint16_t paragraphs;
    if (!helper::parse_hex(leave, paragraphs)) helper::fail("MVLAUNCH: /M=");
    leave_free(paragraphs);
  }
  const Fill fill = fill_text != nullptr ? parse_fill(fill_text) : Fill{};
  if (fill_text != nullptr) fill_free_memory(fill.byte);

  const uint16_t cs = helper::code_segment();
  exec_block.tail = {helper::near_offset(tail), cs};
  exec_block.fcb1 = {0x5C, cs};
  exec_block.fcb2 = {0x6C, cs};

  const helper::FarPointer int24_before = helper::get_vector(0x24);
  hook_previous = helper::get_vector(0x21);
  helper::set_vector(
      0x21,
      {helper::near_offset(reinterpret_cast<const void*>(&int21_hook)), cs});
  const uint16_t error = exec("MOLTVANE.COM");
  helper::set_vector(0x21, hook_previous);
  if (error != 0) helper::fail("MVLAUNCH: cannot run MOLTVANE.COM");
  if (dump_file != nullptr) {
    helper::write_screen_state(screen);
    screen.save(dump_file);
  }

  const uint16_t code = return_code();
  result.line("exit", code & 0xFF, 2);
  result.line("exit_type", code >> 8, 2);
  result.pointer("int24_before", int24_before);
  result.pointer("int24_at_exit", hook_int24_at_exit);
  result.line("handles_at_exit", hook_handles_at_exit, 2);
  result.line("program_segment", hook_program_segment, 4);
  result.line("prompt_waits", hook_prompt_waits, 2);
  result.line("prompt_function", hook_prompt_function, 2);
  result.pointer("int24_at_open", hook_int24_at_open);
  result.line("break_at_open", hook_break_at_open, 2);
  result.line("open_access", hook_open_access, 2);
  if (hook_fault_armed) {
    result.line("open_answer", hook_open_answer, 2);
    result.line("reset_answer", hook_reset_answer, 2);
  }
  if (hook_write_armed) {
    result.line("write_faults", hook_write_faults, 4);
    result.line("write_answer", hook_write_answer, 2);
  }
  if (fill_text != nullptr) {
    result.line(
        "fill_left",
        bytes_holding(fill.byte, hook_program_segment, fill.from, fill.to), 4);
  }
  result.save(positional[0]);
  helper::exit(pass_exit_code ? static_cast<uint8_t>(code & 0xFF) : 0);
}
