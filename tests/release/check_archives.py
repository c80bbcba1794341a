"""The DOS release as a sysop gets it: the form of the BBS archive
build/release/MOLTV12.ZIP and of the FreeDOS package build/release/
MOLTVANE.ZIP, and that a second build, in another directory and at another
time, gives the same bytes. Run after `cmake --build --preset dos --target
release`. One PASS or FAIL line per check."""

import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

from tests.dos_harness import dos_command_line
from tests.release.release_facts import (BUILD, ROOT, Checks, maintainer,
                                         release_date, release_epoch, run,
                                         version)

VERSION = version()
BBS_ARCHIVE = "MOLTV%s.ZIP" % VERSION.replace(".", "")
RELEASE = os.path.join(BUILD, "release")
PROGRAM = os.path.join(BUILD, "dos", "MOLTVANE.COM")
EXAMPLES = os.path.join(ROOT, "examples")

# The sample caller file goes under a name no board reads: a USERINFO.DAT
# unzipped into a node directory would replace the caller file the board
# wrote there.
SAMPLE_CALLER = "USERINFO.SMP"
LIVE_CALLER = "USERINFO.DAT"
# The sample batch files and the levels of their MOLTVANE lines, in order;
# None stands for the sample caller's level.
SAMPLE_BATCHES = [("DOOR1.BAT", [None]), ("DOOR2.BAT", ["VALIDATED", "SYSOP"]),
                  ("LOGIN1.BAT", [None])]
BBS_FILES = ["FILE_ID.DIZ", "MOLTVANE.DOC", "MOLTVANE.COM"] + [
    name for name, _ in SAMPLE_BATCHES] + [SAMPLE_CALLER]
FREEDOS_FILES = ["APPINFO/", "APPINFO/MOLTVANE.LSM", "BIN/",
                 "BIN/MOLTVANE.COM", "DOC/", "DOC/MOLTVANE/"] + [
    "DOC/MOLTVANE/" + name for name in ["MOLTVANE.DOC"] + [
        name for name, _ in SAMPLE_BATCHES] + [SAMPLE_CALLER]] + [
    "SOURCE/", "SOURCE/MOLTVANE/", "SOURCE/MOLTVANE/SOURCES.ZIP"]
# The entries flagged as text: CR LF texts an unzipper may convert. The
# caller file is data, never converted.
TEXT_SUFFIXES = (".DIZ", ".DOC", ".BAT", ".LSM")
SHORT_NAME = re.compile(r"[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$")
# The fields of an LSM record in the order FreeDOS's own packages write
# them; the sites may be empty, every other field holds a value.
LSM_FIELDS = ["Title", "Version", "Entered-date", "Description", "Summary",
              "Keywords", "Author", "Maintained-by", "Primary-site",
              "Original-site", "Platforms", "Copying-policy"]
LSM_MAY_BE_EMPTY = {"Primary-site", "Original-site"}
# Where each value starts: the field's name and colon padded to 16 columns.
LSM_VALUE_COLUMN = 16
# Something that reads as a site or an address.
ADDRESS = re.compile(r"@|://|\bwww\.|\.(org|com|net)\b", re.IGNORECASE)
MSDOS = 0
DOS_ARCHIVE_ATTRIBUTE = 0x20
DOS_DIRECTORY_ATTRIBUTE = 0x10
TEXT_ATTRIBUTE = 0x0001


def read_source(name):
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


def lines_of(text):
    """The lines of a CR LF text, or None when it has another line end."""
    if not text.endswith(b"\r\n"):
        return None
    body = text[:-2]
    if b"\n" in body.replace(b"\r\n", b"") or b"\r" in body.replace(
            b"\r\n", b""):
        return None
    return body.decode("latin-1").split("\r\n")


