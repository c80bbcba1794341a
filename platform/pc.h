// The machine underneath Moltvane: a PC with MS-DOS and its BIOS.
//
// To port Moltvane, implement this header. Each function is named after the
// DOS or BIOS service (named beside it) whose semantics it has; every rule of
// the program (path building, error mapping, wrapping, scrolling, key
// filtering, the critical-error table) lives above this interface, in
// runtime/, where the simulated PC of the tests can exercise it.
//
// Ports: platform/dos (real DOS and BIOS, where each function is a thin
// wrapper around its service), platform/posix (a Linux terminal, on which the
// port emulates the PC: display cells drawn on the terminal, BIOS keystrokes
// decoded from its bytes, DOS files on POSIX files), tests/sim (a simulated
// PC with knobs for faults). A port is chosen at link time; there are no
// virtual functions.
//
// Optional functions, marked "Optional" below, may do nothing where a
// machine lacks the thing: install_critical_error_handler and
// restore_critical_error_handler, disk_reset, select_400_scan_lines and
// set_palette. Every other function must have the semantics given.
//
// Conventions:
// - Rows and columns are 0-based here (the BIOS's own numbering); the runtime
//   numbers them from 1.
// - Failures come back as data (a DOS error code or a critical-error record),
//   never as a run-time error: the runtime decides what each one means.
// - Functions marked [[noreturn]] end the process.
#pragma once

#include <stdint.h>

namespace pc {

// ---------------------------------------------------------------------------
// The numbers DOS speaks in, named once for the runtime, the ports and the
// simulator
// ---------------------------------------------------------------------------

// DOS error codes: AX after a failed INT 21h call (carry set), and the
// extended error of INT 21h 59h.
namespace dos_error {
constexpr uint16_t kFileNotFound = 0x02;
constexpr uint16_t kPathNotFound = 0x03;
constexpr uint16_t kTooManyOpenFiles = 0x04;
constexpr uint16_t kAccessDenied = 0x05;
constexpr uint16_t kInvalidHandle = 0x06;
constexpr uint16_t kInvalidDrive = 0x0F;
// Extended errors only (DOS 3.0 and later).
constexpr uint16_t kSharingViolation = 0x20;
constexpr uint16_t kLockViolation = 0x21;
}  // namespace dos_error

// INT 24h: the error code (low byte of DI) of a critical error, for the codes
// that the runtime or a port names. The others (03h bad command, 04h CRC
// error, 06h seek error, 08h sector not found, 0Bh read fault) need no name:
// like a general failure, they raise "Device I/O error".
namespace critical_code {
constexpr uint8_t kWriteProtect = 0x00;
constexpr uint8_t kUnknownUnit = 0x01;
constexpr uint8_t kNotReady = 0x02;
constexpr uint8_t kUnknownMedia = 0x07;
constexpr uint8_t kOutOfPaper = 0x09;
constexpr uint8_t kWriteFault = 0x0A;
constexpr uint8_t kGeneralFailure = 0x0C;
}  // namespace critical_code

// The extended error DOS reports for a critical error: 13h plus its code.
constexpr uint16_t extended_error_for(uint8_t critical_error_code) {
  return static_cast<uint16_t>(0x13 + critical_error_code);
}

// AH at INT 24h: bit 7 set when the error is not a disk error; for a disk
// error, bit 0 set for a write and bits 1 and 2 the disk area.
constexpr uint8_t kNotDiskError = 0x80;
constexpr uint8_t kDiskWrite = 0x01;
constexpr uint8_t kDiskDirectoryArea = 0x04;
constexpr uint8_t kDiskDataArea = 0x06;
// The device header's attribute word: bit 15 set for a character device.
constexpr uint16_t kCharacterDeviceAttribute = 0x8000;

// INT 21h 4400h: the bits of a handle's device information word, and the
// words DOS gives for its own console and NUL devices.
namespace device_info {
constexpr uint16_t kConsoleInput = 0x01;
constexpr uint16_t kConsoleOutput = 0x02;
constexpr uint16_t kNulDevice = 0x04;
constexpr uint16_t kCharacterDevice = 0x80;
constexpr uint16_t kConsoleWord = 0x80D3;
constexpr uint16_t kNulWord = 0x8084;
// Another character device, such as a serial port (bit 6: not at the end of
// its input), and a file on drive C: (the drive number, 2, in bits 0 to 5).
constexpr uint16_t kOtherCharacterDeviceWord = 0x80C0;
constexpr uint16_t kFileOnDriveCWord = 0x0002;
}  // namespace device_info

// ---------------------------------------------------------------------------
// Results of DOS calls
// ---------------------------------------------------------------------------

// What the DOS critical-error handler (INT 24h) was given when DOS raised a
// critical error during a call. The port's handler records this, never asks
// the user, and abandons the interrupted DOS call.
struct CriticalError {
  uint8_t ah;                 // AH at INT 24h (kNotDiskError)
  uint8_t error_code;         // low byte of DI (critical_code)
  uint16_t device_attribute;  // the device header's attribute word
                              // (kCharacterDeviceAttribute)
  uint16_t extended_error;    // INT 21h 59h read inside the handler; 0 when
                              // DOS is older than 3.0
};

// The outcome of one DOS call. A status nobody looks at is a fault, so the
// compiler warns of one left unread.
struct [[nodiscard]] DosStatus {
  uint16_t error = 0;     // DOS error code when the call failed (carry set)
  bool critical = false;  // the call was abandoned after a critical error
  CriticalError critical_error{};

