#!/usr/bin/env bash
# Both programs over a history file of 10 million records (1 GB), too large
# and too slow for ctest: run by hand as tests/large_history.sh BUILD_DIR.
# The file is sparse but for its first and last records, which lie inside the
# log's three spans; every record between starts at 0 and lasts no time, so it
# is offered no span. The run must count all records, patch exactly the three
# and leave every other byte as it was. Needs python3, libfaketime and 2 GB of
# disk in $TMPDIR.
set -euo pipefail
build=$(cd "$1" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

python3 - <<'PY'
import calendar, struct
records = 10_000_000
def seconds(month, day, hour, minute):
    return calendar.timegm((2026, month, day, hour, minute, 0))
strings = [b"S%d" % k for k in range(1, 471)]
strings[1], strings[16] = b"Session opened by %s", b"Line up %d"
strings[466], strings[467] = b"Session end", b"duration"
open("ORVANE.LNG", "wb").write(b"\0".join(strings) + b"\0\r\n")
log, spans = b"", []
for day in (1, 2, 3):
    opening = len(log)
    log += b"%02d-03 10:00:00 Session opened by Ada\r\n" % day
    closing = len(log)
    log += b"%02d-03 10:30:00 Session end, duration 30\r\n" % day
    spans.append((opening, closing))
open("a.log", "wb").write(log)
with open("history.orig", "wb") as f:
    f.write(b"\xf1\x00")
    f.truncate(2 + records * 100 + 3)
    for record, day in ((0, 1), (records - 2, 2), (records - 1, 3)):
        f.seek(2 + record * 100)
        f.write(b"\x11" * 8 + struct.pack("<ii", seconds(3, day, 9, 0), 7200) + b"\x22" * 16 +
                b"\xff" * 8 + b"\x33" * 64)
with open("expected", "w") as f:
    for record, (opening, closing) in zip((0, records - 2, records - 1), spans):
        f.write("%d %d %d\n" % (record, opening, closing))
PY

status=0
for program in brellin brel-2; do
  cp --sparse=always history.orig a.his
  start=$(date +%s.%N)
  LD_PRELOAD='/usr/$LIB/faketime/libfaketime.so.1' FAKETIME='@2026-05-01 12:00:00' "$build/$program" a.log a.his > out || { echo "$program ended with $?"; status=1; continue; }
  end=$(date +%s.%N)
  grep -qa "10000000 records in history" out || { echo "$program: wrong history count"; status=1; }
  grep -qa " 3 records matched" out || { echo "$program: wrong match count"; status=1; }
  # Exactly 3 records times 8 bytes differ, all inside the offset fields, and
  # they hold the expected offsets.
  python3 - "$program" <<'PY' || status=1
import subprocess, struct, sys
diff = subprocess.run(["cmp", "-l", "history.orig", "a.his"], capture_output=True, text=True).stdout.split("\n")
changed = [int(line.split()[0]) - 1 for line in diff if line.strip()]
with open("a.his", "rb") as f:
    ok = True
    for line in open("expected"):
        record, opening, closing = map(int, line.split())
        f.seek(2 + record * 100 + 28)
        ok &= struct.unpack("<II", f.read(8)) == (opening, closing)
fields = all((at - 2) % 100 in range(28, 36) for at in changed)
print("%s: %d bytes changed, all in offset fields: %s, offsets as expected: %s" % (sys.argv[1], len(changed), fields, ok))
sys.exit(0 if ok and fields and len(changed) <= 24 else 1)
PY
  echo "$program: 10000000 records in $(echo "$end - $start" | bc) s"
done
exit $status
