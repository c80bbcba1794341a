#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when they are
# missing. Installing needs root; as another user it only says what to install.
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
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# Errors still show; only debconf's notice that it delays the configuration
# (apt-utils is not installed on a bare system) is left out.
apt-get install -y -qq --no-install-recommends "${missing[@]}" 2>&1 >/dev/null |
  { grep -v '^debconf: delaying package configuration' >&2 || true; }