def entry_problems(archive, names, epoch):
    """Names, order, 8.3 form, compression, attributes (the text flag on
    the texts only) and file times."""
    problems = []
    with zipfile.ZipFile(archive) as z:
        infos = z.infolist()
    actual = [i.filename for i in infos]
    if actual != names:
        return ["entries %s, expected %s" % (actual, names)]
    stamp = time.gmtime(epoch - epoch % 2)[:6]
    for info in infos:
        directory = info.filename.endswith("/")
        for part in info.filename.rstrip("/").split("/"):
            if not SHORT_NAME.match(part):
                problems.append("%s: not an 8.3 upper-case name" % part)
        if info.compress_type != (zipfile.ZIP_STORED if directory
                                  else zipfile.ZIP_DEFLATED):
            problems.append("%s: compression %d" % (info.filename,
                                                    info.compress_type))
        if info.date_time != stamp:
            problems.append("%s: time %s, expected %s (the release date)" % (
                info.filename, info.date_time, stamp))
        attribute = DOS_DIRECTORY_ATTRIBUTE if directory else \
            DOS_ARCHIVE_ATTRIBUTE
        if info.create_system != MSDOS or info.external_attr != \
                attribute or info.extra:
            problems.append("%s: made by system %d, attributes %x, extra %r; "
                            "expected an MS-DOS entry" % (
                                info.filename, info.create_system,
                                info.external_attr, info.extra))
        text = info.filename.endswith(TEXT_SUFFIXES)
        if info.internal_attr != (TEXT_ATTRIBUTE if text else 0):
            problems.append("%s: internal attributes %x, expected it %s" % (
                info.filename, info.internal_attr,
                "flagged as text" if text else "binary"))
    return problems


def text_problems(name, data, width):
    lines = lines_of(data)
    if lines is None:
        return ["%s: not CR LF line ends throughout" % name]
    problems = []
    for number, line in enumerate(lines, 1):
        if len(line) > width:
            problems.append("%s line %d: %d columns, at most %d" % (
                name, number, len(line), width))
        if any(ord(c) > 0x7E or (ord(c) < 0x20 and c != "\t") for c in line):
            problems.append("%s line %d: not 7-bit printable text" % (
                name, number))
    return problems


def diz_problems(data):
    lines = lines_of(data) or []
    problems = text_problems("FILE_ID.DIZ", data, 45)
    if len(lines) > 10:
        problems.append("FILE_ID.DIZ: %d lines, at most 10" % len(lines))
    if not lines or not lines[0].startswith("MOLTVANE v%s - " % VERSION):
        problems.append("FILE_ID.DIZ: the first line does not name the "
                        "program and version %s" % VERSION)
    return problems


def sample_batch_problems(name, data, levels):
    """As the manual says a door's batch file must be: ECHO OFF first, not
    @ECHO OFF (DOS 2 does not know the @); each MOLTVANE line written
    MOLTVANE level<NUL, so that the measured DOS shells pass the level
    without a blank after it, and followed by its tests of ERRORLEVEL 255,
    then 1;
    the levels `levels`, in order; no trailing blank anywhere; no
    redirection sign elsewhere (DOS acts on them even in REM and ECHO
    lines); every label at the start of its line."""
    lines = lines_of(data) or []
    problems = []
    if lines[:1] != ["ECHO OFF"]:
        problems.append("%s: the first line is not ECHO OFF" % name)
    runs = [i for i, line in enumerate(lines)
            if dos_command_line.parse(line).name.upper() == "MOLTVANE"]
    given = []
    for i in runs:
        command = dos_command_line.parse(lines[i])
        level = dos_command_line.level_of(command.tail)
        given.append(level)
        if lines[i] != "MOLTVANE %s<NUL" % level:
            problems.append("%s: %r is not written MOLTVANE %s<NUL" % (
                name, lines[i], level))
        tests = [line.split()[:3] for line in lines[i + 1:i + 3]]
        if tests != [["IF", "ERRORLEVEL", "255"], ["IF", "ERRORLEVEL", "1"]]:
            problems.append("%s: %r is not followed by IF ERRORLEVEL 255, "
                            "then IF ERRORLEVEL 1" % (name, lines[i]))
    if given != levels:
        problems.append("%s: MOLTVANE lines give the levels %s on DOS, "
                        "expected %s" % (name, given, levels))
    problems += ["%s: %r redirects" % (name, line)
                 for i, line in enumerate(lines)
                 if i not in runs and any(c in line for c in "<>|")]
    problems += ["%s: %r needs DOS 3.3" % (name, line) for line in lines
                 if line.lstrip().startswith("@")]
    problems += ["%s: the label %r does not start its line" % (name, line)
                 for line in lines if line.lstrip(" \t").startswith(":")
                 and not line.startswith(":")]
    problems += ["%s: trailing blank in %r" % (name, line)
                 for line in lines if line != line.rstrip()]
    return problems


def live_caller_problems(archive):
    """No entry that a board would read as its caller file."""
    with zipfile.ZipFile(archive) as z:
        names = z.namelist()
    return ["%s holds %s: unzipped into a node directory it replaces the "
            "board's caller file" % (os.path.basename(archive), name)
            for name in names
            if name.split("/")[-1].upper() == LIVE_CALLER]