  [[gnu::always_inline]] bool ok() const { return error == 0 && !critical; }
};

// ---------------------------------------------------------------------------
// Process
// ---------------------------------------------------------------------------

struct DosVersion {
  uint8_t major;  // 0 under DOS 1.x
  uint8_t minor;
};

// INT 21h 30h.
DosVersion dos_version();

// One byte of the command-tail area (PSP offsets 81h to FFh): index 0 to 126.
// The area is never written during the run.
uint8_t command_tail_byte(uint8_t index);

// INT 21h 33h 00h and 01h: DOS Ctrl-Break checking.
bool break_checking();
void set_break_checking(bool on);

// INT 21h 35h and 25h on vector 24h. `install` records the previous handler
// and installs the port's own, which records a CriticalError and abandons the
// DOS call (leaving DOS usable); what it may answer DOS depends on
// `version`, the DOS version the run recorded. `restore` puts the recorded
// handler back. Optional: a port whose calls report their critical errors
// as data without a handler does nothing here.
void install_critical_error_handler(DosVersion version);
void restore_critical_error_handler();

// INT 21h 4Ch with `code` as the return code. Every run ends here, through
// runtime::terminate_process and often from deep inside a service
// (runtime/run_lifecycle.h), except a run under DOS 1 (terminate_dos1) and a
// Linux run that a signal ends. The DOS and Linux ports end the process and
// never return: the frames under way are never unwound, so their destructors
// never run. The tests' simulator throws, which unwinds them.
[[noreturn]] void terminate(uint8_t code);

// INT 20h: the DOS 1 way to end, with no return code.
[[noreturn]] void terminate_dos1();

// Where a call in the program's code sits: the code segment and the offset
// just after the call. `return_address` is what __builtin_return_address(0)
// gave inside the called function. The offset must be the same for the
// same call on every run of the same program file; the segment is where
// that run's code was loaded.
struct CodePlace {
  uint16_t segment;
  uint16_t offset;
};
CodePlace code_place(const void* return_address);

// ---------------------------------------------------------------------------
// Handles and characters
// ---------------------------------------------------------------------------

// INT 21h 4400h: the device information word of a handle. Returns false when
// the request fails (then `info` is unchanged).
bool device_information(uint16_t handle, uint16_t& info);

// INT 21h 40h on handle 1 with a count of 1 for each of the `count` bytes
// from `bytes` in turn: one DOS write a byte. A write that fails loses its
// byte, and the next byte follows, unless a critical error abandoned the
// write: then the writing stops there, with `failure` telling how it failed.
// Returns how many bytes were taken before such a stop, or `count`; without
// a stop `failure` is left as it was. The printed bytes of a redirected run
// all come here.
uint16_t write_stdout_bytes(const uint8_t* bytes, uint16_t count,
                            DosStatus& failure);

// INT 21h 06h: direct console output of one byte (never FFh), which goes to
// standard output's device. The service reports no error of its own: the
// status only tells whether a critical error abandoned it.
DosStatus console_out_byte(uint8_t byte);

// INT 21h 0Ch with 07h: empty the keyboard buffer, then wait for one key
// without echo. The key is discarded.
void flush_and_wait_key();

// INT 21h 3Fh on handle 0 with a count of 1: the byte read, or -1 when the
// input is at its end. A failed read returns some byte.
int16_t read_stdin_byte();

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

// INT 21h 19h: the current drive, 0 for A:.
uint8_t current_drive();

// INT 21h 47h: the current directory of `drive` (1 for A:) without drive
// letter and leading backslash, as a zero-ended text of at most 63 bytes in
// `directory`. Fails with dos_error::kInvalidDrive for a drive that does not
// exist.
DosStatus current_directory(uint8_t drive, char directory[64]);

// INT 21h 3Dh with access byte 00h (read-only, compatibility sharing mode).
// `path` is a zero-ended full path such as "C:\\USERINFO.DAT". Never creates
// a file. On a critical error no handle is left open.
DosStatus open_for_reading(const char* path, uint16_t& handle);

// INT 21h 3Fh: up to `count` bytes into `buffer`; `got` is 0 at the end of
// the file.
DosStatus read(uint16_t handle, uint8_t* buffer, uint16_t count, uint16_t& got);

// How many bytes the text file reader asks read() for at once: 512 for
// reads as DOS programs make them, or more, up to 32,768, from a port that
// reads that much from its system at once, so that the bytes go straight
// into the reader's buffer. Only a reader whose buffer holds more than one
// block asks (the x86-64 builds); the DOS program always reads 512.
uint16_t file_read_block();

// INT 21h 3Eh. After a critical error the handle is closed all the same.
DosStatus close(uint16_t handle);

// INT 21h 59h: the extended error of the last failed call (DOS 3.0 and later
// only; the caller checks the version).
uint16_t extended_error();

// INT 21h 0Dh. A critical error raised during the reset is answered with
// "ignore". Optional: nothing to do where no write is ever held back.
void disk_reset();

// ---------------------------------------------------------------------------
// Video
// ---------------------------------------------------------------------------

struct VideoMode {
  uint8_t mode;     // BIOS mode number; bit 7 clear
  uint8_t columns;  // characters per row
  uint8_t page;     // active display page
};

struct Cursor {
  uint8_t row;
  uint8_t column;
  uint16_t shape;  // start scan line in the high byte, end line in the low
};

// Where cells go in display memory, decided by the runtime once the
// geometry is known. Ports without display memory use only the sizes.
struct DisplayLayout {
  uint16_t segment;      // B800h for colour text modes, B000h for mode 7
  uint16_t page_offset;  // byte offset of the active page in the segment
  uint8_t columns;
  uint8_t rows;
  uint8_t page;
  bool wait_for_retrace;  // a CGA: wait for horizontal retrace per cell
};

// INT 10h 0Fh.
VideoMode video_mode();

// INT 10h 1130h: DL + 1, the number of rows when DL is the last row's
// number, as the service defines it; 25 when the service is absent (an MDA
// or CGA BIOS, which leaves DL as it was: 0). The IBM EGA and some other EGA
// cards put the number of rows in DL, which gives one more than the rows
// (26, 44): the port passes that on unchanged, and the runtime takes a count
// one more than a geometry it works in for that geometry
// (runtime/display_tables.h). A port without a BIOS gives its screen's
// rows.
uint8_t video_rows();

// The questions that tell display adapters apart; the runtime decides from
// the answers.
//
// INT 10h 1A00h: true when answered (AL = 1Ah, VGA and MCGA), with the
// active display's combination code (BL) in `code`.
bool display_combination(uint8_t& code);

// INT 10h 12h with BL = 10h: true when answered (BL changed, EGA and VGA),
// with BH (0 colour monitor, 1 monochrome) in `monochrome` and the switch
// settings (low nibble of CL) in `switches`.
bool ega_information(uint8_t& monochrome, uint8_t& switches);

// Bits 4 and 5 of the BIOS equipment word (0040:0010h), the initial video
// mode: 30h for monochrome, 10h or 20h for colour.
uint8_t equipment_video_bits();

// INT 10h EFh: true when a Hercules driver answers (DL changed).
bool hercules_driver_present();

// INT 10h 03h on `page`.
Cursor cursor(uint8_t page);

// INT 10h 02h on `page`.
void set_cursor_position(uint8_t page, uint8_t row, uint8_t column);

// INT 10h 01h.
void set_cursor_shape(uint16_t shape);
// The shape that hides the cursor (bit 5 of the start line set).
constexpr uint16_t kHiddenCursorShape = 0x2707;

// Tells the port where cells are stored. Called before the first
// `store_cells` and again after `set_video_mode`.
void set_display_layout(const DisplayLayout& layout);

// Stores `count` cells of `chars` with `attribute` at (row, column) of the
// layout's page, straight into display memory, without moving the display's
// cursor. Afterwards the page's cursor word in the BIOS data area
// (0040h:0050h + 2 * page) names (row, column + count). The run lies within
// one row.
void store_cells(uint8_t row, uint8_t column, const uint8_t* chars,
                 uint16_t count, uint8_t attribute);

// INT 10h 06h on the active page: moves the rectangle (inclusive corners) up
// by `lines` rows (1), or blanks it (0), filling with `attribute`.
void scroll_up(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
               uint8_t lines, uint8_t attribute);

// INT 10h 12h with BL = 30h, AL = 02h: 400 scan lines for the next mode set
// (VGA and MCGA). Optional: nothing to do on a display without scan lines.
void select_400_scan_lines();

// INT 10h 00h: sets a text mode, which blanks the display and selects page 0.
void set_video_mode(uint8_t mode);

// INT 10h 1002h: the 16 palette registers then the border colour. Optional:
// nothing to do on a display without a palette.
void set_palette(const uint8_t registers_and_border[17]);

// ---------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------

struct Keystroke {
  uint8_t character;
  uint8_t scan_code;
};

// INT 16h 01h (or 11h when `enhanced`): is a keystroke waiting? Never takes
// it. A port without a BIOS may wait a few milliseconds for input.
bool key_waiting(bool enhanced);

// INT 16h 00h (or 10h when `enhanced`): takes the next keystroke, waiting for
// one when none is there.
Keystroke read_key(bool enhanced);

// The machine model byte at F000:FFFEh.
uint8_t machine_model();

// The BIOS keyboard status byte at 0040:0096h.
uint8_t keyboard_status_byte();
// Its bit set for an enhanced 101/102-key keyboard.
constexpr uint8_t kEnhancedKeyboardBit = 0x10;

}  // namespace pc
