"""Writes a ZIP archive of a release the same way every time:

    pack_zip.py EPOCH_FILE ARCHIVE NAME=PATH...

Each NAME=PATH puts the file PATH into ARCHIVE as NAME, in the order given.
Every entry gets the time from EPOCH_FILE (seconds since 1970, UTC), the
MS-DOS archive attribute and deflate compression, and nothing else: no
extra fields, no owner, no build path. So the same files give the same
bytes on any day, in any directory; DOS unzippers read the archive as one
of their own."""

import os
import sys
import time
import zipfile

MSDOS = 0
ARCHIVE_ATTRIBUTE = 0x20


def entry(name, epoch):
    # ZIP holds local time in 2-second steps; the release's time is UTC.
    info = zipfile.ZipInfo(name, time.gmtime(epoch)[:6])
    info.create_system = MSDOS
    info.external_attr = ARCHIVE_ATTRIBUTE
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    with open(argv[1]) as f:
        epoch = int(f.read())
    archive = argv[2]
    members = [argument.split("=", 1) for argument in argv[3:]]

    os.makedirs(os.path.dirname(os.path.abspath(archive)), exist_ok=True)
    partial = archive + ".part"
    with zipfile.ZipFile(partial, "w") as z:
        for name, path in members:
            with open(path, "rb") as f:
                z.writestr(entry(name, epoch), f.read(), compresslevel=9)
    os.replace(partial, archive)


if __name__ == "__main__":
    main(sys.argv)
