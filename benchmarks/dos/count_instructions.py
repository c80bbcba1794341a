"""Counts the instructions of one run of MOLTVANE.COM, a match (`MOLTVANE
NEWUSER` on examples/USERINFO.DAT), by function of the program, on an x86
emulator (the unicorn engine, Debian's python3-unicorn) in which this script
answers the DOS and BIOS services itself: a DOS 5 with standard input NUL and
standard output NUL (`nul`, the default) or the console (`screen`), a VGA in
80 by 25 colour text mode. It tells where the instructions of a run go; the
cycles that count are DOSBox's (measure_dos_cycles.py), which add the time
of the DOS and BIOS services to these instructions.

Usage (with Debian's python3, which sees python3-unicorn):
  count_instructions.py [--screen] [--calls] [--from N --to M]
      [MOLTVANE.COM [MOLTVANE.elf]]
Without files it takes build/dos/MOLTVANE.COM and its MOLTVANE.elf (the
symbols). --calls lists the DOS and BIOS calls with the instruction count at
each, which marks the steps of the run; --from and --to count by function
only the instructions between two such counts; --trace lists those
instructions one a line instead, each disassembled (objdump)."""

import argparse
import bisect
import collections
import os
import signal
import subprocess
import sys

from unicorn import UC_ARCH_X86, UC_HOOK_CODE, UC_HOOK_INTR, UC_MODE_16, Uc
from unicorn import x86_const as x86

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SEGMENT = 0x1000
TAIL = b" NEWUSER"
CALLER_HANDLE = 5
NUL_WORD = 0x8084
CONSOLE_WORD = 0x80D3


def functions(elf):
    """(start, size, name) of every function, in address order."""
    found = []
    listing = subprocess.run(["nm", "-S", "-C", elf], capture_output=True,
                             text=True, check=True).stdout
    for line in listing.splitlines():
        fields = line.split(None, 3)
        if len(fields) == 4 and fields[2] in "tT":
            found.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
    return sorted(found)


