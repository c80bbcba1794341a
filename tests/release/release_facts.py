"""What the release tests hold the built release against: the tree's paths,
the version and the maintainer written in the root CMakeLists.txt, and the
release's date."""

import os
import re
import subprocess
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build")


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(moltvane VERSION ([0-9.]+)",
                         f.read()).group(1)


def maintainer():
    """The contact the maintainers gave, the one the release names."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r'set\(MOLTVANE_MAINTAINER "([^"]*)"\)',
                         f.read()).group(1)


def release_epoch():
    """SOURCE_DATE_EPOCH when it is set, else the last commit's date."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    return int(subprocess.run(["git", "log", "-1", "--format=%ct"], cwd=ROOT,
                              capture_output=True, text=True,
                              check=True).stdout)


def release_date():
    return time.strftime("%Y-%m-%d", time.gmtime(release_epoch()))


def run(command, **options):
    """Runs a command; its output, or an exception with the output."""
    done = subprocess.run(command, capture_output=True, text=True, **options)
    if done.returncode != 0:
        raise RuntimeError("%s failed:\n%s%s" % (" ".join(command),
                                                 done.stdout, done.stderr))
    return done.stdout


class Checks:
    """Collects PASS and FAIL lines: check(name, problems) with a list of
    problems, empty for a pass."""

    def __init__(self, group):
        self.group = group
        self.failed = 0
        self.total = 0

    def check(self, name, problems):
        self.total += 1
        if problems:
            self.failed += 1
            print("FAIL %s: %s: %s" % (self.group, name, "; ".join(problems)))
        else:
            print("PASS %s: %s" % (self.group, name))

    def finish(self):
        print("%s: %d of %d checks passed" % (self.group,
                                              self.total - self.failed,
                                              self.total))
        return 1 if self.failed else 0
