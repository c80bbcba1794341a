"""The Linux package as a Debian user gets it: build/host/moltvane_V-1_ARCH.deb
named as Debian names packages, with the files, fields and stripped program
it should have; lintian finds no error in it; dpkg installs it (into a
scratch root, with the system's own record of the packages it depends on);
its manual page renders without a warning; its sample door script takes the
right branch; a second build elsewhere gives the same bytes; and
`cmake --install` puts the same files under a prefix. Run after
`cmake --build --preset host --target package`. One PASS or FAIL line per
check."""

import gzip
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

from release_facts import BUILD, ROOT, Checks, release_date, run, version

VERSION = version()
REVISION = "1"
ARCHITECTURE = run(["dpkg", "--print-architecture"]).strip()
PACKAGE = os.path.join(BUILD, "host", "moltvane_%s-%s_%s.deb" % (
    VERSION, REVISION, ARCHITECTURE))
DOC = "usr/share/doc/moltvane/"
PACKAGE_FILES = {"usr/bin/moltvane", "usr/share/man/man1/moltvane.1.gz",
                 DOC + "copyright", DOC + "changelog.gz",
                 DOC + "changelog.Debian.gz", DOC + "examples/USERINFO.DAT",
                 DOC + "examples/door1.sh",
                 "usr/share/lintian/overrides/moltvane"}
INSTALLED_FILES = {"bin/moltvane", "share/man/man1/moltvane.1",
                   "share/doc/moltvane/copyright",
                   "share/doc/moltvane/changelog",
                   "share/doc/moltvane/examples/USERINFO.DAT",
                   "share/doc/moltvane/examples/door1.sh"}
PROGRAMS = {"usr/bin/moltvane", DOC + "examples/door1.sh"}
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
    return problems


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
    return problems


def lintian_problems():
    done = subprocess.run(["lintian", "--fail-on", "error", PACKAGE],
                          capture_output=True, text=True)
    for line in done.stdout.splitlines():
        if not line.startswith("N:"):
            print("  lintian: " + line)
    if done.returncode != 0:
        return ["lintian: %s" % (done.stdout + done.stderr).strip()]
    return []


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


def door_script_problems(root):
    """door1.sh from the package with the installed program: the caller at
    its level gets the notice, another level plays, no caller file gives
    no verdict."""
    examples = os.path.join(root, DOC, "examples")
    if not os.path.isdir(examples):
        return ["the package is not installed"]
    with open(os.path.join(examples, "USERINFO.DAT"), "rb") as f:
        sample = f.read()
    lines = sample.split(b"\r\n")
    lines[11] = b"VALIDATED"
    cases = [("caller at its level", sample, "New users cannot play", False),
             ("caller at another level", b"\r\n".join(lines), "", True),
             ("no USERINFO.DAT", None, "moltvane gave no verdict", False)]
    problems = []
    for name, caller, said, played in cases:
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
            env = dict(os.environ, NODE_DIRECTORY=node,
                       GALAXY_DIRECTORY=galaxy,
                       PATH=os.path.join(root, "usr/bin") + os.pathsep +
                       os.environ["PATH"])
            # A session of its own: no controlling terminal to clear.
            done = subprocess.run(
                ["sh", os.path.join(examples, "door1.sh")], env=env,
                stdin=subprocess.DEVNULL, capture_output=True,
                start_new_session=True, timeout=30)
            last = done.stdout.split(b"\r\n")[-1].decode("latin-1").strip()
            if os.path.exists(marker) != played:
                problems.append("%s: played %s" % (name, not played))
            if (said and not last.startswith(said)) or (not said and last):
                problems.append("%s: said %r" % (name, last))
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    return problems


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
        checks.check("lintian finds no error", lintian_problems())
        checks.check("dpkg -i installs it", install_problems(scratch))
        checks.check("door1.sh with the installed program",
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
