"""Writes a ZIP archive of a release the same way every time:

    pack_zip.py EPOCH_FILE ARCHIVE MEMBER...

MEMBER is one of
    NAME=PATH        the file PATH as NAME, flagged binary
    text:NAME=PATH   the same, flagged as text (CR LF lines that an unzipper
                     may convert to its system's line ends)
    NAME/            a directory entry
    git:NAME=TREE    a ZIP of the sources in TREE, made the same way, as
                     NAME: in a git work tree the committed tree (git
                     archive of HEAD), otherwise the files TREE holds
                     without its build output (a tree unpacked from such
                     a ZIP gives the same ZIP); sorted by name

in the order given. Every entry gets the time from EPOCH_FILE (seconds
since 1970, UTC), the MS-DOS archive attribute (directories: the directory
attribute) and deflate compression, and nothing else: no extra fields, no
owner, no build path. So the same files give the same bytes on any day, in
any directory and under any umask; DOS unzippers read the archive as one
of their own."""

import io
import os
import subprocess
import sys
import tarfile
import time
import zipfile

MSDOS = 0
DIRECTORY_ATTRIBUTE = 0x10
ARCHIVE_ATTRIBUTE = 0x20
TEXT = 0x0001  # internal file attribute: the entry is text


def entry(name, epoch, text=False):
    # ZIP holds local time in 2-second steps; the release's time is UTC.
    info = zipfile.ZipInfo(name, time.gmtime(epoch)[:6])
    info.create_system = MSDOS
    if name.endswith("/"):
        info.external_attr = DIRECTORY_ATTRIBUTE
        info.compress_type = zipfile.ZIP_STORED
    else:
        info.external_attr = ARCHIVE_ATTRIBUTE
        info.compress_type = zipfile.ZIP_DEFLATED
    info.internal_attr = TEXT if text else 0
    return info


# What a tree that is no git work tree holds besides its sources: build
# output (build/ at the top, where the presets build) and what tools leave.
SKIPPED_AT_TOP = {"build"}
SKIPPED_ANYWHERE = {".git", "node_modules", "__pycache__"}


def by_name(files):
    """Sorted by name, byte for byte: git's own order for a tree, so both
    ways below give the same list for the same files."""
    return sorted(files, key=lambda f: f[0].encode("utf-8", "surrogateescape"))


def is_work_tree_top(tree):
    try:
        done = subprocess.run(["git", "rev-parse", "--show-toplevel"],
                              cwd=tree, capture_output=True, text=True)
    except FileNotFoundError:  # no git at all
        return False
    return done.returncode == 0 and os.path.realpath(
        done.stdout.strip()) == os.path.realpath(tree)


def committed_tree(tree):
    """(name, bytes) of every file committed at HEAD in `tree`, sorted by
    name."""
    done = subprocess.run(["git", "archive", "--format=tar", "HEAD"],
                          cwd=tree, capture_output=True)
    if done.returncode != 0:
        sys.exit("git archive in %s failed: %s" % (
            tree, done.stderr.decode(errors="replace")))
    with tarfile.open(fileobj=io.BytesIO(done.stdout)) as tar:
        return by_name([(m.name, tar.extractfile(m).read())
                        for m in tar.getmembers() if m.isfile()])


def unpacked_tree(tree):
    """(name, bytes) of every regular file under `tree`, a tree that is no
    git work tree (one unpacked from SOURCES.ZIP, say), sorted by name;
    build output and symbolic links left out, as git archive leaves them."""
    files = []
    for directory, subdirectories, names in os.walk(tree):
        top = os.path.samefile(directory, tree)
        subdirectories[:] = [d for d in subdirectories
                             if d not in SKIPPED_ANYWHERE and
                             not (top and d in SKIPPED_AT_TOP)]
        for name in names:
            path = os.path.join(directory, name)
            if name in SKIPPED_ANYWHERE or os.path.islink(path) or \
                    not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                files.append((os.path.relpath(path, tree).replace(os.sep, "/"),
                              f.read()))
    return by_name(files)


def source_tree(tree):
    """The committed tree at HEAD in a git work tree, otherwise the files
    the tree holds."""
    return committed_tree(tree) if is_work_tree_top(tree) else \
        unpacked_tree(tree)


def write_zip(z, members, epoch):
    """members: (name, bytes or None for a directory, text flag)."""
    for name, data, text in members:
        if data is None:
            z.writestr(entry(name, epoch), b"")
        else:
            z.writestr(entry(name, epoch, text), data, compresslevel=9)


def member(argument, epoch):
    if argument.endswith("/"):
        return argument, None, False
    text = argument.startswith("text:")
    if text:
        argument = argument[len("text:"):]
    if argument.startswith("git:"):
        name, tree = argument[len("git:"):].split("=", 1)
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as inner:
            write_zip(inner, [(n, d, False) for n, d in source_tree(tree)],
                      epoch)
        return name, buffer.getvalue(), False
    name, path = argument.split("=", 1)
    with open(path, "rb") as f:
        return name, f.read(), text


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    with open(argv[1]) as f:
        epoch = int(f.read())
    archive = argv[2]
    members = [member(argument, epoch) for argument in argv[3:]]

    os.makedirs(os.path.dirname(os.path.abspath(archive)), exist_ok=True)
    partial = archive + ".part"
    with zipfile.ZipFile(partial, "w") as z:
        write_zip(z, members, epoch)
    os.replace(partial, archive)


if __name__ == "__main__":
    main(sys.argv)
