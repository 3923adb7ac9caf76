#!/usr/bin/env bash
# The backup timer and service the package ships pass systemd's own check, and the
# service's command line is one vtadmin takes.
set -euo pipefail
units=$1 vtadmin=$2
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze not installed: skipped"; exit 0
fi
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
# The unit names /usr/bin/vtadmin; point it at the built one.
sed "s#/usr/bin/vtadmin#$vtadmin#" "$units/vtmember-backup.service" > "$tmp/vtmember-backup.service"
cp "$units/vtmember-backup.timer" "$tmp/"
# As the user manager reads them; any remark (an unknown key, a bad value) is a fault.
mkdir -m 700 "$tmp/run"
(cd "$tmp" && XDG_RUNTIME_DIR="$tmp/run" systemd-analyze --user verify --man=no \
   vtmember-backup.service vtmember-backup.timer) >"$tmp/log" 2>&1 || true
if [ -s "$tmp/log" ]; then
  cat "$tmp/log" >&2; echo "systemd-analyze found faults" >&2; exit 1
fi
systemd-analyze calendar "$(sed -n 's/^OnCalendar=//p' "$units/vtmember-backup.timer")" >/dev/null
# What ExecStart runs, with the unit's own default for the parameter.
keep=$(sed -n 's/^Environment=VT_BACKUP_KEEP=//p' "$units/vtmember-backup.service")
cmd=$(sed -n 's/^ExecStart=//p' "$tmp/vtmember-backup.service")
cmd=${cmd//'${VT_BACKUP_KEEP}'/$keep}
export QT_QPA_PLATFORM=offscreen VT_HOME="$tmp/home"
"$vtadmin" init >/dev/null
$cmd | grep -q "数据已备份到: $tmp/home/Backup/"