def disassembly(elf):
    """The instruction at each address of the program, as objdump shows it."""
    found = {}
    listing = subprocess.run(
        ["objdump", "-d", "-m", "i8086", "--no-show-raw-insn", "-C", elf],
        capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        address, _, instruction = line.partition(":")
        try:
            found[int(address, 16)] = instruction.strip()
        except ValueError:
            pass
    return found


class Run:
    def __init__(self, program, caller_file, screen):
        self.caller_file = caller_file
        self.read_at = 0
        self.screen = screen
        self.output = bytearray()
        self.calls = []
        self.places = []
        self.uc = Uc(UC_ARCH_X86, UC_MODE_16)
        uc = self.uc
        uc.mem_map(0, 0x110000)
        uc.mem_write(SEGMENT * 16 + 0x100, program)
        psp = bytearray(256)
        psp[0:2] = b"\xcd\x20"
        psp[2:4] = (0x9FFF).to_bytes(2, "little")  # the first segment after
        psp[0x18:0x2C] = bytes([1, 1, 1, 0, 2] + [0xFF] * 15)  # handles
        psp[0x80] = len(TAIL)
        psp[0x81:0x82 + len(TAIL)] = TAIL + b"\r"
        uc.mem_write(SEGMENT * 16, bytes(psp))
        uc.mem_write(0x449, b"\x03")  # the BIOS's video mode byte
        for register in (x86.UC_X86_REG_CS, x86.UC_X86_REG_DS,
                         x86.UC_X86_REG_ES, x86.UC_X86_REG_SS):
            uc.reg_write(register, SEGMENT)
        uc.reg_write(x86.UC_X86_REG_SP, 0xFFFE)
        uc.hook_add(UC_HOOK_CODE, self.step)
        uc.hook_add(UC_HOOK_INTR, self.service)

    def step(self, uc, address, size, _):
        self.places.append(address - SEGMENT * 16)

    def get(self, register):
        return self.uc.reg_read(register)

    def put(self, register, value):
        self.uc.reg_write(register, value & 0xFFFF)

    def carry(self, on):
        flags = self.get(x86.UC_X86_REG_EFLAGS)
        self.uc.reg_write(x86.UC_X86_REG_EFLAGS,
                          flags | 1 if on else flags & ~1)

    def memory(self, segment_register, offset_register):
        return (self.get(segment_register) * 16 + self.get(offset_register))

    def service(self, uc, number, _):
        ax = self.get(x86.UC_X86_REG_AX)
        ah = ax >> 8
        self.calls.append((len(self.places), number, ax))
        if number == 0x21:
            self.carry(False)
            if ah == 0x30:
                self.put(x86.UC_X86_REG_AX, 0x0005)
                self.put(x86.UC_X86_REG_BX, 0)
                self.put(x86.UC_X86_REG_CX, 0)
            elif ah == 0x33:
                self.put(x86.UC_X86_REG_DX, 0)
            elif ah == 0x35:
                self.put(x86.UC_X86_REG_BX, 0)
                uc.reg_write(x86.UC_X86_REG_ES, 0)
            elif ah == 0x44:
                handle = self.get(x86.UC_X86_REG_BX)
                self.put(x86.UC_X86_REG_DX, CONSOLE_WORD if handle == 1 and
                         self.screen else NUL_WORD)
            elif ah == 0x19:
                self.put(x86.UC_X86_REG_AX, (ax & 0xFF00) | 2)
            elif ah == 0x47:
                uc.mem_write(self.memory(x86.UC_X86_REG_DS,
                                         x86.UC_X86_REG_SI), b"\0")
            elif ah == 0x3D:
                self.put(x86.UC_X86_REG_AX, CALLER_HANDLE)
            elif ah == 0x3F:
                count = self.get(x86.UC_X86_REG_CX)
                got = b""
                if self.get(x86.UC_X86_REG_BX) == CALLER_HANDLE:
                    got = self.caller_file[self.read_at:self.read_at + count]
                    self.read_at += len(got)
                uc.mem_write(self.memory(x86.UC_X86_REG_DS,
                                         x86.UC_X86_REG_DX), got)
                self.put(x86.UC_X86_REG_AX, len(got))
            elif ah == 0x40:
                count = self.get(x86.UC_X86_REG_CX)
                self.output += uc.mem_read(
                    self.memory(x86.UC_X86_REG_DS, x86.UC_X86_REG_DX), count)
                self.put(x86.UC_X86_REG_AX, count)
            elif ah == 0x06:
                self.output.append(self.get(x86.UC_X86_REG_DX) & 0xFF)
            elif ah == 0x4C:
                self.exit_code = ax & 0xFF
                uc.emu_stop()
            elif ah == 0x59:
                self.put(x86.UC_X86_REG_AX, 0)
        elif number == 0x10:
            if ah == 0x0F:
                self.put(x86.UC_X86_REG_AX, 0x5003)
                self.put(x86.UC_X86_REG_BX, 0)
            elif ax == 0x1130:
                self.put(x86.UC_X86_REG_DX, 24)
            elif ax == 0x1A00:
                self.put(x86.UC_X86_REG_AX, 0x1A)
                self.put(x86.UC_X86_REG_BX, 0x08)
            elif ah == 0x12:
                self.put(x86.UC_X86_REG_BX, 0x0003)
                self.put(x86.UC_X86_REG_CX, 0x0009)
            elif ah == 0x03:
                self.put(x86.UC_X86_REG_DX, 0x0500)
                self.put(x86.UC_X86_REG_CX, 0x0607)
        elif number == 0x20:
            self.exit_code = 0
            uc.emu_stop()

    def run(self):
        self.exit_code = None
        self.uc.emu_start(SEGMENT * 16 + 0x100, 0)


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # quiet under head
    parser = argparse.ArgumentParser()
    parser.add_argument("--screen", action="store_true")
    parser.add_argument("--calls", action="store_true")
    parser.add_argument("--trace", action="store_true")
    parser.add_argument("--from", dest="first", type=int, default=0)
    parser.add_argument("--to", dest="last", type=int)
    parser.add_argument("files", nargs="*")
    options = parser.parse_args()
    program = (options.files[0] if options.files else
               os.path.join(ROOT, "build", "dos", "MOLTVANE.COM"))
    elf = (options.files[1] if len(options.files) > 1 else
           os.path.splitext(program)[0] + ".elf")
    with open(program, "rb") as f:
        image = f.read()
    with open(os.path.join(ROOT, "examples", "USERINFO.DAT"), "rb") as f:
        caller_file = f.read()
    table = functions(elf)
    starts = [start for start, _, _ in table]

    def name(place):
        i = bisect.bisect_right(starts, place) - 1
        if i >= 0 and place < table[i][0] + table[i][1]:
            return table[i][2]
        return "%04Xh" % place

    run = Run(image, caller_file, options.screen)
    run.run()
    print("exit code %s, %d instructions, standard output %r" % (
        run.exit_code, len(run.places), bytes(run.output)))
    if options.calls:
        for at, number, ax in run.calls:
            print("%6d INT %02Xh AX=%04Xh" % (at, number, ax))
    if options.trace:
        listing = disassembly(elf)
        first = options.first
        for at, place in enumerate(run.places[first:options.last], first):
            print("%6d %04X %s" % (at, place, listing.get(place, name(place))))
        return 0
    counts = collections.Counter(
        name(place) for place in run.places[options.first:options.last])
    for function, count in counts.most_common():
        print("%6d %s" % (count, function))


if __name__ == "__main__":
    sys.exit(main())
