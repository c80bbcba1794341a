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

# Reads apt-get's standard output (its own lines and dpkg's) and says on
# standard error how far the install is: a line as it starts fetching each
# 25th file of $1 and the last, and likewise as it starts unpacking and
# setting up the packages, of $2 (none when $1 or $2 is 0). On a terminal
# every other line shows for a moment in place, so that the screen moves
# between them.
apt_progress() {
  local tty=0 width=80
  if [ -t 2 ]; then
    tty=1
    width=$(tput cols 2>/dev/null || echo 80)
  fi
  line_awk -v files="$1" -v packages="$2" -v every=25 -v tty="$tty" \
    -v width="$width" '
    function count(what, total) {
      if (total <= 0) { status(); return }
      done[what]++
      if (done[what] % every != 0 && done[what] != total) { status(); return }
      if (shown) printf "\r\033[K"
      shown = 0
      printf "    apt-get: %s %d of %d\n", what, done[what], total
      fflush()
    }
    function status() {
      if (tty && $0 != "") {
        printf "\r\033[K%s", substr($0, 1, width - 1)
        fflush()
        shown = 1
      }
    }
    /^Get:[0-9]+ / { count("fetching file", files); next }
    /^Unpacking / { count("unpacking package", packages); next }
    /^Setting up / { count("setting up package", packages); next }
    { status() }
    END { if (shown) printf "\r\033[K" }' >&2
}

echo "    apt-get update: reading the package lists" >&2
apt-get update -q | apt_progress 0 0
# What the install will bring, from apt-get's own simulation and download list.
options=(--no-install-recommends)
packages=$(apt-get install -s "${options[@]}" "${missing[@]}" |
  awk '/^Inst / { n++ } END { print n + 0 }')
downloads=$(apt-get install --print-uris -qq "${options[@]}" "${missing[@]}" |
  awk "/^'/ { n++; bytes += \$3 } END { printf \"%d %.0f\", n, bytes / 1e6 }")
read -r files megabytes <<<"$downloads"
echo "    apt-get install: $packages packages in all (these and what they" \
  "need), $megabytes MB to download" >&2
# Waits for the package system's lock while another program (an automatic
# update, say) holds it. Errors still show; only debconf's notice that it
# delays the configuration (apt-utils is not installed on a bare system) is
# left out.
{
  apt-get install -y -q -o DPkg::Lock::Timeout=600 "${options[@]}" \
    "${missing[@]}" 2>&1 >&3 3>&- |
    { grep --line-buffered -v '^debconf: delaying package configuration' >&2 ||
      true; }
} 3>&1 | apt_progress "$files" "$packages"
