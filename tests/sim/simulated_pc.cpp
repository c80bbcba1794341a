#include "tests/sim/simulated_pc.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "level_check/program.h"
#include "platform/emulated_pc/command_tail_area.h"

// Only its address is used, as the zero point of the offsets in code_place(); the char itself is
// not read.
extern "C" const char __executable_start;  // set by the linker

namespace sim {
namespace {

// Thrown by the process-ending services; caught by run().
struct ProcessEnded {
  int code;
  // Set by terminate_dos1(), which carries code 0, so a test can tell that ending from
  // terminate(0).
  bool dos1;
};

// The limit of empty polls in one run, so that a program polling in a loop fails its test instead
// of hanging it. A key that arrives does not reset the count: 200,000 empty polls return false and
// the next one throws.
constexpr long kPollsBeforeHung = 200000;

// The place of one handle in a file. The bytes stay in Machine::files under the same path, so two
// handles on one path keep separate positions.
struct OpenFile {
  std::string path;
  std::size_t position = 0;
};

// One run on the simulated PC: the machine as the test set it up (its keys
// and files used up as the run goes), the result being gathered, and the
// PC's own state.
struct SimulatedRun {
  // A copy, so using up its keys leaves the test's own Machine unchanged and ready for another
  // run.
  Machine machine;
  Result result;
  // The cells, the page's cursor word and the display's cursor: the screen
  // the Linux port draws from, reached only through the strict checks of the
  // video services below.
  emulated_pc::Screen screen{25, 80};
  uint8_t mode = 3;
  uint8_t page = 0;
  uint16_t shape = 0x0607;
  pc::DisplayLayout layout{};
  // Cleared again by set_video_mode(), so that store_cells() refuses to draw until the program has
  // set a layout for the new mode.
  bool layout_set = false;
  bool in_disk_reset = false;
  // Written by status_of() for each fault it reports; a call that succeeds leaves it as it is.
  uint16_t last_extended_error = 0;
  std::map<uint16_t, OpenFile> handles;
  // DOS gives handles 0 to 4 to the standard devices, so the first file gets 5. Numbers are not
  // reused after a close, so a stale handle is noticed instead of reaching another file.
  uint16_t next_handle = 5;
  std::size_t stdin_position = 0;
  std::size_t output_bytes = 0;  // taken by standard output's device
  long empty_polls = 0;
  std::string tail_area;  // the 127 bytes of the command-tail area
};

// The run under way: set by run() for as long as the program runs.
SimulatedRun* run_under_way = nullptr;

// The reference is good only until run() returns, as the SimulatedRun is a local variable there. A
// service called outside a run throws here rather than follow a null pointer.
SimulatedRun& current_run() {
  if (run_under_way == nullptr)
    throw std::logic_error("no simulated run under way");
  return *run_under_way;
}

// A rectangle of the screen, 0-based and inclusive, that a call may name.
void check_within_screen(int top, int left, int bottom, int right) {
  const emulated_pc::Screen& screen = current_run().screen;
  // The arguments are int so that the end of a run of cells cannot wrap: column 79 with 2 cells
  // gives right = 80, which an 80-column screen refuses.
  if (top > bottom || left > right || bottom >= screen.rows() ||
      right >= screen.columns()) {
    throw std::out_of_range("outside the screen: rows " + std::to_string(top) +
                            " to " + std::to_string(bottom) + ", columns " +
                            std::to_string(left) + " to " +
                            std::to_string(right));
  }
}

// Builds the bytes that command_tail_byte() serves. A raw area is cut or filled with zeros to the
// fixed size, so a test need give only its first bytes.
std::string tail_area(const Machine& m) {
  if (m.raw_tail_area) {
    std::string area = *m.raw_tail_area;
    area.resize(emulated_pc::kCommandTailAreaSize, '\0');
    return area;
  }
  const emulated_pc::CommandTailArea area =
      emulated_pc::command_tail_area(m.tail);
  return std::string(area.begin(), area.end());
}

// With the BIOS buffer empty, the next key pressed later arrives in it.
void take_a_key_pressed_later(Machine& machine) {
  // Moves one key at most, and only into an empty buffer. The other later keys therefore stay out
  // of reach of the flush in flush_and_wait_key().
  if (machine.typed_ahead.empty() && !machine.pressed_later.empty()) {
    machine.typed_ahead.push_back(machine.pressed_later.front());
    machine.pressed_later.pop_front();
  }
}

// Serves read_key(). Where a BIOS would wait on an empty buffer, this throws at once, since
// nothing can add a key while the program is inside the call.
pc::Keystroke next_key() {
  SimulatedRun& simulated = current_run();
  take_a_key_pressed_later(simulated.machine);
  if (simulated.machine.typed_ahead.empty()) {
    throw std::runtime_error("the program waits for a key that never comes");
  }
  const pc::Keystroke key = simulated.machine.typed_ahead.front();
  simulated.machine.typed_ahead.pop_front();
  return key;
}

// Completes the Result, which already holds the events and counters. It calls current_run(), so
// run() must clear run_under_way only afterwards.
void finish(Result& r) {
  SimulatedRun& simulated = current_run();
  r.mode = simulated.mode;
  r.columns = static_cast<uint8_t>(simulated.screen.columns());
  r.rows = static_cast<uint8_t>(simulated.screen.rows());
  r.cells = simulated.screen.cells();
  r.cursor_row = static_cast<uint8_t>(simulated.screen.cursor_row());
  r.cursor_column = static_cast<uint8_t>(simulated.screen.cursor_column());
  r.cursor_shape = simulated.shape;
  r.break_checking = simulated.machine.break_checking;
  r.layout = simulated.layout;
  for (const auto& [handle, file] : simulated.handles)
    r.open_handles.push_back(handle);
  // Both queues count: one key in the buffer and two not yet pressed give 3.
  r.keys_left = simulated.machine.typed_ahead.size() +
                simulated.machine.pressed_later.size();
  // Cannot wrap below zero, as read_stdin_byte() stops advancing at the end of the bytes.
  r.stdin_bytes_left =
      simulated.machine.stdin_bytes.size() - simulated.stdin_position;
}

// Turns a Fault of the test into the status a service returns. A critical error takes precedence:
// the fault's dos_error is then not passed on.
pc::DosStatus status_of(const Fault& fault) {
  pc::DosStatus status;
  if (fault.critical) {
    status.critical = true;
    status.critical_error = *fault.critical;
    // Extended error codes came with DOS 3, so under DOS 2 the critical error carries 0. In the
    // same way extended_error() throws there.
    if (current_run().machine.dos_version.major < 3) {
      status.critical_error.extended_error = 0;
    }
  } else {
    status.error = fault.dos_error;
  }
  current_run().last_extended_error = fault.extended_error;
  return status;
}

// Whether standard output's device takes one more byte: nothing when it
// does, else the failed write's status (the byte is lost).
std::optional<pc::DosStatus> output_failure() {
  SimulatedRun& simulated = current_run();
  const auto& fault = simulated.machine.output_fault;
  // One call stands for one byte, and only accepted bytes are counted, so once the limit is
  // reached the later ones fail too. With good_bytes 3 the count goes from 0 to 3 over three calls
  // and the fourth fails.
  if (!fault || simulated.output_bytes < fault->good_bytes) {
    ++simulated.output_bytes;
    return std::nullopt;
  }
  ++simulated.result.failed_output_writes;
  return status_of(fault->fault);
}

// The answers a BIOS of the machine's adapter gives: a VGA or MCGA its
// display combination code, an EGA its information (a VGA answers that too,
// but is never asked), and the equipment word's initial video mode.
AdapterAnswers answers_for(const Machine& m) {
  using runtime::Adapter;
  AdapterAnswers answers;
  const bool mono = m.monochrome_display;
  switch (m.adapter) {
    case Adapter::Vga:
      answers.display_combination = mono ? 0x07 : 0x08;
      break;
    case Adapter::Mcga:
      // The monochrome display decides first: with both flags set the answer is 0Bh, and
      // colour_200_line matters only on a colour display.
      answers.display_combination =
          mono ? 0x0B : (m.colour_200_line ? 0x0A : 0x0C);
      break;
    case Adapter::Ega:
      // The pair is BH, then CL, in the order ega_information() hands them out. A 200-line colour
      // display gives 0 and 08h.
      answers.ega_information = {static_cast<uint8_t>(mono ? 1 : 0),
                                 m.colour_200_line ? 0x08 : 0x09};
      break;
    // The defaults stand: neither optional service answers, and the equipment bits stay 20h.
    case Adapter::Cga:
      break;
    case Adapter::Monochrome:
    case Adapter::Hercules:
      // Both adapters replace the default 20h, so only hercules_driver tells one from the other.
      answers.equipment_video_bits = 0x30;
      answers.hercules_driver = m.adapter == Adapter::Hercules;
      break;
  }
  return answers;
}

// CGA and MCGA have no monochrome text mode and no memory at B000h.
bool has_monochrome_memory(runtime::Adapter adapter) {
  // Any adapter not named here counts as having that memory, EGA and VGA included. store_cells()
  // and set_video_mode() rely on this to refuse B000h and mode 7.
  return adapter != runtime::Adapter::Cga && adapter != runtime::Adapter::Mcga;
}

// Works the answers out at the first question and keeps them in the run's copy of the machine. Raw
// answers from the test are already in place and so win over the adapter, but
// has_monochrome_memory() still goes by machine.adapter.
const AdapterAnswers& adapter_answers() {
  SimulatedRun& simulated = current_run();
  if (!simulated.machine.adapter_answers) {
    simulated.machine.adapter_answers = answers_for(simulated.machine);
  }
  return *simulated.machine.adapter_answers;
}

}  // namespace

// The row must be from 1 to rows, as the index is not checked. On 80 columns row 2 starts at cell
// (2 - 1) * 80 = 80. Characters come out as the raw bytes of the screen.
std::string Result::row_text(int row) const {
  std::string text;
  for (int c = 0; c < columns; ++c) {
    text += static_cast<char>(
        cells[static_cast<std::size_t>(row - 1) * columns + c].character);
  }
  return text;
}

// Also true when there are no cells, as in a Result that no run has filled.
bool Result::all_attributes_are(uint8_t attribute) const {
  return std::all_of(cells.begin(), cells.end(), [attribute](const Cell& c) {
    return c.attribute == attribute;
  });
}

Result run(const Machine& machine, const std::function<void()>& program) {
  SimulatedRun simulated;
  simulated.machine = machine;
  simulated.mode = machine.mode;
  simulated.page = machine.page;
  simulated.shape = machine.cursor_shape;
  simulated.tail_area = tail_area(machine);
  // Must be set before the program starts, as the services find their state through it. The paths
  // out of the try block clear it again, since it points to a local variable.
  run_under_way = &simulated;
  // The size comes first, because the places of the cursor and the cells depend on it.
  simulated.screen.resize(machine.rows, machine.columns);
  simulated.screen.set_cursor_position(machine.cursor_row,
                                       machine.cursor_column);
  // Cells beyond the screen are ignored, and a short list leaves the rest as the screen made them.
  // On 80 columns, index 85 is row 1, column 5, both counted from 0.
  for (std::size_t i = 0;
       i < machine.initial_cells.size() && i < simulated.screen.cells().size();
       ++i) {
    simulated.screen.cell(static_cast<int>(i) / machine.columns,
                          static_cast<int>(i) % machine.columns) =
        Cell{machine.initial_cells[i].first, machine.initial_cells[i].second};
  }
  try {
    if (program) {
      program();
    } else {
      level_check::run_moltvane();
    }
    run_under_way = nullptr;
    // Thrown inside the try block, so the catch (...) below takes it and passes it on to the test.
    throw std::logic_error("the program returned instead of ending the run");
  } catch (const ProcessEnded& ended) {
    simulated.result.exit_code = ended.code;
    simulated.result.ended_through_dos1 = ended.dos1;
  } catch (...) {
    // Anything but ProcessEnded reaches the test as its own exception, and finish() is skipped, so
    // there is no Result to look at.
    run_under_way = nullptr;
    throw;
  }
  finish(simulated.result);
  run_under_way = nullptr;
  return simulated.result;
}

Machine machine_with_caller_file(const std::string& bytes,
                                 const std::string& tail) {
  Machine m;
  // open_for_reading() looks the path up as an exact string, so the program must ask for it in
  // this spelling and case.
  m.files["C:\\USERINFO.DAT"].bytes = bytes;
  m.tail = tail;
  // With the null device and no stdin_bytes, a read of standard input gives the end at once; with
  // the default console device it would throw.
  m.stdin_device = kNulDevice;
  return m;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace sim

// ---------------------------------------------------------------------------
// The machine interface, served by the simulated PC.
// ---------------------------------------------------------------------------
namespace pc {

using sim::current_run;

DosVersion dos_version() { return current_run().machine.dos_version; }

uint8_t command_tail_byte(uint8_t index) {
  // The area has 127 bytes, and tail_area() has filled it to full length, so an index that passes
  // this check is within the string.
  if (index > 126) throw std::out_of_range("read past the command-tail area");
  return static_cast<uint8_t>(current_run().tail_area[index]);
}

bool break_checking() { return current_run().machine.break_checking; }
// Changes the run's machine, from which finish() takes the final setting, so a test can see
// whether the program put it back.
void set_break_checking(bool on) {
  current_run().machine.break_checking = on;
  current_run().result.events.push_back(on ? "break on" : "break off");
}

// No handler code runs here: critical errors come back in a DosStatus. The first flag follows the
// latest call and the second stays set, so a test can tell a restored handler from one never
// installed.
void install_critical_error_handler(DosVersion) {
  current_run().result.critical_handler_installed = true;
  current_run().result.critical_handler_ever_installed = true;
  current_run().result.events.push_back("install handler");
}
void restore_critical_error_handler() {
  current_run().result.critical_handler_installed = false;
  current_run().result.events.push_back("restore handler");
}

// Does not return. The exception unwinds through the program, running destructors on its way; a
// catch (...) there would swallow the ending, and a noexcept function would stop the whole test
// process.
void terminate(uint8_t code) { throw sim::ProcessEnded{code, false}; }
void terminate_dos1() { throw sim::ProcessEnded{0, true}; }

CodePlace code_place(const void* return_address) {
  // Subtracting the start removes the load address, so the place does not change when the system
  // loads the program elsewhere. The offset is split into its high and low 16 bits: 12345h gives
  // 0001h and 2345h.
  const auto offset =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(return_address) -
                            reinterpret_cast<uintptr_t>(&__executable_start));
  const CodePlace place{static_cast<uint16_t>(offset >> 16),
                        static_cast<uint16_t>(offset & 0xFFFF)};
  current_run().result.last_place = place;
  return place;
}

bool device_information(uint16_t handle, uint16_t& info) {
  // Leaves info untouched, so the caller must look at the return value first.
  if (current_run().machine.device_information_fails) return false;
  if (handle == 0)
    info = current_run().machine.stdin_device;
  else if (handle == 1)
    info = current_run().machine.stdout_device;
  else
    throw std::logic_error("device information of another handle");
  return true;
}

uint16_t write_stdout_bytes(const uint8_t* bytes, uint16_t count,
                            DosStatus& failure) {
  for (uint16_t i = 0; i < count; ++i) {
    // Handle 1 may be written while it is the console only if DOS could not say what it is;
    // otherwise the write throws.
    if (current_run().machine.stdout_device == sim::kConsoleDevice &&
        !current_run().machine.device_information_fails) {
      throw std::logic_error("handle 1 written while it is the console");
    }
    if (const auto found = sim::output_failure()) {
      // A DOS error drops the byte but still counts it, while a critical error stops the call. In
      // a fresh run with good_bytes 3, writing 5 bytes returns 5 for a DOS error and 3, with
      // failure filled in, for a critical one.
      if (!found->critical) continue;  // the byte is lost
      failure = *found;
      return i;
    }
    // A program that could not ask DOS about handle 1 may write to it: the
    // bytes reach the console device.
    if (current_run().machine.stdout_device == sim::kConsoleDevice) {
      current_run().screen.teletype(bytes[i]);
    } else {
      current_run().result.stdout_bytes += static_cast<char>(bytes[i]);
    }
  }
  return count;
}

DosStatus console_out_byte(uint8_t byte) {
  // Function 06h takes FFh in DL as a request for input, so this byte cannot be printed through
  // it.
  if (byte == 0xFF) throw std::logic_error("FFh through the console output");
  // Recorded before the device is asked, so console_output also holds bytes whose write then
  // fails.
  current_run().result.console_output += static_cast<char>(byte);
  if (auto failure = sim::output_failure()) {
    // A plain DOS error thus looks like success to the program, though the byte is lost; only a
    // critical error shows.
    failure->error = 0;  // function 06h reports no error of its own
    return *failure;
  }
  if (current_run().machine.stdout_device == sim::kConsoleDevice) {
    current_run().screen.teletype(byte);
  } else {
    current_run().result.stdout_bytes += static_cast<char>(byte);
  }
  return DosStatus{};
}

// Keys typed ahead cannot end the wait; the first later key does, and is used up without entering
// the buffer. With A typed ahead and B and C pressed later, A and B are gone and C is left.
void flush_and_wait_key() {
  current_run().result.events.push_back("key wait");
  current_run().machine.typed_ahead.clear();
  if (current_run().machine.pressed_later.empty()) {
    throw std::runtime_error("the program waits for a key that never comes");
  }
  current_run().machine.pressed_later.pop_front();
}

int16_t read_stdin_byte() {
  sim::SimulatedRun& simulated = current_run();
  if (simulated.machine.stdin_device == sim::kConsoleDevice) {
    throw std::logic_error("standard input read while it is the console");
  }
  if (simulated.stdin_position >= simulated.machine.stdin_bytes.size())
    return -1;
  // Converted through uint8_t so that a byte FFh gives 255 and not -1, which means the end of the
  // input.
  return static_cast<uint8_t>(
      simulated.machine.stdin_bytes[simulated.stdin_position++]);
}

uint8_t current_drive() { return current_run().machine.current_drive; }

DosStatus current_directory(uint8_t drive, char directory[64]) {
  // Drives count from 1 here (3 is C:), while current_drive() counts from 0 (2 is C:). A drive
  // that is not listed fails before the configured fault is looked at.
  const auto found = current_run().machine.directories.find(drive);
  if (found == current_run().machine.directories.end()) {
    DosStatus status;
    status.error = dos_error::kInvalidDrive;
    return status;
  }
  const sim::Fault& fault = current_run().machine.current_directory_fault;
  if (fault.dos_error != 0 || fault.critical) return sim::status_of(fault);
  const std::string& text = found->second;
  // The buffer holds 64 bytes and the last is kept for the terminator, so a directory of 70
  // characters is cut to 63.
  const std::size_t length = std::min<std::size_t>(text.size(), 63);
  std::copy_n(text.begin(), length, directory);
  directory[length] = '\0';
  return DosStatus{};
}

DosStatus open_for_reading(const char* path, uint16_t& handle) {
  sim::SimulatedRun& simulated = current_run();
  // Recorded before the lookup, so opened_paths includes the attempts that fail.
  simulated.result.opened_paths.push_back(path);
  const auto found = simulated.machine.files.find(path);
  if (found == simulated.machine.files.end()) {
    DosStatus status;
    status.error = simulated.machine.missing_file_error;
    return status;
  }
  const sim::Fault& fault = found->second.open;
  if (fault.dos_error != 0 || fault.critical) return sim::status_of(fault);
  // The handle is written only on success; after a failed open the caller's variable is unchanged.
  handle = simulated.next_handle++;
  simulated.handles[handle] = sim::OpenFile{path, 0};
  return DosStatus{};
}

DosStatus read(uint16_t handle, uint8_t* buffer, uint16_t count,
               uint16_t& got) {
  sim::SimulatedRun& simulated = current_run();
  const auto open = simulated.handles.find(handle);
  if (open == simulated.handles.end())
    throw std::logic_error("read of a closed handle");
  const sim::SimFile& file = simulated.machine.files.at(open->second.path);
  const std::size_t position = open->second.position;
  // The count asked for decides, not the bytes left in the file. With read_fails_at 1000 and reads
  // of 512, the first ends at 512 and succeeds; the second would end at 1024 and fails. The
  // position does not move, so the same read fails again.
  if (file.read_fails_at != std::string::npos &&
      position + count > file.read_fails_at) {
    simulated.result.file_reads.push_back({handle, count, 0});
    return sim::status_of(file.read);
  }
  // At the end of the file this is 0, and the read succeeds with got = 0, which is how DOS reports
  // the end.
  const std::size_t available =
      position < file.bytes.size() ? file.bytes.size() - position : 0;
  got = static_cast<uint16_t>(std::min<std::size_t>(count, available));
  simulated.result.file_reads.push_back({handle, count, got});
  std::copy_n(file.bytes.begin() + static_cast<std::ptrdiff_t>(position), got,
              buffer);
  open->second.position += got;
  return DosStatus{};
}

uint16_t file_read_block() {
  // The size comes from the test's Machine, so a value out of range is an error in the test's
  // set-up.
  const uint16_t block = current_run().machine.file_read_block;
  if (block < 512 || block > 32768) {
    throw std::logic_error("a port reads 512 to 32,768 bytes at once, not " +
                           std::to_string(block));
  }
  return block;
}

DosStatus close(uint16_t handle) {
  sim::SimulatedRun& simulated = current_run();
  // Takes every request, whereas the "close" event below is recorded only for a handle that is
  // open.
  simulated.result.close_calls.push_back(handle);
  const auto open = simulated.handles.find(handle);
  if (open == simulated.handles.end()) {
    DosStatus status;
    status.error = dos_error::kInvalidHandle;
    return status;
  }
  simulated.result.events.push_back("close");
  // Looked up before the erase, which makes the iterator invalid.
  const sim::Fault fault = simulated.machine.files.at(open->second.path).close;
  simulated.handles.erase(open);  // closed even when DOS reports a failure
  if (fault.dos_error != 0 || fault.critical) return sim::status_of(fault);
  return DosStatus{};
}

uint16_t extended_error() {
  if (current_run().machine.dos_version.major < 3) {
    throw std::logic_error("extended error asked under DOS 2");
  }
  return current_run().last_extended_error;
}

void disk_reset() {
  ++current_run().result.disk_resets;
  // A critical error here is answered with "ignore": nothing follows.
}

VideoMode video_mode() {
  return VideoMode{current_run().mode,
                   static_cast<uint8_t>(current_run().screen.columns()),
                   current_run().page};
}

uint8_t video_rows() {
  const int rows = current_run().screen.rows();
  return static_cast<uint8_t>(
      current_run().machine.bios_counts_rows_in_dl ? rows + 1 : rows);
}

bool display_combination(uint8_t& code) {
  const auto& answer = sim::adapter_answers().display_combination;
  // Without an answer the code keeps its old value, so only the return value tells;
  // ega_information() works the same way.
  if (answer) code = *answer;
  return answer.has_value();
}

bool ega_information(uint8_t& monochrome, uint8_t& switches) {
  const auto& answer = sim::adapter_answers().ega_information;
  if (answer) {
    monochrome = answer->first;
    switches = answer->second;
  }
  return answer.has_value();
}

uint8_t equipment_video_bits() {
  return sim::adapter_answers().equipment_video_bits;
}

bool hercules_driver_present() {
  return sim::adapter_answers().hercules_driver;
}

Cursor cursor(uint8_t page) {
  if (page != current_run().page)
    throw std::logic_error("cursor of another page");
  // Reports the page's cursor word, which the Screen holds apart from the display's cursor that
  // finish() records.
  const emulated_pc::Screen& screen = current_run().screen;
  return Cursor{static_cast<uint8_t>(screen.word_row()),
                static_cast<uint8_t>(screen.word_column()),
                current_run().shape};
}

void set_cursor_position(uint8_t page, uint8_t row, uint8_t column) {
  if (page != current_run().page)
    throw std::logic_error("cursor set on another page");
  ++current_run().result.cursor_position_sets;
  current_run().screen.set_cursor_position(row, column);
}

void set_cursor_shape(uint16_t shape) {
  ++current_run().result.cursor_shape_sets;
  current_run().result.events.push_back("cursor shape");
  current_run().shape = shape;
}

// Only stores the layout; store_cells() checks it against the screen when something is drawn.
void set_display_layout(const DisplayLayout& layout) {
  current_run().layout = layout;
  current_run().layout_set = true;
}

void store_cells(uint8_t row, uint8_t column, const uint8_t* chars,
                 uint16_t count, uint8_t attribute) {
  sim::SimulatedRun& simulated = current_run();
  if (!simulated.layout_set)
    throw std::logic_error("cells stored before a layout");
  // The Screen is addressed by row and column, so a layout for another size would not show in the
  // cells; it has to be refused here.
  if (simulated.layout.columns != simulated.screen.columns() ||
      simulated.layout.rows != simulated.screen.rows()) {
    throw std::logic_error("layout does not match the display");
  }
  if (simulated.layout.segment == 0xB000 &&
      !sim::has_monochrome_memory(simulated.machine.adapter)) {
    throw std::logic_error(
        "cells stored at B000h, where this adapter has none");
  }
  // The run lies within one row of the screen.
  if (count > 0) sim::check_within_screen(row, column, row, column + count - 1);
  simulated.screen.store_cells(row, column, chars, count, attribute);
}

void scroll_up(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
               uint8_t lines, uint8_t attribute) {
  sim::check_within_screen(top, left, bottom, right);
  current_run().screen.scroll_up(top, left, bottom, right, lines, attribute);
}

void select_400_scan_lines() {
  // A VGA BIOS applies this choice at the next mode set, so its place before "mode set" in the
  // events is what counts.
  current_run().result.events.push_back("400 scan lines");
}

void set_video_mode(uint8_t mode) {
  sim::SimulatedRun& simulated = current_run();
  // Refused before anything changes, so no mode set is counted for it.
  if (mode == 7 && !sim::has_monochrome_memory(simulated.machine.adapter)) {
    throw std::logic_error("mode 7 set on an adapter that has none");
  }
  ++simulated.result.mode_sets;
  simulated.result.events.push_back("mode set");
  simulated.mode = mode;
  simulated.page = 0;
  // Modes 0 and 1 get 40 columns and the others 80, always with 25 rows, so a screen that started
  // with more rows loses them.
  simulated.screen.set_mode(25, mode <= 1 ? 40 : 80);
  // The high byte is the cursor's first scan line and the low byte its last: 11 to 12 in mode 7,
  // else 6 to 7.
  simulated.shape = mode == 7 ? 0x0B0C : 0x0607;
  simulated.layout_set = false;
}

void set_palette(const uint8_t registers_and_border[17]) {
  ++current_run().result.palette_loads;
  // The caller must pass 17 bytes, as the parameter is only a pointer. Each load replaces the one
  // before, so the Result keeps the last.
  current_run().result.last_palette.assign(registers_and_border,
                                           registers_and_border + 17);
}

bool key_waiting(bool enhanced) {
  sim::SimulatedRun& simulated = current_run();
  simulated.result.used_enhanced_keyboard = enhanced;
  // The poll itself brings the next later key in. The key then stays in the buffer until
  // read_key() takes it, so repeated polls go on returning true.
  sim::take_a_key_pressed_later(simulated.machine);
  if (simulated.machine.typed_ahead.empty()) {
    if (++simulated.empty_polls > sim::kPollsBeforeHung) {
      throw std::runtime_error("the program waits for a key that never comes");
    }
    return false;
  }
  return true;
}

Keystroke read_key(bool enhanced) {
  // Overwritten by each poll and read, so the Result shows the choice made in the last one.
  current_run().result.used_enhanced_keyboard = enhanced;
  return sim::next_key();
}

uint8_t machine_model() { return current_run().machine.model_byte; }
uint8_t keyboard_status_byte() { return current_run().machine.keyboard_status; }

}  // namespace pc
