#!/usr/bin/env bash
# What the backup timer runs: `vtadmin backup --keep N` keeps the newest N regular backups
# and nothing else; a failed run exits 1 and leaves the record the program shows at start,
# which the next good run removes.
set -euo pipefail
vtadmin=$1
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
d="$tmp/d"
"$vtadmin" init --data-dir "$d" >/dev/null
b="$d/Backup"
for t in 20200101000000 20210101000000 20220101000000; do
  echo old > "$b/维拓会员管理系统备份文件($t).vtbak"
done
echo other > "$b/初始化前备份文件(20190101000000).vtbak"
echo other > "$b/别的店备份文件(20190101000000).vtbak"
echo other > "$b/维拓会员管理系统备份文件(2019).vtbak"
"$vtadmin" backup --data-dir "$d" --keep 2 > "$tmp/out"
grep -q "已删除旧的备份文件: .*(20210101000000).vtbak" "$tmp/out"
left=$(cd "$b" && ls | sort | tr '\n' '|')
new=$(cd "$b" && ls | grep -v '^维拓会员管理系统备份文件(20\(19\|2[0-2]\)' | grep '^维拓会员管理系统备份文件(')
[ -n "$new" ] || { echo "no new backup: $left" >&2; exit 1; }
expected=$(printf '%s\n' "初始化前备份文件(20190101000000).vtbak" "别的店备份文件(20190101000000).vtbak" \
  "维拓会员管理系统备份文件(2019).vtbak" "维拓会员管理系统备份文件(20220101000000).vtbak" "$new" | sort | tr '\n' '|')
[ "$left" = "$expected" ] || { echo "kept: $left expected: $expected" >&2; exit 1; }

# Wrong values change nothing.
for bad in 0 -1 x ""; do
  if "$vtadmin" backup --data-dir "$d" --keep "$bad" 2>/dev/null; then echo "--keep '$bad' accepted" >&2; exit 1; fi
done
if "$vtadmin" backup --data-dir "$d" --keep 1 "$tmp/x.vtbak" 2>/dev/null; then echo "--keep with a file accepted" >&2; exit 1; fi
[ "$(cd "$b" && ls | sort | tr '\n' '|')" = "$expected" ]

# A backup folder that cannot be written (a plain file in its place, which stops root too):
# exit 1, the reason recorded; the next good run clears it.
mv "$b" "$tmp/kept"; echo > "$b"
if "$vtadmin" backup --data-dir "$d" --keep 2 2>"$tmp/err"; then echo "a failed backup exited 0" >&2; exit 1; fi
[ -s "$tmp/err" ]
record="$d/备份失败.txt"
[ -f "$record" ] || { echo "no failure record" >&2; exit 1; }
head -1 "$record" | grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2}T'
rm "$b"; mv "$tmp/kept" "$b"
"$vtadmin" backup --data-dir "$d" --keep 2 >/dev/null
[ ! -e "$record" ] || { echo "the record outlived a good backup" >&2; exit 1; }

# A database that cannot be opened is recorded too.
mv "$d/Database/vtmember.db" "$tmp/moved.db"
if "$vtadmin" backup --data-dir "$d" 2>/dev/null; then echo "backup of a missing database exited 0" >&2; exit 1; fi
[ -f "$record" ]
