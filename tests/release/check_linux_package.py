"""The Linux package as a Debian user gets it: build/host/moltvane_V-1_ARCH.deb
named as Debian names packages, with the files, fields and stripped program
it should have, the DOS manual among them; lintian --pedantic -I finds no
tag in it that is not overridden; dpkg installs it (into a scratch root,
with the system's own record of the packages it depends on); its manual page
renders without a warning, and its examples, run on a terminal, give what
it shows and leave the terminal alone; its sample door scripts take the
right branch; a second build elsewhere gives the same bytes; and
`cmake --install` puts the same files under a prefix. Run after
`cmake --build --preset host --target package`. One PASS or FAIL line per
check."""

import gzip
import io
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

from tests.release.release_facts import (BUILD, ROOT, Checks, release_date,
                                         run, version)

VERSION = version()
REVISION = "1"
ARCHITECTURE = run(["dpkg", "--print-architecture"]).strip()
PACKAGE = os.path.join(BUILD, "host", "moltvane_%s-%s_%s.deb" % (
    VERSION, REVISION, ARCHITECTURE))
DOC = "usr/share/doc/moltvane/"
DOOR_SCRIPTS = ["door1.sh", "door1_closed.sh"]
PACKAGE_FILES = {"usr/bin/moltvane", "usr/share/man/man1/moltvane.1.gz",
                 DOC + "copyright", DOC + "changelog.gz",
                 DOC + "changelog.Debian.gz", DOC + "MOLTVANE.DOC",
                 DOC + "examples/USERINFO.DAT",
                 "usr/share/lintian/overrides/moltvane"} | {
                     DOC + "examples/" + name for name in DOOR_SCRIPTS}
INSTALLED_FILES = {"bin/moltvane", "share/man/man1/moltvane.1",
                   "share/doc/moltvane/copyright",
                   "share/doc/moltvane/changelog",
                   "share/doc/moltvane/MOLTVANE.DOC",
                   "share/doc/moltvane/examples/USERINFO.DAT"} | {
                       "share/doc/moltvane/examples/" + name
                       for name in DOOR_SCRIPTS}
PROGRAMS = {"usr/bin/moltvane"} | {DOC + "examples/" + name
                                   for name in DOOR_SCRIPTS}
BBS_ARCHIVE = os.path.join(BUILD, "release",
                           "MOLTV%s.ZIP" % VERSION.replace(".", ""))
MAN_SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "FILES",
                "EXAMPLES", "SEE ALSO"]


def files_under(top):
    found = set()
    for directory, _, names in os.walk(top):
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), top))
    return found


def field_problems():
    expected = {"Package": "moltvane", "Version": VERSION + "-" + REVISION,
                "Architecture": ARCHITECTURE, "Section": "utils",
                "Priority": "optional"}
    problems = []
    for field, value in expected.items():
        actual = run(["dpkg-deb", "-f", PACKAGE, field]).strip()
        if actual != value:
            problems.append("%s %r, expected %r" % (field, actual, value))
    for field in ("Maintainer", "Description"):
        if not run(["dpkg-deb", "-f", PACKAGE, field]).strip():
            problems.append("no " + field)
    # The description names every exit status the manual page gives.
    description = run(["dpkg-deb", "-f", PACKAGE, "Description"])
    problems += ["the Description does not name exit status %s, which the "
                 "manual page gives" % status for status in exit_statuses()
                 if not re.search(r"(?<![0-9.])%s(?![0-9.])" % status,
                                  description)]
    return problems


def exit_statuses():
    """The exit statuses of the manual page's EXIT STATUS section."""
    with open(os.path.join(ROOT, "release", "linux", "moltvane.1.in")) as f:
        page = f.read()
    part = page.split(".SH EXIT STATUS\n", 1)[1].split("\n.SH ", 1)[0]
    return re.findall(r"^\.TP\n\.B ([0-9]+)$", part, re.MULTILINE)