def caller_problems(data):
    """Wildcat 3.xx's 18 lines, each item on its own line."""
    lines = lines_of(data)
    if lines is None or len(lines) != 18:
        return ["%s: not 18 CR LF lines" % SAMPLE_CALLER]
    problems = []
    for number in (4, 5, 9, 16):
        if lines[number - 1] not in ("Y", "N"):
            problems.append("line %d: %r, not Y or N" % (number,
                                                          lines[number - 1]))
    for number in (6, 7):
        if not re.fullmatch(r"\d\d:\d\d \d\d/\d\d/\d\d", lines[number - 1]):
            problems.append("line %d: %r, not a time and date" % (
                number, lines[number - 1]))
    if not re.fullmatch(r"[A-Z][A-Z0-9]*", lines[11]):
        problems.append("line 12: %r, not a level name" % lines[11])
    if any("," in line or line.startswith('"') for line in lines):
        problems.append("a comma or a leading quote moves the items")
    return problems


def manual_problems(doc, batches):
    text = doc.decode("latin-1").replace("\r\n", "\n")
    problems = []
    if not re.search(r"version %s$" % re.escape(VERSION),
                     text.split("\n\n")[0]):
        problems.append("MOLTVANE.DOC: the title does not name version %s" %
                        VERSION)
    history = text.split("VERSION HISTORY\n\n", 1)
    if len(history) != 2 or not history[1].startswith(VERSION + " "):
        problems.append("MOLTVANE.DOC: the version history does not begin "
                        "with %s" % VERSION)
    # A batch file is shown as it must be typed, not indented: on DOS a
    # label must start its line.
    problems += ["MOLTVANE.DOC line %d: the label %r is indented" % (
        number, line.strip()) for number, line in enumerate(
            text.split("\n"), 1) if re.match(r"[ \t]+:[A-Z]", line)]
    shipped = {name: lines_of(data) or [] for name, data in batches.items()}
    shown = dos_command_line.batch_files_shown(text)
    for name, lines in shipped.items():
        if lines not in shown:
            problems.append("MOLTVANE.DOC does not show %s as shipped, "
                            "unindented" % name)
    problems += ["MOLTVANE.DOC shows a batch file that is not shipped: %s" %
                 " / ".join(lines[:3]) for lines in shown
                 if lines not in shipped.values()]
    return problems


def lsm_problems(data):
    """The record as FreeDOS's own packages write it: Begin3, the fields in
    their order, each value in column 17, End. Platforms a plain list; the
    description with what the program needs; no site or address but the
    maintainers' own contact."""
    lines = lines_of(data) or []
    problems = text_problems("MOLTVANE.LSM", data, 79)
    if not lines or lines[0] != "Begin3" or lines[-1] != "End":
        return problems + ["MOLTVANE.LSM: not one Begin3 ... End record"]
    fields = {}
    order = []
    for line in lines[1:-1]:
        key, colon, value = line.partition(":")
        if not colon or not re.fullmatch(r"[A-Z][A-Za-z-]*", key):
            problems.append("MOLTVANE.LSM: %r is not a field" % line)
            continue
        order.append(key)
        fields[key] = value.strip()
        if value.strip() and not line.startswith(
                (key + ":").ljust(LSM_VALUE_COLUMN) + value.strip()):
            problems.append("MOLTVANE.LSM: the value of %s does not start "
                            "in column %d" % (key, LSM_VALUE_COLUMN + 1))
    if order != LSM_FIELDS:
        problems.append("MOLTVANE.LSM: fields %s, expected %s" % (
            order, LSM_FIELDS))
    problems += ["MOLTVANE.LSM: %s is empty" % key for key in LSM_FIELDS
                 if key in fields and not fields[key] and
                 key not in LSM_MAY_BE_EMPTY]
    if fields.get("Platforms") != "DOS, FreeDOS":
        problems.append("MOLTVANE.LSM: Platforms %r, expected DOS, FreeDOS" %
                        fields.get("Platforms"))
    for need in ("DOS 2.10", "386"):
        if need not in fields.get("Description", ""):
            problems.append("MOLTVANE.LSM: the description does not say it "
                            "needs %s" % need)
    for key in ("Author", "Maintained-by"):
        if fields.get(key) != maintainer():
            problems.append("MOLTVANE.LSM: %s %r, expected the maintainers' "
                            "%r" % (key, fields.get(key), maintainer()))
    problems += ["MOLTVANE.LSM: %s %r names a site or address of its own" % (
        key, value) for key, value in fields.items()
        if value != maintainer() and ADDRESS.search(value)]
    if fields.get("Version") != VERSION:
        problems.append("MOLTVANE.LSM: Version %r" % fields.get("Version"))
    if fields.get("Entered-date") != release_date():
        problems.append("MOLTVANE.LSM: Entered-date %r, expected %s" % (
            fields.get("Entered-date"), release_date()))
    return problems


