// One headless DOSBox-X run (the WebAssembly build of the npm package
// `emulators`, under Node.js). Reads a job as JSON on standard input:
//   {"machine": "svga_s3", "cputype": "auto", "files": {"NAME": base64},
//    "lines": ["batch line", ...]}
// puts the files on drive C:, runs the lines from a batch file there, and
// writes one JSON line to standard output:
//   {"outcome": "done", "files": {"NAME": base64, ...}, "log": "..."}
// with every file on C: after the run and what DOSBox-X wrote to its log.
// The outcome is "trapped" when the emulator itself failed (its
// WebAssembly code trapped), "not_reached" when the batch file never
// started, "hung" when it never ended. Whether to run again is the
// caller's decision.
"use strict";

const path = require("path");

const DIST = path.join(__dirname, "node_modules", "emulators", "dist") + "/";
// A run takes about 1.5 s; these only stop a run that went wrong.
const REACH_TIMEOUT_MS = 30000;
const END_TIMEOUT_MS = 60000;

const BEGIN = "MVX:BATCH:BEGIN";
const END = "MVX:BATCH:END";

function config(job) {
  return [
    "[sdl]",
    "autolock=false",
    "[dosbox]",
    "machine=" + job.machine,
    "memsize=16",
    "[cpu]",
    "cputype=" + job.cputype,
    "cycles=max",
    "[mixer]",
    "nosound=true",
    "[speaker]",
    "pcspeaker=false",
    "[autoexec]",
    "@echo off",
    "mount c . > NUL",
    "c:",
    "MVXRUN.BAT",
    "",
  ].join("\n");
}

function batch(job) {
  return ["@echo off", "echo " + BEGIN, ...job.lines, "echo " + END, ""]
      .join("\r\n");
}

let finished = false;
let stage = "boot";  // then "batch", "end" and "read"
function finish(result) {
  if (finished) return;
  finished = true;
  process.stdout.write(JSON.stringify(result) + "\n", () => process.exit(0));
}

// The emulator's function names, from the symbol map shipped beside its
// code, for the frames of a trap ("wasm-function[N]").
function withFunctionNames(text) {
  const names = new Map();
  try {
    const map = require("fs").readFileSync(DIST + "wdosbox-x.js.symbols",
                                           "latin1");
    for (const line of map.split("\n")) {
      const colon = line.indexOf(":");
      names.set(line.slice(0, colon), line.slice(colon + 1));
    }
  } catch (error) {
    return text;
  }
  return text.replace(/wasm-function\[(\d+)\]:0x[0-9a-f]+/g,
                      (frame, n) => names.get(n) || frame);
}

// Ends the run with what an exception says: an emulator that trapped (its
// WebAssembly code failed: "unreachable", "null function or function
// signature mismatch") or any other error, with the stage it came in.
function trapped(error) {
  const text = String(error && error.stack ? error.stack : error);
  const own = error instanceof WebAssembly.RuntimeError ||
      /^RuntimeError: /m.test(text);
  const head = withFunctionNames(text.split("\n").slice(0, 6).join("\n"));
  finish({outcome: own ? "trapped" : "error",
          error: "[" + stage + "] " + head, log: ""});
}
process.on("uncaughtException", trapped);
process.on("unhandledRejection", trapped);

async function readBack(ci) {
  const tree = await ci.fsTree();
  const files = {};
  for (const node of tree.nodes || []) {
    if (node.nodes !== null) continue;  // a folder
    files[node.name] =
        Buffer.from(await ci.fsReadFile(node.name)).toString("base64");
  }
  return files;
}

async function run(job) {
  require(DIST + "emulators.js");
  const emulators = globalThis.emulators;
  emulators.pathPrefix = DIST;
  const init = [config(job)];
  // Each file gets an array of its own: the emulator takes the whole buffer
  // behind a view, and small Node Buffers share one pool.
  const file = (name, bytes) => ({path: name, contents: new Uint8Array(bytes)});
  for (const [name, contents] of Object.entries(job.files)) {
    init.push(file(name, Buffer.from(contents, "base64")));
  }
  init.push(file("MVXRUN.BAT", Buffer.from(batch(job), "latin1")));

  let log = "";
  let reached = false;
  let ended;
  const end = new Promise((resolve) => { ended = resolve; });
  const ci = await emulators.dosboxXNode(init);
  ci.events().onStdout((message) => {
    log += message;
    if (!reached && log.includes(BEGIN)) { reached = true; stage = "batch"; }
    if (log.includes(END)) { stage = "end"; ended("done"); }
  });
  const reachTimer = setTimeout(() => {
    if (!reached) ended("not_reached");
  }, REACH_TIMEOUT_MS);
  const endTimer = setTimeout(() => ended("hung"), END_TIMEOUT_MS);
  const outcome = await end;
  clearTimeout(reachTimer);
  clearTimeout(endTimer);
  stage = "read";
  const files = outcome === "not_reached" ? {} : await readBack(ci);
  finish({outcome, files, log: log.replace(/\x1b\[[0-9;]*[A-Za-z]/g, "")});
}

let input = "";
process.stdin.setEncoding("utf8");
process.stdin.on("data", (chunk) => { input += chunk; });
process.stdin.on("end", () => run(JSON.parse(input)).catch(trapped));