def tree_problems(tree):
    problems = []
    found = files_under(tree)
    if found != PACKAGE_FILES:
        problems.append("files %s, expected %s" % (sorted(found),
                                                   sorted(PACKAGE_FILES)))
        return problems
    sections = run(["readelf", "-S", "-W", os.path.join(tree,
                                                        "usr/bin/moltvane")])
    if ".symtab" in sections or ".debug_" in sections:
        problems.append("usr/bin/moltvane is not stripped")
    if " .comment " in sections:
        problems.append("usr/bin/moltvane has a .comment section")
    problems += dos_manual_problems(os.path.join(tree, DOC, "MOLTVANE.DOC"))
    for name in ("changelog.gz", "changelog.Debian.gz"):
        with open(os.path.join(tree, DOC, name), "rb") as f:
            if f.read(8)[4:8] != b"\0\0\0\0":
                problems.append("%s carries a time in its gzip header" % name)
    with gzip.open(os.path.join(tree, DOC, "changelog.Debian.gz"), "rt") as f:
        first = f.readline()
    if not first.startswith("moltvane (%s-%s) " % (VERSION, REVISION)):
        problems.append("changelog.Debian begins %r" % first)
    with gzip.open(os.path.join(tree, DOC, "changelog.gz"), "rt") as f:
        if not f.readline().startswith("Moltvane %s" % VERSION):
            problems.append("the changelog does not begin with %s" % VERSION)
    with open(os.path.join(tree, DOC, "copyright")) as f:
        if not f.readline().startswith("Format: https://www.debian.org/doc/"
                                       "packaging-manuals/copyright-format/"):
            problems.append("copyright is not in the machine-readable form")
    return problems


def dos_manual_problems(path):
    """The DOS program's manual is the one in the BBS archive, with the
    line ends of Linux."""
    if not os.path.exists(BBS_ARCHIVE):
        return ["no %s to compare MOLTVANE.DOC with (cmake --build --preset "
                "dos --target release)" % BBS_ARCHIVE]
    with zipfile.ZipFile(BBS_ARCHIVE) as archive:
        dos = archive.read("MOLTVANE.DOC")
    with open(path, "rb") as f:
        shipped = f.read()
    if shipped != dos.replace(b"\r\n", b"\n"):
        return ["MOLTVANE.DOC is not the BBS archive's with LF line ends"]
    return []


def manual_problems(tree):
    with gzip.open(os.path.join(tree, "usr/share/man/man1/moltvane.1.gz"),
                   "rt") as f:
        page = f.read()
    problems = []
    first = page.split("\n", 1)[0]
    if first != '.TH MOLTVANE 1 %s "Moltvane %s" "User Commands"' % (
            release_date(), VERSION):
        problems.append("title line %r" % first)
    headings = [line[4:].strip('"') for line in page.split("\n")
                if line.startswith(".SH ")]
    if headings != MAN_SECTIONS:
        problems.append("sections %s, expected %s" % (headings, MAN_SECTIONS))
    done = subprocess.run(["groff", "-man", "-ww", "-Tutf8", "-z"],
                          input=page, capture_output=True, text=True)
    if done.returncode != 0 or done.stderr:
        problems.append("groff -man -ww: %s" % done.stderr.strip())
    problems += unquoted_help_requests(page)
    for path in sorted(set(re.findall(r"/usr/share/doc/moltvane/[^\s,;)]*",
                                      page.replace("\\-", "-")))):
        if not os.path.exists(os.path.join(tree, path.lstrip("/"))):
            problems.append("the page names %s, which the package does not "
                            "hold" % path)
    return problems


def unquoted_help_requests(page):
    """Each moltvane command line that the rendered SYNOPSIS and EXAMPLES
    show with a ? outside single quotes: typed so, the shell would put the
    name of a one-letter file in its place."""
    shown = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbou"], input=page,
                           capture_output=True, text=True).stdout
    problems = []
    for heading in ("SYNOPSIS", "EXAMPLES"):
        section = re.split(r"^(?=\S)", shown.split("\n%s\n" % heading, 1)[-1],
                           maxsplit=1, flags=re.M)[0]
        for line in section.splitlines():
            for command in re.finditer(r"\bmoltvane((?:[ \t]+[^\s;|<>&]+)*)",
                                       line):
                if "?" in re.sub(r"'[^']*'", "", command.group(1)):
                    problems.append("%s shows %r with ? unquoted" % (
                        heading, line.strip()))
    return problems


def lintian_problems():
    """Every tag at every level lintian has, but for the experimental ones:
    a tag that the package's overrides do not name is a problem."""
    done = subprocess.run(["lintian", "--pedantic", "-I", PACKAGE],
                          capture_output=True, text=True)
    problems = ["lintian: " + line for line in done.stdout.splitlines()
                if line.strip() and not line.startswith("N:")]
    if done.returncode != 0:
        problems.append("lintian ended with %d: %s" % (
            done.returncode, (done.stdout + done.stderr).strip()))
    return problems


