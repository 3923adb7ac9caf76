#!/usr/bin/env bash
# The layer check passes on a tree whose includes look down and fails on a planted climb.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/framework" "$tmp/app" "$tmp/members"
printf '#include "framework/Base.h"\n#include "Local.h"\n#include <QString>\n' > "$tmp/app/Ok.cpp"
printf '#include "app/Ok.h"\n#include "framework/Base.h"\n' > "$tmp/members/Ok.cpp"
"$root/scripts/check-layers" "$tmp" >/dev/null
printf '#include "members/Ok.h"\n' > "$tmp/app/Climbs.cpp"
if "$root/scripts/check-layers" "$tmp" 2>"$tmp/err"; then
  echo "a climbing include passed" >&2; exit 1
fi
grep -q 'app/Climbs.cpp includes "members/Ok.h"' "$tmp/err"
# The real tree is clean.
"$root/scripts/check-layers" >/dev/null
