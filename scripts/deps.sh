#!/usr/bin/env bash
# Installs, through apt, whichever Debian packages of the list file (one per line, "#" starts a
# comment) are missing, and does nothing when all are present. A name ending in "?" is
# optional: the build goes on without it.
# Without root nothing can be installed: the missing packages are named, and the script fails
# when a required one is among them.
set -euo pipefail
missing=()
missing_required=()
mapfile -t entries < <(grep -v '^#' "$1")
for entry in "${entries[@]}"; do
  [ -n "$entry" ] || continue
  pkg=${entry%\?}
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" && continue
  missing+=("$pkg")
  [ "$pkg" = "$entry" ] && missing_required+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  if [ ${#missing_required[@]} -gt 0 ]; then
    echo "missing packages (install them as root): ${missing[*]}" >&2
    exit 1
  fi
  echo "optional packages missing (their steps are skipped): ${missing[*]}" >&2
  exit 0
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
