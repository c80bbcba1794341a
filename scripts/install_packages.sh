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
export DEBIAN_FRONTEND=noninteractive
echo "    apt-get update: reading the package lists" >&2
apt-get update -qq
# What the install will bring, from apt-get's own simulation and download list.
options=(--no-install-recommends)
packages=$(apt-get install -s "${options[@]}" "${missing[@]}" |
  awk '/^Inst / { n++ } END { print n + 0 }')
megabytes=$(apt-get install --print-uris -qq "${options[@]}" "${missing[@]}" |
  awk "/^'/ { bytes += \$3 } END { printf \"%.0f\", bytes / 1e6 }")
echo "    apt-get install: $packages packages in all (these and what they" \
  "need), $megabytes MB to download" >&2
# Errors still show; only debconf's notice that it delays the configuration
# (apt-utils is not installed on a bare system) is left out.
apt-get install -y -qq "${options[@]}" "${missing[@]}" 2>&1 >/dev/null |
  { grep -v '^debconf: delaying package configuration' >&2 || true; }
