"""Measures build/.../moltvane against reference programs, side by side in
one run, and prints the figures as ratios: start-up against /bin/true and a
static empty C program, 64 MB caller files of four shapes (short items, the
example caller record over and over, long items, runs of NUL bytes) against
mawk, sed and wc -l, and peak memory at 1 MB and 1 GB. Run by benchmarks/run_benchmarks.sh, which
builds and installs what this needs.

Usage: measure_linux_program.py WORK_DIR EMPTY_STATIC PEAK_MEMORY MOLTVANE
                                [OTHER...]
EMPTY_STATIC and PEAK_MEMORY are the programs built from empty.c and
peak_memory.c; OTHER are further moltvane binaries (an older build, say)
measured in the same runs, each labelled with its path. hyperfine's own
output goes to WORK_DIR/results/hyperfine.log."""

import json
import os
import shutil
import statistics
import subprocess
import sys

# Each round runs every command in turn, in alternating order; the figure is
# the median over the rounds of each round's ratio, so that a burst of load
# on the shared machine spoils one round rather than the whole figure.
ROUNDS = 7
START_UP_RUNS = 300
SCAN_RUNS = 5
MEGABYTE = 1 << 20

# The example caller file (level 100 in item 12), then lines of two items
# each up to the wanted size.
HEAD_LINES = [b"SAMPLE CALLER", b"SPRINGFIELD IL", b"555-0100", b"555-0199",
              b"SECRET", b"12-01-26", b"20:15", b"42", b"3", b"0", b"0",
              b"100", b"60", b"45", b"ANSI", b"Y", b"24", b"N"]
FILL_LINE = b"SOME TEXT,MORE\r\n"
LONG_ITEM = (b"LONG ITEM TEXT 0123456789 " * 10)[:254]
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                       "examples", "USERINFO.DAT"), "rb") as example:
    CALLER_RECORD = example.read()
# The shapes of the 64 MB files: what fills them after the example's lines.
SHAPES = [
    ("short items (lines \"SOME TEXT,MORE\" CR LF)", FILL_LINE),
    ("caller records (examples/USERINFO.DAT, 18 lines, over and over)",
     CALLER_RECORD),
    ("long items (lines of four 254-byte items joined by commas)",
     b",".join([LONG_ITEM] * 4) + b"\r\n"),
    ("runs of NUL bytes (lines of 1,016 NUL bytes)", b"\0" * 1016 + b"\r\n"),
]


