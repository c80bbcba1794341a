"""Gives every member of the ar archives named (Debian packages) the mode
0644 in its header, as dpkg-deb writes them. CPack takes the members'
modes from the files it wrote, that is from the umask of the build; with
this the same tree gives the same package bytes under any umask.

    ar_member_modes.py PACKAGE...
"""

import sys

MAGIC = b"!<arch>\n"
HEADER = 60
MODE = slice(40, 48)  # octal digits, padded with blanks


def set_modes(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if not data.startswith(MAGIC):
        sys.exit("%s: not an ar archive" % path)
    at = len(MAGIC)
    while at < len(data):
        header = data[at:at + HEADER]
        if len(header) != HEADER or header[58:60] != b"`\n":
            sys.exit("%s: bad member header at %d" % (path, at))
        size = int(header[48:58].decode("ascii"))
        data[at + MODE.start:at + MODE.stop] = b"100644  "
        at += HEADER + size + size % 2
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    for package in sys.argv[1:]:
        set_modes(package)
