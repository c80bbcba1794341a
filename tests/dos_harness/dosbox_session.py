"""One headless DOSBox run: a fresh C: drive with the given files, a list of
autoexec lines, and the files the run left behind."""

import os
import shutil
import subprocess
import tempfile

# A run takes under a second; this only stops a hung program.
HANG_TIMEOUT_SECONDS = 60

# The configuration of a headless run; `cycles` is "max" for the tests, a
# fixed count for a measurement of emulated time.
CONF_TEMPLATE = """[sdl]
output=surface
[dosbox]
machine={machine}
memsize=16
[cpu]
core=normal
cycles={cycles}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
@echo off
mount c "{drive}"
c:
{lines}
exit
"""


class Session:
    """Runs `lines` in DOSBox on a C: drive holding `files` (DOS name, with
    "/" between directories, -> bytes or a host path). After run(), read()
    gives the files on C:. A run that lasts `timeout` seconds is ended."""

    def __init__(self, machine, files, lines, timeout=HANG_TIMEOUT_SECONDS):
        self.machine = machine
        self.files = files
        self.lines = lines
        self.timeout = timeout
        self.root = None
        self.log = ""
        self.timed_out = False

    def run(self):
        self.root = tempfile.mkdtemp(prefix="moltvane_dosbox_")
        drive = os.path.join(self.root, "c")
        os.mkdir(drive)
        for name, content in self.files.items():
            target = os.path.join(drive, *name.split("/"))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if isinstance(content, bytes):
                with open(target, "wb") as f:
                    f.write(content)
            else:
                shutil.copyfile(content, target)
        conf = os.path.join(self.root, "run.conf")
        with open(conf, "w") as f:
            f.write(CONF_TEMPLATE.format(machine=self.machine, cycles="max",
                                         drive=drive,
                                         lines="\n".join(self.lines)))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy",
                   SDL_AUDIODRIVER="dummy", HOME=self.root)
        try:
            done = subprocess.run(
                ["dosbox", "-conf", conf, "-noconsole", "-exit"],
                cwd=self.root, env=env, stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT, timeout=self.timeout)
            self.log = done.stdout.decode("latin-1")
        except subprocess.TimeoutExpired:
            self.timed_out = True
            self.log = "DOSBox did not end within %d s" % self.timeout
        return self

    def read(self, name):
        """The bytes of C:\\name after the run, or None when it is absent.
        DOSBox may write the name in either case."""
        drive = os.path.join(self.root, "c")
        for entry in os.listdir(drive):
            if entry.upper() == name.upper():
                with open(os.path.join(drive, entry), "rb") as f:
                    return f.read()
        return None

    def cleanup(self):
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)


def parse_result(data):
    """A helper's result file: key=value lines; `row` lines go to a list."""
    values = {"row": []}
    for line in data.decode("latin-1").splitlines():
        key, _, value = line.partition("=")
        if key == "row":
            values["row"].append(value)
        else:
            values.setdefault(key, value)
    return values


class Screen:
    """A screen dump of MVDUMP or MVLAUNCH /D=: numbers, and the cells."""

    def __init__(self, data):
        v = parse_result(data)
        self.values = v
        self.mode = int(v["mode"], 16)
        self.columns = int(v["columns"], 16)
        self.rows = int(v["rows"], 16)
        self.cursor = (int(v["cursor_row"], 16), int(v["cursor_column"], 16))
        self.shape = int(v["cursor_shape"], 16)
        self.break_on = int(v["break"], 16) != 0
        self.palette = bytes.fromhex(v["palette"]) if "palette" in v else None
        self.cells = []
        for row in v["row"]:
            raw = bytes.fromhex(row)
            self.cells.append([(raw[i], raw[i + 1])
                               for i in range(0, len(raw), 2)])

    def text(self, row):
        """Row `row` (1-based) as text, trailing blanks removed."""
        return bytes(c for c, _ in self.cells[row - 1]).decode(
            "latin-1").rstrip(" ")

    def attributes(self):
        return {a for row in self.cells for _, a in row}
