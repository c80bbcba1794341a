"""Checks the place of an error report against MOLTVANE.COM and its link
map: the offset must be the return address of a call, in the level
check's code, of the service that failed."""

import re
import struct

SYMBOL_LINE = re.compile(r"^\s+0x([0-9a-f]+)\s+([A-Za-z_][\w:]*)\(")
SECTION_LINE = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+\S")


class CodeMap:
    def __init__(self, com_path, map_path):
        with open(com_path, "rb") as f:
            self.image = f.read()
        self.functions = {}  # name -> (start, size)
        section_start = section_size = None
        with open(map_path) as f:
            for line in f:
                section = SECTION_LINE.match(line)
                if section:
                    section_start = int(section.group(1), 16)
                    section_size = int(section.group(2), 16)
                    continue
                symbol = SYMBOL_LINE.match(line)
                if symbol and int(symbol.group(1), 16) == section_start:
                    self.functions[symbol.group(2)] = (section_start,
                                                       section_size)

    def function_at(self, offset):
        for name, (start, size) in self.functions.items():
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
        """None when `offset` is right after a call of `service` made from
        level_check code, else what is wrong."""
        caller = self.function_at(offset - 1)
        if caller is None or not caller.startswith("level_check::"):
            return "place %04X is in %s, not in the level check" % (
                offset, caller)
        target = self.call_target_before(offset)
        start = self.functions.get(service, (None, 0))[0]
        if target is None or target != start:
            return "place %04X does not follow a call of %s" % (offset,
                                                               service)
        return None
