#!/usr/bin/env bash
# Whole-process benchmark of brellin and brel-2 against cat, wc -l, grep -c -F,
# rg -b and dd on the same files, in one invocation:
#
#   bench/run.sh            # 7 timed runs of each command after a warm-up
#   BREL_BENCH_RUNS=9 bench/run.sh
#
# It builds the programs (Release, in build-bench/), generates the data or
# reuses it (in $BREL_BENCH_DIR, default /tmp/brel-bench; regenerated when the
# month, the size or the generator changed), reads every input once, then runs
# the commands alternately, round by round, and prints the processors the
# programs may use, a table of medians, the speed goals with this run's
# ratios (the whole run against cat, grep -c -F and rg -b, also pinned to one
# processor with taskset -c 0, the history pass against dd, the peak memory
# against the log records and the scan's threads, a tenth of the log against
# the whole), the read and write system
# calls of one run of each program against the counts its buffers give (one
# read per 65520 log bytes, one read and one write per 30000 history bytes),
# and digests of every history file and output the programs produced, so that
# two builds can be shown to give the same bytes.
#
# The data is made for the current month, so the programs run on the real
# date (no faketime, whose clock hooks would slow down every date query).
# Environment: BREL_BENCH_DIR, BREL_BENCH_RUNS (7), BREL_BENCH_SIZE (1G, the
# CR LF log), BREL_BENCH_PASS_RECORDS (10000000, the history of the history
# pass), BREL_BENCH_BUILD (build-bench).
# The data takes about 3.5 GB. /usr/bin/time (Debian package time) measures
# peak memory; ripgrep and strace are used where installed.
# A benchmark prints figures; it fails no test.
set -euo pipefail
if [ ! -x /usr/bin/time ]; then
  echo "bench/run.sh: /usr/bin/time is needed (Debian package time)" >&2
  exit 1
fi

root=$(cd "$(dirname "$0")/.." && pwd)
data=${BREL_BENCH_DIR:-/tmp/brel-bench}
build=${BREL_BENCH_BUILD:-$root/build-bench}
runs=${BREL_BENCH_RUNS:-7}
size=$(numfmt --from=iec "${BREL_BENCH_SIZE:-1G}")
pass_records=${BREL_BENCH_PASS_RECORDS:-10000000}
month=$(date +%Y-%m)

# The fragment grep counts, and the two patterns of ripgrep's opening lines (a
# marker at byte 16) and closing lines (fragment A, then fragment B).
fragment='Session closed'
open_pattern='^.{15}(Session opened by |Line )'
close_pattern='Session closed.*online time'

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREL_TESTS=OFF >/dev/null
cmake --build "$build" --target brellin brel-2 bench_generate >/dev/null
brellin=$build/brellin
brel2=$build/brel-2

# --- data -------------------------------------------------------------------
mkdir -p "$data"
stamp="month=$month size=$size pass=$pass_records generator=$(cat "$root"/bench/bench_data.cc \
  "$root"/bench/generate_main.cc | sha256sum | cut -c1-16)"