def roff_text(line):
    """A line of an example as the page shows it."""
    for escape, shown in (("\\-", "-"), ("\\(aq", "'"), ("\\(dq", '"'),
                          ("\\&", ""), ("\\e", "\\")):
        line = line.replace(escape, shown)
    return line


def manual_examples(page):
    """The command lines that the EXAMPLES section shows after a $ prompt,
    each with the lines the page shows under it."""
    examples = []
    section = page.split("\n.SH EXAMPLES\n", 1)[-1].split("\n.SH ", 1)[0]
    for block in re.findall(r"^\.EX\n(.*?)^\.EE$", section, re.M | re.S):
        shown = None
        for line in block.splitlines():
            if line.startswith("$ "):
                shown = []
                examples.append((roff_text(line[2:]), shown))
            elif shown is not None:
                shown.append(roff_text(line))
    return examples


def terminal_run(command, directory, env):
    """`sh -c command` in `directory` with a pseudo-terminal as its
    controlling terminal and standard handles: the bytes it wrote to the
    terminal, or None when it did not end within 30 seconds."""
    child, terminal = pty.fork()
    if child == 0:
        try:
            os.chdir(directory)
            os.execvpe("sh", ["sh", "-c", command], env)
        finally:
            os._exit(127)
    received = b""
    while True:
        ready, _, _ = select.select([terminal], [], [], 30)
        if not ready:
            os.kill(child, 9)
            os.waitpid(child, 0)
            os.close(terminal)
            return None
        try:
            chunk = os.read(terminal, 4096)
        except OSError:  # the terminal's last other end was closed
            chunk = b""
        if not chunk:
            break
        received += chunk
    os.waitpid(child, 0)
    os.close(terminal)
    return received


def example_problems(root):
    """The manual page's examples with the installed program, in a node
    directory that holds the sample caller file and a file of a one-letter
    name (which an unquoted ? would be globbed to): each gives the lines the
    page shows and writes nothing else to the terminal."""
    with gzip.open(os.path.join(root, "usr/share/man/man1/moltvane.1.gz"),
                   "rt") as f:
        examples = manual_examples(f.read())
    if not examples:
        return ["the manual page shows no example after a $ prompt"]
    problems = []
    env = dict(os.environ, PATH=os.path.join(root, "usr/bin") + os.pathsep +
               os.environ["PATH"])
    for command, shown in examples:
        node = tempfile.mkdtemp(prefix="moltvane_example_")
        try:
            shutil.copy(os.path.join(root, DOC, "examples", "USERINFO.DAT"),
                        node)
            open(os.path.join(node, "x"), "w").close()
            received = terminal_run(command, node, env)
        finally:
            shutil.rmtree(node, ignore_errors=True)
        expected = "".join(line + "\r\n" for line in shown).encode()
        if received is None:
            problems.append("%s: did not end" % command)
        elif received != expected:
            problems.append("%s: the terminal got %r, the page shows %r" % (
                command, received, expected))
    return problems


def install_problems(scratch):
    """dpkg -i into a scratch root. Its database holds the system's own
    records of the packages this one depends on, so that dpkg checks the
    dependencies as on the real system."""
    root = os.path.join(scratch, "root")
    admin = os.path.join(scratch, "admin")
    os.makedirs(root)
    for directory in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, directory))
    depends = run(["dpkg-deb", "-f", PACKAGE, "Depends"]).strip()
    names = [d.split()[0] for d in depends.split(", ")] if depends else []
    records = [run(["dpkg-query", "-s", name]) for name in names]
    with open(os.path.join(admin, "status"), "w") as f:
        f.write("\n".join(records))
    done = subprocess.run(
        ["dpkg", "--force-not-root", "--force-script-chrootless",
         "--instdir=" + root, "--admindir=" + admin, "-i", PACKAGE],
        capture_output=True, text=True)
    if done.returncode != 0:
        return ["dpkg -i: %s" % (done.stdout + done.stderr).strip()]
    status = run(["dpkg-query", "--admindir=" + admin, "-W",
                  "-f=${Status} ${Version}", "moltvane"])
    if status != "install ok installed %s-%s" % (VERSION, REVISION):
        return ["after dpkg -i: %r" % status]
    return []


