#!/usr/bin/env bash
# vtadmin check: 0 on balanced books, 1 with the finding in Chinese, 2 on a bad command line.
set -euo pipefail
vtadmin=$1
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
"$vtadmin" init --data-dir "$tmp/d" >/dev/null
"$vtadmin" check --data-dir "$tmp/d" | grep -q "全部账目相符"
db="$tmp/d/Database/vtmember.db"
/usr/bin/python3 -c 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute("INSERT INTO 商品档案 (编号,名称,属性,库存数量,销售数量) VALUES (?,?,?,0,3)", ("G9","品九","普通商品")); c.commit()' "$db"
set +e
"$vtadmin" check --data-dir "$tmp/d" >"$tmp/out"; rc=$?
"$vtadmin" check --data-dir 2>/dev/null; rc2=$?
set -e
[ "$rc" = 1 ] || { echo "check exited $rc on a finding" >&2; exit 1; }
grep -q "商品\[G9 品九\]的销售数量为3，按单据合计应为0" "$tmp/out"
[ "$rc2" = 2 ] || { echo "check without the folder's value exited $rc2" >&2; exit 1; }
# --repair sums disagreeing day totals again from the documents; other findings stay.
/usr/bin/python3 -c 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute("INSERT INTO 资金日汇总 VALUES (?,?,?,?,1,0,0,5,0,0,0)", ("会员充值","2024-02-01","01","甲")); c.commit()' "$db"
set +e
"$vtadmin" check --data-dir "$tmp/d" --repair >"$tmp/out"; rc=$?
set -e
[ "$rc" = 1 ] || { echo "check --repair exited $rc with the goods finding left" >&2; exit 1; }
grep -q "资金日汇总\[会员充值 2024-02-01 店号01 操作员甲\]的笔数为1" "$tmp/out"
grep -q "资金日汇总已按单据重建" "$tmp/out"
"$vtadmin" check --data-dir "$tmp/d" >"$tmp/again" || true
grep -q "商品\[G9 品九\]" "$tmp/again"
if grep -q "资金日汇总" "$tmp/again"; then echo "day totals not rebuilt" >&2; exit 1; fi