if [ "$(cat "$data/stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "generating data in $data ($stamp)" >&2
  rm -f "$data/stamp"
  {
    "$build/bench/bench_generate" "$data" big "$size" --lf --month "$month"
    "$build/bench/bench_generate" "$data" tenth $((size / 10)) --month "$month"
    "$build/bench/bench_generate" "$data" pass 1M --history-records "$pass_records" --month "$month"
  } >"$data/facts"
  echo "$stamp" >"$data/stamp"
fi
fact() { # file key
  sed -n "s/^$1 .*\\b$2=\\([0-9]*\\).*/\\1/p" "$data/facts"
}

# Each program patches its own copy of the history, fresh for this invocation;
# after the first run the later ones write the same bytes again.
cp "$data/big.hst" "$data/brellin.hst"
cp "$data/big.hst" "$data/brel-2.hst"
cp "$data/big.hst" "$data/brellin-lf.hst"
cp "$data/tenth.hst" "$data/tenth-brellin.hst"
cp "$data/tenth.hst" "$data/tenth-brel-2.hst"
cp "$data/signature.hst" "$data/signature-brellin.hst"
cp "$data/signature.hst" "$data/signature-brel-2.hst"
mkdir -p "$data/out" "$data/times"
rm -f "$data/times/"*

# --- the commands -----------------------------------------------------------
# label, stdout, input bytes, lines, command (run in $data), split by 0x1F
commands=()
sep=$'\x1f'
add() { commands+=("$1$sep$2$sep$3$sep$4$sep$5"); }
big=$(fact big.log bytes)
big_lines=$(fact big.log lines)
big_lf=$(fact big-lf.log bytes)
tenth=$(fact tenth.log bytes)
tenth_lines=$(fact tenth.log lines)
pass_bytes=$(fact pass.hst bytes)
add cat /dev/null "$big" "$big_lines" "cat big.log"
add "wc -l" out "$big" "$big_lines" "wc -l big.log"
add "grep -c -F" out "$big" "$big_lines" "grep -c -F '$fragment' big.log"
have_rg=no
if command -v rg >/dev/null; then
  have_rg=yes
  add "rg -b" out "$big" "$big_lines" "rg -b -N -e '$open_pattern' -e '$close_pattern' big.log"
fi
add "brellin" out "$big" "$big_lines" "$brellin big.log brellin.hst"
add "brel-2" out "$big" "$big_lines" "$brel2 big.log brel-2.hst"
add "brellin log phase" out "$big" "$big_lines" "$brellin big.log signature-brellin.hst"
add "brel-2 log phase" out "$big" "$big_lines" "$brel2 big.log signature-brel-2.hst"
add "brellin 1 core" out "$big" "$big_lines" "taskset -c 0 $brellin big.log brellin.hst"
add "brel-2 1 core" out "$big" "$big_lines" "taskset -c 0 $brel2 big.log brel-2.hst"
add "brellin LF log" out "$big_lf" "$big_lines" "$brellin big-lf.log brellin-lf.hst"
add "brellin tenth" out "$tenth" "$tenth_lines" "$brellin tenth.log tenth-brellin.hst"
add "brel-2 tenth" out "$tenth" "$tenth_lines" "$brel2 tenth.log tenth-brel-2.hst"
add "dd history" /dev/null "$pass_bytes" "$(fact pass.hst records)" \
  "dd if=pass.hst of=pass.hst bs=30000 conv=notrunc status=none"
add "brellin history" out "$pass_bytes" "$(fact pass.hst records)" "$brellin pass.log pass.hst"
add "brel-2 history" out "$pass_bytes" "$(fact pass.hst records)" "$brel2 pass.log pass.hst"

slug() { echo "$1" | tr ' ' '_'; }

# Runs one command once: wall time from the shell's clock, peak resident
# memory from /usr/bin/time. A program that fails stops the benchmark.
run_one() { # round entry
  local label target cmd t0 t1
  IFS=$sep read -r label target _ _ cmd <<<"$2"
  local out=/dev/null
  [ "$target" = out ] && out="$data/out/$(slug "$label").txt"
  t0=$EPOCHREALTIME
  if ! (cd "$data" && eval "/usr/bin/time -f %M -o '$data/rss' $cmd" >"$out" 2>"$data/err"); then
    echo "benchmark: '$cmd' failed:" >&2
    cat "$data/err" "$out" >&2
    exit 1
  fi
  t1=$EPOCHREALTIME
  [ "$1" -gt 0 ] && echo "$t0 $t1 $(tail -1 "$data/rss")" >>"$data/times/$(slug "$label")"
  return 0
}

# Warm the page cache, then round 0 (the warm-up) and the timed rounds, each
# round running every command once, in the same order.
for f in big.log big-lf.log tenth.log pass.log pass.hst; do cat "$data/$f" >/dev/null; done
for round in $(seq 0 "$runs"); do
  echo "round $round of $runs" >&2
  for entry in "${commands[@]}"; do run_one "$round" "$entry"; done
done

# --- the table ----------------------------------------------------------------
median() { # label -> median seconds
  awk '{ print $2 - $1 }' "$data/times/$(slug "$1")" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
fastest() { awk 'NR == 1 || $2 - $1 < m { m = $2 - $1 } END { print m }' "$data/times/$(slug "$1")"; }
peak_kib() { awk '$3 > m { m = $3 } END { print m }' "$data/times/$(slug "$1")"; }

# The split log pass: a thread per processor, at most 16, for a log of at
# least two regions of 16 blocks.
threads=$(nproc)
[ "$threads" -gt 16 ] && threads=16
[ "$threads" -gt $((big / 65520 / 16)) ] && threads=$((big / 65520 / 16))
cat_s=$(median cat)
grep_s=$(median "grep -c -F")
rg_s=$([ $have_rg = yes ] && median "rg -b" || echo 0)
dd_s=$(median "dd history")

echo
echo "Machine: $(nproc --all) processors, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)," \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo); $(uname -sr)"
echo "Processors the programs may run on (their affinity): $(nproc); the log scan uses" \
  "$threads threads on the big log, and one under taskset -c 0."
echo "Data: big.log $big bytes, $big_lines CR LF lines;" \
  "$(fact big.log opening) opening, $(fact big.log closing) closing;" \
  "big.hst $(fact big.hst records) records; tenth.log $tenth bytes;" \
  "pass.hst $pass_bytes bytes, $(fact pass.hst records) records"
echo "Medians of $runs runs after a warm-up, commands alternating, page cache warm."
echo
printf '| %-18s | %8s | %7s | %8s | %10s | %8s | %7s | %7s | %7s |\n' \
  command "median s" "min s" "MB/s" "lines/s" "peak MiB" "x cat" "x grep" "x rg -b"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n' -------------------- ---------- --------- ---------- \
  ------------ ---------- --------- --------- ---------
for entry in "${commands[@]}"; do
  IFS=$sep read -r label _ bytes lines _ <<<"$entry"
  s=$(median "$label")
  awk -v l="$label" -v s="$s" -v f="$(fastest "$label")" -v b="$bytes" -v n="$lines" \
    -v m="$(peak_kib "$label")" \
    -v c="$cat_s" -v g="$grep_s" -v r="$rg_s" 'BEGIN {
      rr = r > 0 ? sprintf("%7.2f", s / r) : "      -"
      printf "| %-18s | %8.3f | %7.3f | %8.0f | %10.3g | %8.1f | %7.2f | %7.2f | %s |\n",
        l, s, f, b / 1e6 / s, n / s, m / 1024, s / c, s / g, rr }'