def write_caller_file(directory, size, fill_line=FILL_LINE):
    os.makedirs(directory, exist_ok=True)
    head = b"".join(line + b"\r\n" for line in HEAD_LINES)
    lines = max(0, (size - len(head)) // len(fill_line))
    per_chunk = max(1, (1 << 20) // len(fill_line))
    chunk = fill_line * per_chunk
    with open(os.path.join(directory, "USERINFO.DAT"), "wb") as f:
        f.write(head)
        while lines > 0:
            count = min(lines, per_chunk)
            f.write(chunk[:count * len(fill_line)])
            lines -= count
    return directory


def hyperfine(commands, directory, runs, warmup, json_path):
    """Median seconds of each command, measured by one hyperfine run with no
    terminal (a new session) and standard output to /dev/null."""
    arguments = ["hyperfine", "-N", "-i", "--style", "basic",
                 "--warmup", str(warmup), "--runs", str(runs),
                 "--export-json", json_path]
    for label, command in commands:
        arguments += ["-n", label, command]
    with open(os.path.join(os.path.dirname(json_path), "hyperfine.log"),
              "a") as log:
        subprocess.run(arguments, cwd=directory, check=True,
                       stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                       start_new_session=True)
    with open(json_path) as f:
        results = json.load(f)["results"]
    return {r["command"]: r["median"] for r in results}


def rounds_of(commands, directory, runs, warmup, json_stem):
    """Per round, the medians; rounds alternate the order of the commands so
    that no command always runs first."""
    per_round = []
    for n in range(ROUNDS):
        order = commands if n % 2 == 0 else list(reversed(commands))
        per_round.append(hyperfine(order, directory, runs, warmup,
                                   "%s-%d.json" % (json_stem, n)))
    return per_round


def ratio_line(per_round, label, reference, goal=None):
    ratios = sorted(r[label] / r[reference] for r in per_round)
    line = "%-30s %-26s %6.2fx   (rounds %s)" % (
        label, "vs " + reference, statistics.median(ratios),
        " ".join("%.2f" % x for x in ratios))
    if goal is not None:
        line += "  goal at most %.2fx" % goal
    return line


def time_line(per_round, label):
    seconds = statistics.median(r[label] for r in per_round)
    if seconds < 0.01:
        return "%-30s %9.3f ms" % (label, seconds * 1000)
    return "%-30s %9.3f s" % (label, seconds)


def peak_kilobytes(peak_memory, command, directory):
    """The peak resident size of one run, from the kernel's account."""
    result = subprocess.run([peak_memory] + command, cwd=directory,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, check=True,
                            start_new_session=True)
    return int(result.stderr.split()[-1])


def label_of(path):
    return os.path.relpath(path) if not path.startswith("/tmp") else path


def main():
    work, empty_static, peak_memory = sys.argv[1:4]
    programs = [os.path.abspath(p) for p in sys.argv[4:]]
    labels = [label_of(p) for p in programs]
    results = os.path.join(work, "results")
    os.makedirs(results, exist_ok=True)

    small = write_caller_file(os.path.join(work, "node_example"), 0)

    print("== Start-up: one run of `moltvane 100` on the example caller file,")
    print("   no terminal, standard output to /dev/null (hyperfine medians)")
    commands = [("/bin/true", "/bin/true"),
                ("static empty C program", empty_static)]
    commands += [(label, program + " 100")
                 for label, program in zip(labels, programs)]
    start_up = rounds_of(commands, small, START_UP_RUNS, 50,
                         os.path.join(results, "start_up"))
    for label, _ in commands:
        print(time_line(start_up, label))
    for label in labels:
        print(ratio_line(start_up, label, "/bin/true"))
        print(ratio_line(start_up, label, "static empty C program", 1.2))

    # mawk, the fastest awk (gawk is several times slower).
    awk = shutil.which("mawk")
    if awk is None:
        sys.exit("mawk is not installed")
    awk_name = "mawk"
    references = [("%s NR==12" % awk_name, "%s NR==12 USERINFO.DAT" % awk),
                  ("sed -n 12p", "sed -n 12p USERINFO.DAT"),
                  ("wc -l", "wc -l USERINFO.DAT")]
    commands = references + [(label, program + " 100")
                             for label, program in zip(labels, programs)]
    for n, (shape, fill_line) in enumerate(SHAPES):
        print()
        print("== A 64 MB caller file, level in item 12, then %s" % shape)
        scan = write_caller_file(os.path.join(work, "node_64mb"),
                                 64 * MEGABYTE, fill_line)
        scanning = rounds_of(commands, scan, SCAN_RUNS, 2,
                             os.path.join(results, "scan_64mb_%d" % n))
        for label, _ in commands:
            print(time_line(scanning, label))
        for label in labels:
            for reference, _ in references:
                goal = 2.0 if reference == "wc -l" else 0.5
                print(ratio_line(scanning, label, reference, goal))
        shutil.rmtree(scan)

    print()
    print("== Peak memory (maximum resident set size, KB)")
    at_1mb = write_caller_file(os.path.join(work, "node_1mb"), MEGABYTE)
    at_1gb = write_caller_file(os.path.join(work, "node_1gb"),
                               1024 * MEGABYTE)
    print("%-30s %10s %10s %8s" % ("", "1 MB", "1 GB", "ratio"))
    rows = [(label, [program, "100"])
            for label, program in zip(labels, programs)]
    rows.append(("%s NR==12" % awk_name, [awk, "NR==12", "USERINFO.DAT"]))
    for label, command in rows:
        small_kb = peak_kilobytes(peak_memory, command, at_1mb)
        large_kb = peak_kilobytes(peak_memory, command, at_1gb)
        print("%-30s %10d %10d %7.2fx" % (label, small_kb, large_kb,
                                          large_kb / small_kb))
    shutil.rmtree(at_1gb)


if __name__ == "__main__":
    main()
