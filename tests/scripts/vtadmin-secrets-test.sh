#!/usr/bin/env bash
# vtadmin under the usual umask 022: the data folder and what it writes later are private,
# and no password is taken from the command line (any local user reads it in /proc).
set -euo pipefail
vtadmin=$1
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
umask 022
d="$tmp/d"
"$vtadmin" init --data-dir "$d" >/dev/null
"$vtadmin" backup --data-dir "$d" >/dev/null
bad=$(find "$d" \( -type d ! -perm 700 \) -o \( -type f ! -perm 600 \))
[ -z "$bad" ] || { echo "not private: $bad" >&2; exit 1; }

# The old forms with the password in argv are refused, naming the new way; nothing changes.
before=$(sha256sum < "$d/Database/vtmember.db")
if "$vtadmin" passwd --data-dir "$d" 系统管理员 geheim 2>"$tmp/err" >/dev/null; then
  echo "a password on the command line was taken" >&2; exit 1
fi
grep -q -- "--password-fd" "$tmp/err"
if "$vtadmin" init --data-dir "$tmp/e" --server 127.0.0.1 --user u --password geheim --database x 2>"$tmp/err" >/dev/null; then
  echo "a password on the command line was taken" >&2; exit 1
fi
grep -q "VT_DB_PASSWORD" "$tmp/err"
[ ! -e "$tmp/e" ] || { echo "init went on" >&2; exit 1; }
[ "$(sha256sum < "$d/Database/vtmember.db")" = "$before" ] || { echo "the database changed" >&2; exit 1; }

# From a file descriptor: while vtadmin waits for it, its command line holds no secret.
mkfifo "$tmp/pw"
"$vtadmin" passwd --data-dir "$d" --password-fd 3 系统管理员 3<"$tmp/pw" >"$tmp/out" &
pid=$!
exec 4>"$tmp/pw"
sleep 0.5
if tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q "n3w-Secret"; then
  echo "secret in argv" >&2; exit 1
fi
echo "n3w-Secret" >&4
exec 4>&-
wait "$pid"
grep -q "密码已修改: 系统管理员" "$tmp/out"
# From standard input and from the environment.
printf 'other-Secret\n' | "$vtadmin" passwd --data-dir "$d" --password-fd 0 系统管理员 | grep -q "密码已修改"
VT_NEW_PASSWORD=third-Secret "$vtadmin" passwd --data-dir "$d" 系统管理员 </dev/null | grep -q "密码已修改"
# Without a terminal and without a password the tool says how to give one.
if "$vtadmin" passwd --data-dir "$d" 系统管理员 </dev/null 2>"$tmp/err"; then
  echo "an empty password was set without asking" >&2; exit 1
fi
grep -q "VT_NEW_PASSWORD" "$tmp/err"
if grep -rqa "Secret" "$d/Database" "$d/Backup" "$d/vtsystem.vt"; then
  echo "a password in clear in the data folder" >&2; exit 1
fi
