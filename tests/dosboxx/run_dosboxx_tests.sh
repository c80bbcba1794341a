#!/bin/bash
# DOSBox-X end-to-end tests of build/dos/MOLTVANE.COM, under Node.js with the
# npm package pinned by tests/dos_harness/package-lock.json (installed there
# by `npm ci` when its node_modules does not hold it yet). Builds nothing: run
# `cmake --preset dos && cmake --build --preset dos` first. Fails (never
# skips) when Node.js or npm is missing. Arguments pick the cases whose
# names hold them.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
harness="$root/tests/dos_harness"
for tool in node npm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL dosboxx: $tool is not installed (apt-get install nodejs npm)"
    exit 1
  fi
done

# The installed packages match the lock file when npm's record of them in
# node_modules names the same packages, versions and checksums.
installed_as_locked() {
  node -e '
    const fs = require("fs");
    const packages = (file) => {
      const all = JSON.parse(fs.readFileSync(file, "utf8")).packages;
      return Object.keys(all).filter((name) => name !== "").sort().map(
          (name) => [name, all[name].version, all[name].integrity].join(" "))
          .join("\n");
    };
    process.exit(packages(process.argv[1]) === packages(process.argv[2]) ?
                 0 : 1);
  ' "$harness/package-lock.json" "$harness/node_modules/.package-lock.json" \
    2>/dev/null
}
# npm reads no system certificate store, and Node.js takes extra
# certificates from NODE_EXTRA_CA_CERTS: given the system's bundle
# ($SYSTEM_CA_CERTIFICATES when set), npm trusts what apt-get trusts (the
# authority of a TLS proxy put into the system store, say). A bundle the
# user names in NODE_EXTRA_CA_CERTS stays.
system_certificates=${SYSTEM_CA_CERTIFICATES:-/etc/ssl/certs/ca-certificates.crt}
if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -r "$system_certificates" ]; then
  export NODE_EXTRA_CA_CERTS=$system_certificates
fi
# A line every 10 s while npm ci runs (npm says nothing until it ends), until
# it is ended or this script is. Its sleeps keep none of the script's output
# open, so that none is held open after the script.
say_npm_still_runs() {
  local started=$SECONDS
  while sleep 10 >/dev/null 2>&1 && kill -0 "$$" 2>/dev/null; do
    echo "dosboxx: npm ci still running ($((SECONDS - started)) s)"
  done
}
if ! installed_as_locked; then
  echo "dosboxx: installing the npm packages of package-lock.json (npm ci)"
  say_npm_still_runs &
  still_runs=$!
  # npm's summary ("added 1 package") goes to standard output, its errors
  # to standard error, which stays.
  status=0
  (cd "$harness" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
    status=$?
  kill "$still_runs" 2>/dev/null
  wait "$still_runs" 2>/dev/null
  if [ "$status" -ne 0 ]; then
    echo "FAIL dosboxx: npm ci failed (exit code $status) in $harness"
    exit 1
  fi
fi
cd "$root" || exit 1
# From the tree's root, where -m finds the tests' modules; -B: no __pycache__
# is left beside them.
exec python3 -B -m tests.dosboxx.run_dosboxx_cases "$@"