def check_bbs_archive(checks, archive):
    checks.check("BBS archive: no USERINFO.DAT", live_caller_problems(archive))
    checks.check("BBS archive entries", entry_problems(archive, BBS_FILES,
                                                        release_epoch()))
    with zipfile.ZipFile(archive) as z:
        files = {name: z.read(name) for name in z.namelist()}
    with open(PROGRAM, "rb") as f:
        checks.check("MOLTVANE.COM is the built program",
                     [] if files.get("MOLTVANE.COM") == f.read()
                     else ["it differs from build/dos/MOLTVANE.COM"])
    if set(files) != set(BBS_FILES):
        return
    checks.check("FILE_ID.DIZ", diz_problems(files["FILE_ID.DIZ"]))
    checks.check("MOLTVANE.DOC form",
                 text_problems("MOLTVANE.DOC", files["MOLTVANE.DOC"], 79))
    caller = files[SAMPLE_CALLER]
    checks.check("sample caller file %s in Wildcat's layout" % SAMPLE_CALLER,
                 caller_problems(caller) + ([] if caller == read_source(
                     LIVE_CALLER) else ["it differs from examples/%s" %
                                        LIVE_CALLER]))
    level = (lines_of(caller) or [""] * 12)[11]
    batches = {}
    for name, levels in SAMPLE_BATCHES:
        batches[name] = files[name]
        source = read_source(name).replace(b"\n", b"\r\n")
        checks.check("%s: the sample with CR LF, as a door needs it" % name,
                     text_problems(name, files[name], 79) +
                     sample_batch_problems(name, files[name], [
                         level if wanted is None else wanted
                         for wanted in levels]) +
                     ([] if files[name] == source
                      else ["it differs from examples/%s" % name]))
    checks.check("MOLTVANE.DOC: version, history and the samples shown",
                 manual_problems(files["MOLTVANE.DOC"], batches))


def check_freedos_package(checks, package, bbs_archive):
    checks.check("FreeDOS package: no USERINFO.DAT",
                 live_caller_problems(package))
    checks.check("FreeDOS package entries",
                 entry_problems(package, FREEDOS_FILES, release_epoch()))
    with zipfile.ZipFile(package) as z:
        files = {name: z.read(name) for name in z.namelist()}
    if set(files) != set(FREEDOS_FILES):
        return
    checks.check("FreeDOS package: SOURCE/MOLTVANE/SOURCES.ZIP holds the "
                 "committed tree", sources_problems(
                     files["SOURCE/MOLTVANE/SOURCES.ZIP"]))
    checks.check("APPINFO/MOLTVANE.LSM", lsm_problems(
        files["APPINFO/MOLTVANE.LSM"]))
    with zipfile.ZipFile(bbs_archive) as z:
        same = {"BIN/MOLTVANE.COM": "MOLTVANE.COM"}
        same.update({name: name.split("/")[-1] for name in FREEDOS_FILES
                     if name.startswith("DOC/") and not name.endswith("/")})
        problems = ["%s differs from %s in the BBS archive" % (mine, theirs)
                    for mine, theirs in same.items()
                    if files[mine] != z.read(theirs)]
    checks.check("FreeDOS package: the program, manual and samples of the "
                 "BBS archive", problems)


def sources_problems(data):
    """Every file of HEAD's tree, with its bytes, and nothing else; each an
    MS-DOS entry of the release's date, binary."""
    tar = subprocess.run(["git", "archive", "--format=tar", "HEAD"],
                         cwd=ROOT, capture_output=True, check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(tar)) as t:
        expected = {m.name: t.extractfile(m).read() for m in t.getmembers()
                    if m.isfile()}
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        infos = z.infolist()
        actual = {i.filename: z.read(i) for i in infos}
    problems = ["%s missing" % n for n in sorted(set(expected) - set(actual))]
    problems += ["%s not in HEAD" % n for n in sorted(set(actual) -
                                                      set(expected))]
    problems += ["%s differs from HEAD" % n for n in sorted(expected)
                 if n in actual and actual[n] != expected[n]]
    stamp = time.gmtime(release_epoch() - release_epoch() % 2)[:6]
    problems += ["%s: not a binary MS-DOS entry of the release date" %
                 i.filename for i in infos
                 if (i.create_system, i.external_attr, i.internal_attr,
                     i.date_time, i.extra) != (MSDOS, DOS_ARCHIVE_ATTRIBUTE,
                                               0, stamp, b"")]
    return problems


