// A simulated PC behind platform/pc.h: the tests set up a machine (screen,
// handles, DOS version, files and their faults, keys), run the program on
// it, and read what the run left: exit code, every screen cell, the cursor,
// the bytes on standard output and the handles still open.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/emulated_pc/screen.h"
#include "platform/pc.h"
#include "runtime/adapter_class.h"

namespace sim {

// Device information words as DOS reports them.
constexpr uint16_t kConsoleDevice = pc::device_info::kConsoleWord;
constexpr uint16_t kNulDevice = pc::device_info::kNulWord;
constexpr uint16_t kSerialDevice = pc::device_info::kOtherCharacterDeviceWord;
constexpr uint16_t kDiskFile = pc::device_info::kFileOnDriveCWord;

struct Fault {
  uint16_t dos_error = 0;  // returned with carry set
  uint16_t extended_error = 0;
  std::optional<pc::CriticalError> critical;  // the call is abandoned
};

// Standard output's device takes `good_bytes` bytes, then every write to it
// fails with `fault`: a DOS error (a full disk) or a critical error (a
// printer out of paper). Writes to handle 1 and DOS direct console output
// both reach that device.
struct OutputFault {
  std::size_t good_bytes = 0;
  Fault fault;
};

struct SimFile {
  std::string bytes;
  Fault open;
  Fault close;
  // A read that would reach past `read_fails_at` bytes fails with `read`.
  std::size_t read_fails_at = std::string::npos;
  Fault read;
};

// What the BIOS answers about the display adapter; nullopt where a service
// does not answer.
struct AdapterAnswers {
  std::optional<uint8_t> display_combination;
  std::optional<std::pair<uint8_t, uint8_t>> ega_information;  // BH, CL
  uint8_t equipment_video_bits = 0x20;
  bool hercules_driver = false;
};

struct Machine {
  // Display.
  uint8_t mode = 3;
  uint8_t columns = 80;
  uint8_t rows = 25;
  uint8_t page = 0;
  // The adapter, from which the simulated BIOS answers the questions that
  // tell adapters apart, as that adapter's BIOS would...
  runtime::Adapter adapter = runtime::Adapter::Vga;
  bool colour_200_line = false;
  bool monochrome_display = false;  // a mono monitor on an EGA, VGA or MCGA
  // ... unless these raw answers are given instead.
  std::optional<AdapterAnswers> adapter_answers;
  // INT 10h 1130h puts the number of rows in DL instead of the last row's
  // number, as the IBM EGA and some other EGA cards do: pc::video_rows()
  // gives one more than the screen's rows.
  bool bios_counts_rows_in_dl = false;
  uint8_t cursor_row = 0;
  uint8_t cursor_column = 0;
  // What INT 10h 03h gives at the start; SeaVGABIOS gives 0000h in mode 13h,
  // where others give 0607h.
  uint16_t cursor_shape = 0x0607;
  // Cells at the start, row by row; blank with 07h when empty.
  std::vector<std::pair<uint8_t, uint8_t>> initial_cells;

  // Handles 1 and 0.
  uint16_t stdout_device = kConsoleDevice;
  uint16_t stdin_device = kConsoleDevice;
  bool device_information_fails = false;
  std::optional<OutputFault> output_fault;
  std::string stdin_bytes;

  // DOS.
  pc::DosVersion dos_version{6, 22};
  uint16_t file_read_block = 512;  // pc::file_read_block()
  bool break_checking = false;
  uint8_t current_drive = 2;                            // C:
  std::map<uint8_t, std::string> directories{{3, ""}};  // 1 = A:, 3 = C:
  // INT 21h 47h on a drive of `directories` fails with this fault.
  Fault current_directory_fault;
  std::map<std::string, SimFile> files;  // by full path, "C:\\USERINFO.DAT"
  // An open of a path not in `files` fails with this DOS error.
  uint16_t missing_file_error = pc::dos_error::kFileNotFound;

  // Command tail text as DOS stores it (a leading blank for an argument);
  // the carriage return is added. `raw_tail_area`, when set, is used as
  // the 127 bytes instead.
  std::string tail;
  std::optional<std::string> raw_tail_area;

  // Keyboard: keys already in the BIOS buffer, and keys pressed later, one
  // each time the program looks for a key and finds the buffer empty.
  std::deque<pc::Keystroke> typed_ahead;
  std::deque<pc::Keystroke> pressed_later;
  uint8_t model_byte = 0xFC;
  uint8_t keyboard_status = 0x10;
};

using Cell = emulated_pc::Cell;

// One INT 21h 3Fh on a file: the bytes asked for and the bytes given.
struct FileRead {
  uint16_t handle;
  uint16_t count;
  uint16_t got;
};

struct Result {
  int exit_code = -1;
  bool ended_through_dos1 = false;
  uint8_t mode = 0;
  uint8_t columns = 0;
  uint8_t rows = 0;
  std::vector<Cell> cells;  // rows x columns
  uint8_t cursor_row = 0;   // the display's cursor, 0-based
  uint8_t cursor_column = 0;
  uint16_t cursor_shape = 0;
  std::string stdout_bytes;
  std::vector<uint16_t> open_handles;
  std::vector<uint16_t> close_calls;  // every handle DOS was asked to close
  std::vector<std::string> opened_paths;
  std::vector<FileRead> file_reads;  // in order, failed ones included
  bool break_checking = false;
  bool critical_handler_installed = false;
  bool critical_handler_ever_installed = false;
  int disk_resets = 0;
  int mode_sets = 0;
  int cursor_shape_sets = 0;
  int cursor_position_sets = 0;
  int palette_loads = 0;
  std::vector<uint8_t> last_palette;
  pc::DisplayLayout layout{};
  bool used_enhanced_keyboard = false;
  std::size_t keys_left = 0;
  std::size_t stdin_bytes_left = 0;
  pc::CodePlace last_place{};
  // Every byte sent through DOS direct console output (INT 21h 06h), in
  // order, whether it reached the screen or a redirected standard output.
  std::string console_output;
  // Writes that standard output's device failed (OutputFault); each one a
  // critical error is one more wait for INT 24h.
  int failed_output_writes = 0;
  // The run's set-up and clean-up calls in the order they came: "install
  // handler", "restore handler", "break on", "break off", "close", "key
  // wait" (the flush-and-wait of the error prompt), "cursor shape", "400
  // scan lines", "mode set".
  std::vector<std::string> events;

  // The text of row `row` (1-based), trailing blanks kept.
  std::string row_text(int row) const;
  // Every cell of the screen has attribute `attribute`.
  bool all_attributes_are(uint8_t attribute) const;
};

// Runs `program` (the whole program by default) on `machine` until it ends
// the process. Throws std::runtime_error when the program waits for a key
// that never comes.
Result run(const Machine& machine, const std::function<void()>& program = {});

// A machine with USERINFO.DAT in C:\ holding `bytes` and the given tail.
Machine machine_with_caller_file(const std::string& bytes,
                                 const std::string& tail);

// Lines ended by CR LF.
std::string crlf_lines(const std::vector<std::string>& lines);

}  // namespace sim
