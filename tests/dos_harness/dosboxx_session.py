"""One headless DOSBox-X run, as dosbox_session.Session is one DOSBox
run: the given files on drive C:, a list of batch lines, and the
files the run left behind. dosboxx_session.js does the run under Node.js.

This WebAssembly build of DOSBox-X now and then fails by itself: its code
traps ("RuntimeError: unreachable"), or it never reaches the batch file. A
run that failed so is started again, a few times at most, and each new
start is recorded in `restarts`. A run whose batch file started and ended
is never started again, whatever it left behind."""

import base64
import json
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "dosboxx_session.js")
# The npm package whose DOSBox-X the runner starts, as `npm ci` installs it
# from package-lock.json here (tests/dosboxx/run_dosboxx_tests.sh does).
EMULATOR = os.path.join(HERE, "node_modules", "emulators")
# Runs of one session at most, the first one included.
MAX_RUNS = 4
# The runner stops a run that never ends by itself; this only stops a
# runner that hangs.
RUNNER_TIMEOUT_SECONDS = 150
# Outcomes that are the emulator's own failures, not the run's.
EMULATOR_FAILURES = {"trapped": "the emulator trapped",
                     "not_reached": "the batch file never started"}


class Session:
    """Runs `lines` in DOSBox-X on a C: drive holding `files` (DOS name ->
    bytes or a host path), with the given machine and CPU type. After
    run(), read() gives the files on C:."""

    def __init__(self, machine, files, lines, cputype="auto"):
        self.machine = machine
        self.files = files
        self.lines = lines
        self.cputype = cputype
        self.log = ""
        self.outcome = None
        self.restarts = []
        self.left = {}

    def job(self):
        files = {}
        for name, content in self.files.items():
            if not isinstance(content, bytes):
                with open(content, "rb") as f:
                    content = f.read()
            files[name] = base64.b64encode(content).decode()
        return json.dumps({"machine": self.machine, "cputype": self.cputype,
                           "files": files, "lines": self.lines})

    def run_once(self, job):
        try:
            done = subprocess.run(["node", RUNNER], input=job, text=True,
                                  capture_output=True,
                                  timeout=RUNNER_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            return {"outcome": "hung", "log": "the runner did not end"}
        try:
            return json.loads(done.stdout)
        except ValueError:
            return {"outcome": "error",
                    "log": "runner exit %d: %s%s" % (
                        done.returncode, done.stdout[-300:],
                        done.stderr[-300:])}

    def run(self):
        job = self.job()
        for run in range(1, MAX_RUNS + 1):
            result = self.run_once(job)
            self.outcome = result["outcome"]
            self.log = result.get("error") or result.get("log", "")
            if self.outcome not in EMULATOR_FAILURES or run == MAX_RUNS:
                break
            why = EMULATOR_FAILURES[self.outcome]
            if result.get("error"):
                why += " (%s)" % result["error"].split("\n")[0][:80]
            self.restarts.append("%s, run %d of at most %d" % (
                why, run + 1, MAX_RUNS))
        self.left = {name.upper(): base64.b64decode(data)
                     for name, data in result.get("files", {}).items()}
        return self

    def read(self, name):
        """The bytes of C:\\name after the run, or None when it is absent."""
        return self.left.get(name.upper())

    def cleanup(self):
        """Nothing to remove: the files came back in memory."""