def sample_caller(sample, level=b"NEWUSER", name=None, line_end=b"\r\n",
                  lines=18):
    """The sample caller file with another level, name, line end or number
    of lines."""
    items = sample.split(b"\r\n")[:18]
    items[11] = level
    if name is not None:
        items[0] = name
    return b"".join(item + line_end for item in items[:lines])


NOTICE = {"door1.sh": "New users cannot play galaxy yet.",
          "door1_closed.sh": "Only callers at level VALIDATED or SYSOP can "
                             "play galaxy."}
NO_VERDICT = "moltvane gave no verdict"


def door_cases(sample):
    """Per caller file: for each script, whether galaxy runs, the last line
    it says, and how many times it runs moltvane. door1.sh fails open: it
    lets a misread caller file play. door1_closed.sh opens only on a match,
    with one moltvane run for each allowed level."""
    newuser = {"door1.sh": (False, NOTICE["door1.sh"], 1),
               "door1_closed.sh": (False, NOTICE["door1_closed.sh"], 2)}
    misread = {"door1.sh": (True, "", 1),
               "door1_closed.sh": (False, NOTICE["door1_closed.sh"], 2)}
    return [
        ("caller at NEWUSER", sample, newuser),
        ("caller at VALIDATED", sample_caller(sample, b"VALIDATED"),
         {"door1.sh": (True, "", 1), "door1_closed.sh": (True, "", 1)}),
        ("caller at SYSOP", sample_caller(sample, b"SYSOP"),
         {"door1.sh": (True, "", 1), "door1_closed.sh": (True, "", 2)}),
        ("caller at NEWUSER, a comma in the name",
         sample_caller(sample, name=b"QUINLAN, MARTHA"), misread),
        ("caller at NEWUSER, LF-only lines",
         sample_caller(sample, line_end=b"\n"), misread),
        ("caller at NEWUSER, eleven lines", sample_caller(sample, lines=11),
         misread),
        ("caller at VALIDATED, a comma in the name",
         sample_caller(sample, b"VALIDATED", name=b"QUINLAN, MARTHA"),
         {"door1.sh": (True, "", 1),
          "door1_closed.sh": (False, NOTICE["door1_closed.sh"], 2)}),
        ("no USERINFO.DAT", None,
         {"door1.sh": (False, NO_VERDICT, 1),
          "door1_closed.sh": (False, NO_VERDICT, 1)}),
    ]


def door_script_problems(root):
    """The door scripts from the package with the installed program, for
    callers at an allowed level, at NEWUSER, with caller files that
    moltvane misreads, and with none."""
    examples = os.path.join(root, DOC, "examples")
    if not os.path.isdir(examples):
        return ["the package is not installed"]
    with open(os.path.join(examples, "USERINFO.DAT"), "rb") as f:
        sample = f.read()
    problems = []
    for name, caller, outcomes in door_cases(sample):
        for script in DOOR_SCRIPTS:
            played, said, runs = outcomes[script]
            problems += door_run_problems(
                root, os.path.join(examples, script), caller, played, said,
                runs, "%s, %s" % (script, name))
    return problems


def door_run_problems(root, script, caller, played, said, runs, name):
    scratch = tempfile.mkdtemp(prefix="moltvane_door_")
    try:
        node = os.path.join(scratch, "node1")
        galaxy = os.path.join(scratch, "galaxy")
        os.makedirs(node)
        os.makedirs(galaxy)
        if caller is not None:
            with open(os.path.join(node, "USERINFO.DAT"), "wb") as f:
                f.write(caller)
        marker = os.path.join(scratch, "played")
        with open(os.path.join(galaxy, "galaxy"), "w") as f:
            f.write("#!/bin/sh\ntouch '%s'\n" % marker)
        os.chmod(os.path.join(galaxy, "galaxy"), 0o755)
        env = dict(os.environ, NODE_DIRECTORY=node, GALAXY_DIRECTORY=galaxy,
                   PATH=os.path.join(root, "usr/bin") + os.pathsep +
                   os.environ["PATH"])
        # A session of its own: no controlling terminal to clear.
        done = subprocess.run(["sh", script], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              start_new_session=True, timeout=30)
        problems = []
        last = done.stdout.split(b"\r\n")[-1].decode("latin-1").strip()
        if os.path.exists(marker) != played:
            problems.append("%s: played %s" % (name, not played))
        if (said and not last.startswith(said)) or (not said and last):
            problems.append("%s: said %r" % (name, last))
        banners = done.stdout.count(b"Moltvane for Wildcat 3.xx Version ")
        if banners != runs:
            problems.append("%s: moltvane ran %d times, expected %d" % (
                name, banners, runs))
        return problems
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def other_umask():
    """A umask other than this process's: 027 (no access for others),
    or 022 when that is the one in force."""
    mine = os.umask(0o022)
    os.umask(mine)
    return 0o022 if mine == 0o027 else 0o027