def other_umask():
    """027 (no access for others), or 022 when that is the one in force."""
    mine = os.umask(0o022)
    os.umask(mine)
    return 0o022 if mine == 0o027 else 0o027


def check_second_build(checks):
    """A fresh build tree elsewhere, later, under another umask: the same
    bytes. Then one with SOURCE_DATE_EPOCH set: its date in every entry."""
    scratch = tempfile.mkdtemp(prefix="moltvane_release_")
    try:
        tree = os.path.join(scratch, "dos")
        release = os.path.join(scratch, "release")
        umask = other_umask()
        options = {"preexec_fn": lambda: os.umask(umask)}
        run(["cmake", "-S", ROOT, "--preset", "dos", "-B", tree,
             "-DMOLTVANE_RELEASE_DIRECTORY=" + release], **options)
        run(["cmake", "--build", tree, "--target", "release"], **options)
        problems = []
        for name in (BBS_ARCHIVE, "MOLTVANE.ZIP"):
            with open(os.path.join(RELEASE, name), "rb") as a, \
                    open(os.path.join(release, name), "rb") as b:
                if a.read() != b.read():
                    problems.append("%s differs" % name)
        checks.check("a second build in another directory, under umask "
                     "%03o, gives the same bytes" % umask, problems)

        epoch = 946684800  # 2000-01-01 00:00:00 UTC
        run(["cmake", "--build", tree, "--target", "release"],
            env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)))
        checks.check("SOURCE_DATE_EPOCH sets the time of every entry",
                     entry_problems(os.path.join(release, BBS_ARCHIVE),
                                    BBS_FILES, epoch) +
                     entry_problems(os.path.join(release, "MOLTVANE.ZIP"),
                                    FREEDOS_FILES, epoch))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def check_build_from_sources(checks, package):
    """The tree in SOURCE/MOLTVANE/SOURCES.ZIP, unpacked where no git work
    tree is, as a FreeDOS user gets it: its release target, at the
    release's date, builds the same archives, SOURCES.ZIP and all."""
    scratch = tempfile.mkdtemp(prefix="moltvane_sources_")
    try:
        tree = os.path.join(scratch, "MOLTVANE")
        with zipfile.ZipFile(package) as z:
            sources = z.read("SOURCE/MOLTVANE/SOURCES.ZIP")
        with zipfile.ZipFile(io.BytesIO(sources)) as z:
            z.extractall(tree)
        release = os.path.join(scratch, "release")
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(release_epoch()),
                   GIT_CEILING_DIRECTORIES=scratch)
        problems = []
        try:
            run(["cmake", "-S", tree, "--preset", "dos",
                 "-DMOLTVANE_RELEASE_DIRECTORY=" + release], env=env)
            run(["cmake", "--build", os.path.join(tree, "build", "dos"),
                 "--target", "release"], env=env)
        except RuntimeError as error:
            problems.append(str(error)[-600:])
        for name in (BBS_ARCHIVE, "MOLTVANE.ZIP") if not problems else ():
            with open(os.path.join(RELEASE, name), "rb") as a, \
                    open(os.path.join(release, name), "rb") as b:
                if a.read() != b.read():
                    problems.append("%s differs" % name)
        if problems and run(["git", "status", "--porcelain"], cwd=ROOT):
            problems.append("SOURCES.ZIP holds HEAD, and the work tree has "
                            "changes that are not committed")
        checks.check("the tree unpacked from SOURCES.ZIP, no git work tree, "
                     "builds the same archives", problems)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    checks = Checks("release archives")
    bbs_archive = os.path.join(RELEASE, BBS_ARCHIVE)
    package = os.path.join(RELEASE, "MOLTVANE.ZIP")
    missing = [p for p in (bbs_archive, package, PROGRAM)
               if not os.path.exists(p)]
    if missing:
        checks.check("archives built", ["missing %s (cmake --build --preset "
                                        "dos --target release)" %
                                        ", ".join(missing)])
        return checks.finish()
    check_bbs_archive(checks, bbs_archive)
    check_freedos_package(checks, package, bbs_archive)
    check_second_build(checks)
    check_build_from_sources(checks, package)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
