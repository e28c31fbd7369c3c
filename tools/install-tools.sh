#!/usr/bin/env bash
# Installs the command-line tools named as arguments (Debian package names) that are missing,
# where apt-get can be used; elsewhere it only says what is missing.
set -u
missing=()
for pkg in "$@"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null 2>&1; then
  echo "Missing tools (install them to run every check): ${missing[*]}" >&2
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
# waits for another apt-get that holds the lock (CI's steps run at once)
apt=(apt-get -o DPkg::Lock::Timeout=300)
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1 \
  || { "${apt[@]}" update -qq >/dev/null 2>&1 && "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; }
