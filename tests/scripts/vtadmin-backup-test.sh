#!/usr/bin/env bash
# What cron runs: vtadmin backs up a data folder and restores it; a damaged file is refused
# with its reason and leaves the database as it was.
set -euo pipefail
vtadmin=$1
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
"$vtadmin" init --data-dir "$tmp/d" >/dev/null
"$vtadmin" backup --data-dir "$tmp/d" | grep -q "数据已备份到: $tmp/d/Backup/.*备份文件(.*).vtbak"
"$vtadmin" backup --data-dir "$tmp/d" "$tmp/named.vtbak" >/dev/null
db="$tmp/d/Database/vtmember.db"
head -c 4096 "$tmp/named.vtbak" > "$tmp/cut.vtbak"
before=$(sha256sum < "$db")
if "$vtadmin" restore --data-dir "$tmp/d" "$tmp/cut.vtbak" 2>"$tmp/err"; then
  echo "a truncated backup was restored" >&2; exit 1
fi
grep -q "您的数据备份信息不完整,还原出错" "$tmp/err"
[ "$(sha256sum < "$db")" = "$before" ] || { echo "the database changed" >&2; exit 1; }
"$vtadmin" restore --data-dir "$tmp/d" "$tmp/named.vtbak" | grep -q "数据还原完成"
ls "$tmp/d/Backup/" | grep -q "还原前备份文件"