def second_build_problems(scratch):
    """The program and the package built again in another directory, under
    another umask: the modes in the package are set, not inherited."""
    tree = os.path.join(scratch, "host")
    umask = other_umask()
    options = {"preexec_fn": lambda: os.umask(umask)}
    run(["cmake", "-S", ROOT, "--preset", "host", "-B", tree], **options)
    run(["cmake", "--build", tree, "--target", "moltvane",
         "linux_release_texts"], **options)
    run(["cpack", "--config", os.path.join(tree, "CPackConfig.cmake")],
        cwd=tree, **options)
    with open(PACKAGE, "rb") as a, open(os.path.join(
            tree, os.path.basename(PACKAGE)), "rb") as b:
        if a.read() == b.read():
            return []
    return ["the packages differ (umask %03o for the second)" % umask]


def ar_member_modes(path):
    """The name and mode of each member of an ar archive."""
    with open(path, "rb") as f:
        data = f.read()
    at = 8  # past "!<arch>\n"
    while at + 60 <= len(data):
        header = data[at:at + 60]
        size = int(header[48:58])
        yield header[:16].decode("ascii").strip(), int(header[40:48], 8)
        at += 60 + size + size % 2


def mode_problems():
    """The package's members 0644; in both of its parts, directories and
    programs 0755, every other file 0644, all owned by root."""
    problems = ["ar member %s: %06o, expected 100644" % (name, mode)
                for name, mode in ar_member_modes(PACKAGE)
                if mode != 0o100644]
    for part in ("--fsys-tarfile", "--ctrl-tarfile"):
        data = subprocess.run(["dpkg-deb", part, PACKAGE],
                              capture_output=True, check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            for member in tar.getmembers():
                name = member.name.lstrip("./")
                program = member.isdir() or name in PROGRAMS
                expected = 0o755 if program else 0o644
                if member.mode != expected or (member.uname, member.gname,
                                               member.uid, member.gid) != (
                                                   "root", "root", 0, 0):
                    problems.append("%s %s: %04o %s/%s, expected %04o "
                                    "root/root" % (
                                        part[2:6], member.name, member.mode,
                                        member.uname, member.gname,
                                        expected))
    return problems


def cmake_install_problems(scratch):
    prefix = os.path.join(scratch, "prefix")
    run(["cmake", "--install", os.path.join(BUILD, "host"), "--prefix",
         prefix])
    found = files_under(prefix)
    if found != INSTALLED_FILES:
        return ["files %s, expected %s" % (sorted(found),
                                           sorted(INSTALLED_FILES))]
    return []


def main():
    checks = Checks("Linux package")
    if not os.path.exists(PACKAGE):
        checks.check("package built", ["no %s (cmake --build --preset host "
                                       "--target package)" % PACKAGE])
        return checks.finish()
    scratch = tempfile.mkdtemp(prefix="moltvane_package_")
    try:
        tree = os.path.join(scratch, "contents")
        run(["dpkg-deb", "-x", PACKAGE, tree])
        checks.check("control fields", field_problems())
        checks.check("modes and owners of every entry", mode_problems())
        checks.check("files, stripped program, changelogs, copyright",
                     tree_problems(tree))
        checks.check("manual page", manual_problems(tree))
        checks.check("lintian --pedantic -I finds no tag that is not "
                     "overridden", lintian_problems())
        checks.check("dpkg -i installs it", install_problems(scratch))
        checks.check("the manual page's examples on a terminal",
                     example_problems(os.path.join(scratch, "root")))
        checks.check("the door scripts with the installed program",
                     door_script_problems(os.path.join(scratch, "root")))
        checks.check("cmake --install puts the files under a prefix",
                     cmake_install_problems(scratch))
        checks.check("a second build in another directory gives the same "
                     "bytes", second_build_problems(scratch))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