done
echo
echo "(MB/s, lines/s and the ratios are from the medians. lines/s of the history rows are"
echo "history records/s, and their MB/s count the history file.)"

# --- speed goals ----------------------------------------------------------------
echo
echo "Speed goals (ratios from this run):"
records_in_log=$(tr -d '\r' <"$data/out/brellin.txt" | LC_ALL=C sed -n 's/^.\{2\}\([0-9]*\) records in log$/\1/p')
awk -v a="$(median brellin)" -v b="$(median brel-2)" -v g="$grep_s" -v r="$rg_s" -v c="$cat_s" \
  -v a1="$(median "brellin 1 core")" -v b1="$(median "brel-2 1 core")" -v t="$threads" \
  -v ha="$(median "brellin history")" -v hb="$(median "brel-2 history")" -v d="$dd_s" \
  -v ta="$(median "brellin tenth")" -v tb="$(median "brel-2 tenth")" \
  -v ma="$(peak_kib brellin)" -v mb="$(peak_kib brel-2)" -v n="$records_in_log" \
  -v rg="$have_rg" 'function verdict(ok) { return ok ? "met" : "NOT met" }
  BEGIN {
    printf "  whole run <= 1.0x grep -c -F:   brellin %.2f, brel-2 %.2f  (%s)\n", a / g, b / g,
      verdict(a <= g && b <= g)
    if (rg == "yes")
      printf "  whole run <= 0.25x rg -b:       brellin %.2f, brel-2 %.2f  (%s)\n", a / r, b / r,
        verdict(a <= 0.25 * r && b <= 0.25 * r)
    printf "  whole run <= 1.5x cat:          brellin %.2f, brel-2 %.2f  (%s)\n", a / c, b / c,
      verdict(a <= 1.5 * c && b <= 1.5 * c)
    printf "  stretch: whole run <= 1.0x cat: brellin %.2f, brel-2 %.2f  (%s)\n", a / c, b / c,
      verdict(a <= c && b <= c)
    printf "  pinned to one processor:        brellin %.2f, brel-2 %.2f x cat; %.2f, %.2f x the run on %d threads\n",
      a1 / c, b1 / c, a1 / a, b1 / b, t
    printf "  history pass <= 1.5x dd:        brellin %.2f, brel-2 %.2f  (%s)\n", ha / d, hb / d,
      verdict(ha <= 1.5 * d && hb <= 1.5 * d)
    limit = 4096 + 20 * n / 1024 + 1024 * t
    printf "  peak memory <= 4 MiB + 20 B x %d records + 1 MiB x %d threads = %.1f MiB: brellin %.1f, brel-2 %.1f  (%s)\n",
      n, t, limit / 1024, ma / 1024, mb / 1024, verdict(ma <= limit && mb <= limit)
    printf "  a tenth of the log, x10 / whole: brellin %.2f, brel-2 %.2f  (%s)\n", 10 * ta / a,
      10 * tb / b, verdict(10 * ta / a >= 0.8 && 10 * ta / a <= 1.2 && 10 * tb / b >= 0.8 && 10 * tb / b <= 1.2)
  }'

