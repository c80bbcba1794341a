#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when they are
# missing. Installing needs root; as another user it only says what to install.
# Says nothing when none is missing; otherwise it names them, and how many
# packages and megabytes they bring, before apt-get installs them.
set -euo pipefail

wanted=("$@")
missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "==> Installing the missing Debian packages: ${missing[*]}" >&2
source "$(dirname "$0")/steps.sh"
export DEBIAN_FRONTEND=noninteractive
# apt-get's and dpkg's lines are read below, so they are asked for in
# English, whatever the user's locale.
export LC_ALL=C

# Reads apt-get's standard output (its own lines and dpkg's) and says on
# standard error how far the install is: a line as it starts fetching each
# 25th file of $1 and the last, and likewise as it starts unpacking and
# setting up the packages, of $2 (none when $1 or $2 is 0). The lines that
# say what failed or may be wrong (dpkg's, apt-get's "E:", "W:" and "Err:",
# and the indented lines after them) show as they are. On a terminal every
# other line shows for a moment in place, so that the screen moves between
# them.
apt_progress() {
  status_awk 2 '
    function count(what, total) {
      if (total <= 0) { status(); return }
      done[what]++
      if (done[what] % every != 0 && done[what] != total) { status(); return }
      say(sprintf("    apt-get: %s %d of %d", what, done[what], total))
    }
    /^(dpkg: |Errors were encountered while processing:|E: |W: |Err:)/ {
      keep()
      goes_on = 1
      next
    }
    goes_on && /^[ \t]/ { keep(); next }
    { goes_on = 0 }
    /^Get:[0-9]+ / { count("fetching file", files); next }
    /^Unpacking / { count("unpacking package", packages); next }
    /^Setting up / { count("setting up package", packages); next }
    { status() }' -v files="$1" -v packages="$2" -v every=25 >&2
}

# While another program (an automatic update, say) holds one of the locks
# apt-get needs, apt-get fails at once, before it changes anything. Of
# those locks, apt's DPkg::Lock::Timeout waits only for dpkg's (on Debian
# 12's apt 2.6), not for the package lists' lock of `apt-get update` nor
# the download cache's, and it waits with no line that shows here. So
# apt_get FILES PACKAGES ARGUMENTS... runs `apt-get ARGUMENTS` again each
# second while it fails on a lock, up to $APT_LOCK_WAIT_SECONDS (600 unless
# set), with a line as it starts waiting and one every 10 s. Its standard
# output goes through apt_progress FILES PACKAGES; its errors show as they
# come, but those of a lock it waits for (they show if it gives up) and
# debconf's notice that it delays the configuration (apt-utils is not
# installed on a bare system).
lock_wait=${APT_LOCK_WAIT_SECONDS:-600}
lock_error='^E: Could not get lock '
lock_lines="$lock_error|^E: Unable to lock |^E: Unable to acquire the dpkg \
frontend lock |^N: Be aware that removing the lock file "
not_shown="$lock_lines|^debconf: delaying package configuration"
apt_get() {
  local files=$1 packages=$2 errors status lock start=$SECONDS reported=0
  shift 2
  errors=$(mktemp)
  while true; do
    status=0
    {
      apt-get "$@" 2>&1 >&3 3>&- | tee "$errors" |
        { grep --line-buffered -v -E "$not_shown" >&2 || true; }
    } 3>&1 | apt_progress "$files" "$packages" || status=$?
    if [ "$status" -eq 0 ] || ! grep -q -E "$lock_error" "$errors"; then
      break
    fi
    lock=$(sed -n -E "s/${lock_error}([^ ]*[^ .]).*/\1/p" "$errors" |
      head -n 1)
    if [ $((SECONDS - start)) -ge "$lock_wait" ]; then
      grep -E "$lock_lines" "$errors" >&2
      echo "    apt-get $1: another program still holds $lock after" \
        "$lock_wait s" >&2
      break
    fi
    if [ "$reported" -eq 0 ]; then
      echo "    apt-get $1: waiting up to $lock_wait s for another program" \
        "to let go of $lock" >&2
      reported=10
    elif [ $((SECONDS - start)) -ge "$reported" ]; then
      echo "    apt-get $1: still waiting for $lock ($((SECONDS - start)) s)" >&2
      reported=$((reported + 10))
    fi
    sleep 1
  done
  rm -f "$errors"
  return "$status"
}

echo "    apt-get update: reading the package lists" >&2
apt_get 0 0 update -q
# What the install will bring, from apt-get's own simulation and download
# list (neither takes a lock).
options=(--no-install-recommends)
packages=$(apt-get install -s "${options[@]}" "${missing[@]}" |
  awk '/^Inst / { n++ } END { print n + 0 }')
downloads=$(apt-get install --print-uris -qq "${options[@]}" "${missing[@]}" |
  awk "/^'/ { n++; bytes += \$3 } END { printf \"%d %.0f\", n, bytes / 1e6 }")
read -r files megabytes <<<"$downloads"
echo "    apt-get install: $packages packages in all (these and what they" \
  "need), $megabytes MB to download" >&2
apt_get "$files" "$packages" install -y -q "${options[@]}" "${missing[@]}"
