"""Checks the place of an error report against MOLTVANE.COM and its link
map: the offset must be the return address of a call, in the level
check's code, of the service that failed."""

import re
import struct
import subprocess

# A code section of the link map: " .text.<mangled name>", then its address
# and size on the same line or the next one. With one section per function,
# the section names the function, also for functions that the link-time
# optimiser made local or cloned (".constprop.0", ".isra.0").
SECTION_NAME = re.compile(r"^ \.text\.(\S+)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+))?")
ADDRESS_LINE = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+\S")
CLONE_SUFFIX = re.compile(r"(\.(constprop|isra|part|cold)\.\d+)+$")


def demangled(names):
    result = subprocess.run(["c++filt"], input="\n".join(names), text=True,
                            capture_output=True, check=True)
    return result.stdout.split("\n")


class CodeMap:
    def __init__(self, com_path, map_path):
        with open(com_path, "rb") as f:
            self.image = f.read()
        with open(map_path) as f:
            lines = f.read().split("\n")
        lines = lines[lines.index("Linker script and memory map"):]
        sections = []  # (mangled name, start, size)
        for i, line in enumerate(lines):
            named = SECTION_NAME.match(line)
            if not named:
                continue
            name = CLONE_SUFFIX.sub("", named.group(1))
            if named.group(2):
                start, size = named.group(2), named.group(3)
            else:
                placed = ADDRESS_LINE.match(lines[i + 1])
                if not placed:
                    continue
                start, size = placed.group(1), placed.group(2)
            sections.append((name, int(start, 16), int(size, 16)))
        names = demangled([name for name, _, _ in sections])
        # Function names without their parameter lists.
        # A function may stand in more than one section (a clone besides
        # the original).
        self.functions = {}
        for (_, start, size), name in zip(sections, names):
            self.functions.setdefault(name.split("(")[0], []).append(
                (start, size))

    def function_at(self, offset):
        for name, places in self.functions.items():
            for start, size in places:
                if start <= offset < start + size:
                    return name
        return None

    def call_target_before(self, offset):
        """The target of the call instruction that ends at `offset`: a
        32-bit near call (66h E8h rel32) as g++ -m16 emits it."""
        at = offset - 0x100
        if at < 6 or self.image[at - 6:at - 4] != b"\x66\xe8":
            return None
        rel = struct.unpack("<i", self.image[at - 4:at])[0]
        return (offset + rel) & 0xFFFF

    def check(self, offset, service):
        """None when `offset` is right after a call of `service` (a name, or
        a tuple of names any of which may be the one) made from level_check
        code, else what is wrong."""
        caller = self.function_at(offset - 1)
        if caller is None or not caller.startswith("level_check::"):
            return "place %04X is in %s, not in the level check" % (
                offset, caller)
        target = self.call_target_before(offset)
        services = service if isinstance(service, tuple) else (service,)
        starts = [start for name in services
                  for start, _ in self.functions.get(name, [])]
        if target is None or target not in starts:
            return "place %04X does not follow a call of %s" % (offset,
                                                               service)
        return None