# --- system calls ---------------------------------------------------------------
echo
if command -v strace >/dev/null; then
  echo "System calls of one run (strace -f -y), by file, against the buffers' one read per"
  echo "65520 log bytes and one read and one write per 30000 history bytes:"
  for entry in "brellin big.log brellin.hst" "brel-2 big.log brel-2.hst" \
    "brellin pass.log pass.hst" "brel-2 pass.log pass.hst"; do
    set -- $entry
    program=$brellin
    [ "$1" = brel-2 ] && program=$brel2
    (cd "$data" && strace -f -y -qq -e trace=read,write,lseek,pread64,pwrite64 -o "$data/strace.txt" \
      "$program" "$2" "$3" >/dev/null)
    LC_ALL=C awk -v what="$entry" -v logname="$2" -v hst="$3" -v lb="$(stat -c %s "$data/$2")" \
      -v hb="$(stat -c %s "$data/$3")" '
      { call = $0; sub(/^[0-9]+ +/, "", call); name = call; sub(/\(.*/, "", name)
        file = call; sub(/^[a-z0-9]+\([0-9]+</, "", file); sub(/>.*/, "", file)
        n = split(file, parts, "/"); base = parts[n]
        if (base == logname) kind = "log"; else if (base == hst) kind = "history"
        else if (base == "ORVANE.LNG") kind = "language"; else if (file ~ /\.so/) kind = "libraries"
        else if (file ~ /zoneinfo/) kind = "zone"; else if (call ~ /^write\(1/) kind = "console"
        else kind = "other"
        count[name " " kind]++ }
      END {
        lr = int(lb / 65520) + 1; hr = int((hb - 2) / 30000) + 1
        printf "  %-26s log reads %d, %d of them positioned (buffers %d); history reads %d, writes %d, lseeks %d (buffers %d, %d, -)\n",
          what, count["read log"] + count["pread64 log"], count["pread64 log"], lr,
          count["read history"], count["write history"], count["lseek history"], hr, hr
        printf "  %-26s and: language %d, console %d, shared libraries %d, time zone file %d, other %d\n",
          "", count["read language"], count["write console"], count["read libraries"],
          count["read zone"] + count["lseek zone"],
          count["read other"] + count["write other"] + count["lseek other"] + count["lseek log"]
      }' "$data/strace.txt"
  done
  echo "  (history reads include the signature's; a block read that comes back short is followed"
  echo "  by one that gives 0 bytes, and brel-2's reader asks once more after a short fill. The"
  echo "  split log pass reads each region's blocks at their positions, the two bytes before each"
  echo "  region, and the block or two into which a region's last line runs.)"
else
  echo "strace is not installed: no system call counts."
fi

# --- what the programs produced ----------------------------------------------------
echo
echo "Digests of the programs' output and of the history files they patched:"
(cd "$data" && for f in out/brellin.txt out/brel-2.txt out/brellin_LF_log.txt out/brellin_tenth.txt \
  out/brel-2_tenth.txt out/brellin_history.txt out/brel-2_history.txt brellin.hst brel-2.hst \
  brellin-lf.hst tenth-brellin.hst tenth-brel-2.hst pass.hst; do
  printf '  %s  %s\n' "$(sha256sum <"$f" | cut -c1-16)" "$f"
done)
cmp -s "$data/brellin.hst" "$data/brel-2.hst" && echo "  brellin.hst and brel-2.hst are identical" ||
  echo "  brellin.hst and brel-2.hst DIFFER"
echo "Counts printed by brellin on big.log:" \
  "$(tr -d '\r' <"$data/out/brellin.txt" | LC_ALL=C sed -n 's/^. \(.*records.*\)/\1/p' | paste -sd';')"
