#!/usr/bin/env bash
# Whole-process benchmark of brellin and brel-2 against the floor (a read loop
# counting CR and LF bytes with vector compares, bench_floor) and cat, with wc
# -l, grep -c -F, rg -b and dd beside them, in one invocation:
#
#   bench/run.sh            # 7 timed rounds after a warm-up
#   BREL_BENCH_RUNS=9 bench/run.sh
#   BREL_BENCH_BEFORE=main bench/run.sh   # and main's programs beside these
#
# It builds the programs (Release, in build-bench/), generates the data or
# reuses it (in $BREL_BENCH_DIR, default /tmp/brel-bench; regenerated when the
# month, the size or the generator changed), reads every input once, then runs
# the commands alternately, round by round. Four logs of the same size, each
# of its own style with its own language file (bench_generate), are timed
# side by side: realistic (a mailer's log, most of whose lines hold the
# markers' and fragment A's first letters, as users' logs do), sparse (whose
# other lines hold none of them), bbs (a multi-node BBS's log whose fragment
# A, "end", stands in half its lines) and bbs-b (the same whose fragment B is
# "end"). On each: cat, the floor on one processor (taskset -c A), two
# (taskset -c A,B) and all the process may use, and both programs on the same
# three. It prints the processors, a table of medians with each row's ratio
# to cat and to the floor on its own log and processors, then the whole job
# of each program on each style and processors as times the floor and times
# cat with its peak memory, the targets with this run's ratios, the
# instructions per log line of each program and of the floor on one
# processor (perf stat where the machine has hardware counters, otherwise
# cachegrind on a slice of each log, which runs the AVX2 path), the read and
# write system calls of one run of each program against the counts its
# buffers give (one read per 65520 log bytes, one read and one write per
# 30000 history bytes), and digests of every history file and output the
# programs produced, so that two builds can be shown to give the same bytes.
# The log phase alone on every style (a history of the signature only), on
# all processors. Besides, on the realistic log: wc -l, grep -c -F, rg -b,
# the LF twin, a log a tenth its size, and the history pass over a history
# of 10^7 records against dd (which flushes the file to disk at the end, as
# the programs do).
#
# The data is made for the current month, so the programs run on the real
# date (no faketime, whose clock hooks would slow down every date query).
# Environment: BREL_BENCH_DIR, BREL_BENCH_RUNS (7), BREL_BENCH_SIZE (1G, each
# CR LF log), BREL_BENCH_PASS_RECORDS (10000000, the history of the history
# pass), BREL_BENCH_BUILD (build-bench), BREL_BENCH_CPUS (the processors of
# the pinned runs, "A,B": A alone for one, A and B for two; default the first
# two the process may use), BREL_BENCH_SLICE (16M: the first bytes of each log,
# to whole lines, that cachegrind runs on), BREL_BENCH_BEFORE (a git revision:
# its brellin and brel-2, built in $BREL_BENCH_DIR from `git archive`, run on
# the four logs beside this build's, round by round, and are compared with
# them).
# The data takes about 7 GB; a run takes four to six minutes.
# /usr/bin/time (Debian package time) measures peak memory; ripgrep, perf
# (linux-perf), valgrind and strace are used where installed.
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
slice=$(numfmt --from=iec "${BREL_BENCH_SLICE:-16M}")
month=$(date +%Y-%m)

# The styles timed side by side: the log's name, and its style.
kinds=(real sparse bbs bbs-b)
declare -A style_of=([real]=realistic [sparse]=sparse [bbs]=bbs [bbs-b]=bbs-common-b)

# The fragment grep counts, and the two patterns of ripgrep's opening lines (a
# marker at byte 16) and closing lines (fragment A, then fragment B), of the
# realistic log's language.
fragment='Session closed'
open_pattern='^.{15}(Session opened by |Line )'
close_pattern='Session closed.*online time'

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREL_TESTS=OFF >/dev/null
cmake --build "$build" -j6 --target brellin brel-2 bench_generate bench_floor >/dev/null
brellin=$build/brellin
brel2=$build/brel-2
floor=$build/bench/bench_floor

# The programs of another revision, to time side by side with these.
programs=(brellin brel-2)
before=${BREL_BENCH_BEFORE:-}
if [ -n "$before" ]; then
  before_rev=$(git -C "$root" rev-parse --verify "$before^{commit}")
  before_build=$data/before-build
  if [ "$(cat "$before_build/rev" 2>/dev/null)" != "$before_rev" ]; then
    echo "building $before ($before_rev) in $before_build" >&2
    rm -rf "$data/before-src" "$before_build"
    mkdir -p "$data/before-src"
    git -C "$root" archive "$before_rev" | tar -x -C "$data/before-src"
    cmake -S "$data/before-src" -B "$before_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DBREL_TESTS=OFF >/dev/null
    cmake --build "$before_build" -j6 --target brellin brel-2 >/dev/null
    echo "$before_rev" >"$before_build/rev"
  fi
  programs+=(before-brellin before-brel-2)
fi
program_path() { # program -> its executable
  case $1 in
    brellin) echo "$brellin" ;;
    brel-2) echo "$brel2" ;;
    before-brellin) echo "$before_build/brellin" ;;
    before-brel-2) echo "$before_build/brel-2" ;;
  esac
}

# The processors of the pinned runs: BREL_BENCH_CPUS ("A,B"), or the first two
# the process may use.
if [ -n "${BREL_BENCH_CPUS:-}" ]; then
  IFS=, read -r cpu0 cpu1 <<<"$BREL_BENCH_CPUS"
else
  read -r cpu0 cpu1 < <(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
    awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }' | head -2 | paste -sd' ')
fi
cpu1=${cpu1:-$cpu0}
declare -A pin=(["1 core"]="taskset -c $cpu0 " ["2 cores"]="taskset -c $cpu0,$cpu1 " [all]="")
core_counts=("1 core" "2 cores" all)

# --- data -------------------------------------------------------------------
mkdir -p "$data"
stamp="month=$month size=$size pass=$pass_records generator=$(cat "$root"/bench/bench_data.h "$root"/bench/bench_data.cc \
  "$root"/bench/generate_main.cc | sha256sum | cut -c1-16)"
if [ "$(cat "$data/stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "generating data in $data ($stamp)" >&2
  rm -f "$data/stamp"
  {
    "$build/bench/bench_generate" "$data" real "$size" --realistic --lf --month "$month"
    "$build/bench/bench_generate" "$data" sparse "$size" --month "$month"
    "$build/bench/bench_generate" "$data" bbs "$size" --style bbs --month "$month"
    "$build/bench/bench_generate" "$data" bbs-b "$size" --style bbs-common-b --month "$month"
    "$build/bench/bench_generate" "$data" tenth $((size / 10)) --realistic --month "$month"
    "$build/bench/bench_generate" "$data" pass 1M --history-records "$pass_records" --month "$month"
  } >"$data/facts"
  echo "$stamp" >"$data/stamp"
fi
fact() { # file key
  sed -n "s/^$1 .*\\b$2=\\([0-9.]*\\).*/\\1/p" "$data/facts"
}

# Each program patches its own copy of each history, fresh for this
# invocation; after the first run the later ones write the same bytes again.
for program in "${programs[@]}"; do
  for kind in "${kinds[@]}" tenth; do
    cp "$data/$kind.hst" "$data/$program-$kind.hst"
  done
  cp "$data/signature.hst" "$data/$program-signature.hst"
done
cp "$data/real.hst" "$data/brellin-lf.hst"
mkdir -p "$data/out" "$data/times"
rm -f "$data/times/"*

# --- the commands -----------------------------------------------------------
# label, stdout, input bytes, lines, the labels of the cat and of the floor
# it is measured against (or empty), command (run in $data); split by 0x1F
commands=()
sep=$'\x1f'
add() { commands+=("$1$sep$2$sep$3$sep$4$sep$5$sep$6$sep$7"); }
real=$(fact real.log bytes)
real_lines=$(fact real.log lines)
real_lf=$(fact real-lf.log bytes)
tenth=$(fact tenth.log bytes)
tenth_lines=$(fact tenth.log lines)
pass_bytes=$(fact pass.hst bytes)
pass_records=$(fact pass.hst records)
for kind in "${kinds[@]}"; do
  bytes=$(fact $kind.log bytes) lines=$(fact $kind.log lines)
  add "cat $kind" /dev/null "$bytes" "$lines" "cat $kind" "" "cat $kind.log"
  for cores in "${core_counts[@]}"; do
    add "floor $kind $cores" out "$bytes" "$lines" "cat $kind" "" "${pin[$cores]}$floor $kind.log"
  done
  for program in "${programs[@]}"; do
    exe=$(program_path $program)
    for cores in "${core_counts[@]}"; do
      add "$program $kind $cores" out "$bytes" "$lines" "cat $kind" "floor $kind $cores" \
        "${pin[$cores]}$exe $kind.log $program-$kind.hst $kind.lng"
    done
    # The log phase alone on every processor: the same log with a history of
    # the signature alone, whose pass and flush take no time.
    add "$program $kind log phase" out "$bytes" "$lines" "cat $kind" "floor $kind all" \
      "$exe $kind.log $program-signature.hst $kind.lng"
  done
done
add "wc -l" out "$real" "$real_lines" "cat real" "" "wc -l real.log"
add "grep -c -F" out "$real" "$real_lines" "cat real" "" "grep -c -F '$fragment' real.log"
have_rg=no
if command -v rg >/dev/null; then
  have_rg=yes
  add "rg -b" out "$real" "$real_lines" "cat real" "" \
    "rg -b -N -e '$open_pattern' -e '$close_pattern' real.log"
fi
add "brellin LF log" out "$real_lf" "$real_lines" "cat real" "floor real all" \
  "$brellin real-lf.log brellin-lf.hst real.lng"
add "brellin tenth" out "$tenth" "$tenth_lines" "cat real" "" "$brellin tenth.log brellin-tenth.hst tenth.lng"
add "brel-2 tenth" out "$tenth" "$tenth_lines" "cat real" "" "$brel2 tenth.log brel-2-tenth.hst tenth.lng"
add "dd history" /dev/null "$pass_bytes" "$pass_records" "" "" \
  "dd if=pass.hst of=pass.hst bs=30000 conv=notrunc,fdatasync status=none"
add "brellin history" out "$pass_bytes" "$pass_records" "" "" "$brellin pass.log pass.hst pass.lng"
add "brel-2 history" out "$pass_bytes" "$pass_records" "" "" "$brel2 pass.log pass.hst pass.lng"

slug() { echo "$1" | tr ' ' '_'; }

# Runs one command once: wall time from the shell's clock, peak resident
# memory from /usr/bin/time. A program that fails stops the benchmark.
run_one() { # round entry
  local label target cmd t0 t1
  IFS=$sep read -r label target _ _ _ _ cmd <<<"$2"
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
for f in "${kinds[@]/%/.log}" real-lf.log tenth.log pass.log pass.hst; do
  cat "$data/$f" >/dev/null
done
for round in $(seq 0 "$runs"); do
  echo "round $round of $runs" >&2
  for entry in "${commands[@]}"; do run_one "$round" "$entry"; done
done

# --- the tables ---------------------------------------------------------------
median() { # label -> median seconds
  awk '{ print $2 - $1 }' "$data/times/$(slug "$1")" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
fastest() { awk 'NR == 1 || $2 - $1 < m { m = $2 - $1 } END { print m }' "$data/times/$(slug "$1")"; }
peak_kib() { awk '$3 > m { m = $3 } END { print m }' "$data/times/$(slug "$1")"; }
median_or_0() { [ -n "$1" ] && median "$1" || echo 0; }

# The split log pass: a thread per processor, at most 16, for a log of at
# least two regions of 16 blocks.
threads=$(nproc)
[ "$threads" -gt 16 ] && threads=16
[ "$threads" -gt $((real / 65520 / 16)) ] && threads=$((real / 65520 / 16))
grep_s=$(median "grep -c -F")
rg_s=$([ $have_rg = yes ] && median "rg -b" || echo 0)
dd_s=$(median "dd history")

echo
echo "Machine: $(nproc --all) processors, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)," \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo); $(uname -sr);" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo "Processors the programs may run on (their affinity): $(nproc); the log scan uses" \
  "$threads threads unpinned, 2 under taskset -c $cpu0,$cpu1 and one under taskset -c $cpu0."
for kind in "${kinds[@]}"; do
  echo "Data: $kind.log (${style_of[$kind]}) $(fact $kind.log bytes) bytes, $(fact $kind.log lines) CR LF lines;" \
    "$(fact $kind.log opening) opening, $(fact $kind.log closing) closing, $(fact $kind.log decoys) decoys;" \
    "of all lines $(fact $kind.log sl_percent) % hold an S or an L, $(fact $kind.log a_percent) % fragment A," \
    "$(fact $kind.log b_percent) % fragment B, $(fact $kind.log long_percent) % are over 255 bytes;" \
    "$kind.hst $(fact $kind.hst records) records."
done
echo "  tenth.log (realistic) $tenth bytes; pass.hst $pass_bytes bytes, $pass_records records"
echo "Medians of $runs runs after a warm-up, commands alternating, page cache warm."
echo "x cat and x floor: against cat of the same log and the floor (bench_floor: 65520-byte"
echo "reads counting CR and LF) of the same log on the same processors; x grep and x rg -b:"
echo "against those on real.log."
echo
printf '| %-25s | %8s | %7s | %8s | %10s | %8s | %7s | %7s | %7s | %7s |\n' \
  command "median s" "min s" "MB/s" "lines/s" "peak MiB" "x cat" "x floor" "x grep" "x rg -b"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n' --------------------------- ---------- --------- \
  ---------- ------------ ---------- --------- --------- --------- ---------
for entry in "${commands[@]}"; do
  IFS=$sep read -r label _ bytes lines cat_label floor_label _ <<<"$entry"
  awk -v l="$label" -v s="$(median "$label")" -v f="$(fastest "$label")" -v b="$bytes" -v n="$lines" \
    -v m="$(peak_kib "$label")" -v c="$(median_or_0 "$cat_label")" \
    -v k="$(median_or_0 "$floor_label")" -v g="$grep_s" -v r="$rg_s" '
    function ratio(base) { return base > 0 ? sprintf("%7.2f", s / base) : "      -" }
    BEGIN {
      printf "| %-25s | %8.3f | %7.3f | %8.0f | %10.3g | %8.1f | %s | %s | %s | %s |\n",
        l, s, f, b / 1e6 / s, n / s, m / 1024, ratio(c), ratio(k), ratio(g), ratio(r) }'
done
echo
echo "(MB/s, lines/s and the ratios are from the medians. lines/s of the history rows are"
echo "history records/s, and their MB/s count the history file.)"

where_cores() {
  case $1 in
    all) echo "all $(nproc)" ;;
    "2 cores") echo "2 (-c $cpu0,$cpu1)" ;;
    *) echo "1 (-c $cpu0)" ;;
  esac
}

# The whole job of a pair of programs ("" or "before-") on each style and
# processors, as times the floor and times cat, and their peak memory.
summary() { # prefix
  printf '| %-12s | %-14s | %7s | %7s | %7s | %7s | %7s | %7s | %7s | %7s | %7s |\n' style processors \
    "cat s" "floor s" "floor" "brellin" "brel-2" "brellin" "brel-2" "brellin" "brel-2"
  printf '| %-12s | %-14s | %7s | %7s | %7s | %7s | %7s | %7s | %7s | %7s | %7s |\n' "" "" "" "" \
    "x cat" "x floor" "x floor" "x cat" "x cat" "MiB" "MiB"
  printf '|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n' -------------- ---------------- --------- --------- \
    --------- --------- --------- --------- --------- --------- ---------
  for kind in "${kinds[@]}"; do
    for cores in "${core_counts[@]}"; do
      awk -v style="${style_of[$kind]}" -v where="$(where_cores "$cores")" \
        -v c="$(median "cat $kind")" -v k="$(median "floor $kind $cores")" \
        -v a="$(median "${1}brellin $kind $cores")" -v b="$(median "${1}brel-2 $kind $cores")" \
        -v ma="$(peak_kib "${1}brellin $kind $cores")" -v mb="$(peak_kib "${1}brel-2 $kind $cores")" '
        BEGIN {
          printf "| %-12s | %-14s | %7.3f | %7.3f | %6.2fx | %6.2fx | %6.2fx | %6.2fx | %6.2fx | %7.1f | %7.1f |\n",
            style, where, c, k, k / c, a / k, b / k, a / c, b / c, ma / 1024, mb / 1024 }'
    done
  done
}

# The log phase alone on every processor, of a pair of programs ("" or
# "before-"), as times the floor and times cat.
log_phase_summary() { # prefix
  printf '| %-12s | %7s | %7s | %7s | %7s | %7s | %7s |\n' style "cat s" "floor s" \
    "brellin" "brel-2" "brellin" "brel-2"
  printf '| %-12s | %7s | %7s | %7s | %7s | %7s | %7s |\n' "" "" "" "x floor" "x floor" "x cat" "x cat"
  printf '|%s|%s|%s|%s|%s|%s|%s|\n' -------------- --------- --------- --------- --------- \
    --------- ---------
  for kind in "${kinds[@]}"; do
    awk -v style="${style_of[$kind]}" -v c="$(median "cat $kind")" -v k="$(median "floor $kind all")" \
      -v a="$(median "${1}brellin $kind log phase")" -v b="$(median "${1}brel-2 $kind log phase")" '
      BEGIN {
        printf "| %-12s | %7.3f | %7.3f | %6.2fx | %6.2fx | %6.2fx | %6.2fx |\n",
          style, c, k, a / k, b / k, a / c, b / c }'
  done
}

echo
echo "The whole job on each style as times the floor and times cat on the same processors"
echo "(this run's medians), and its peak memory:"
echo
summary ""
echo
echo "The log phase alone on all $(nproc) processors (each log with a history of the signature"
echo "alone), as times the floor on all of them and times cat:"
echo
log_phase_summary ""
if [ -n "$before" ]; then
  echo
  echo "The same for the programs of $before ($before_rev), run beside them:"
  echo
  summary before-
  echo
  echo "Their log phase alone:"
  echo
  log_phase_summary before-
  echo
  echo "This build's whole job as times the one of $before (medians of this run):"
  echo
  printf '| %-12s | %-14s | %7s | %7s |\n' style processors brellin brel-2
  printf '|%s|%s|%s|%s|\n' -------------- ---------------- --------- ---------
  for kind in "${kinds[@]}"; do
    for cores in "${core_counts[@]}"; do
      awk -v style="${style_of[$kind]}" -v where="$(where_cores "$cores")" \
        -v a="$(median "brellin $kind $cores")" -v b="$(median "brel-2 $kind $cores")" \
        -v oa="$(median "before-brellin $kind $cores")" -v ob="$(median "before-brel-2 $kind $cores")" '
        BEGIN { printf "| %-12s | %-14s | %6.2fx | %6.2fx |\n", style, where, a / oa, b / ob }'
    done
  done
fi

# --- instructions per line --------------------------------------------------------
# Counted by perf where the machine has hardware counters (`perf stat -e
# instructions` prints a count, not "<not supported>"): the whole job on each
# log. Otherwise by cachegrind, about 50 times slower, on the first
# $slice bytes of each log cut to whole lines, with a history of the
# signature alone, so that the count is the log phase's; valgrind has no
# AVX-512, so the programs and the floor take their AVX2 path. A slice's
# count holds the start of the process, which a whole log spreads over
# many more lines, so cachegrind also counts each command on the first
# line of the realistic log alone, and that count taken from the slice's
# gives the figure the target is held to.
per_line=$data/instructions
: >"$per_line"
count_by=none
if command -v perf >/dev/null &&
  perf stat -x, -e instructions:u true 2>&1 >/dev/null | grep -q '^[0-9]'; then
  count_by=perf
elif command -v valgrind >/dev/null; then
  count_by=cachegrind
fi
cachegrind_count() { # command... -> the instructions cachegrind counts
  (cd "$data" && taskset -c "$cpu0" valgrind --tool=cachegrind --cache-sim=no \
    --cachegrind-out-file="$data/cachegrind.out" "$@" >/dev/null 2>"$data/err")
  awk '/^summary:/ { print $2 }' "$data/cachegrind.out"
}
declare -A start_count
if [ $count_by = cachegrind ]; then
  head -n 1 "$data/real.log" >"$data/one-line.log"
  for program in "${programs[@]}" floor; do
    cp "$data/signature.hst" "$data/$program-slice.hst"
    cmd="$(program_path $program) one-line.log $program-slice.hst real.lng"
    [ $program = floor ] && cmd="$floor one-line.log"
    start_count[$program]=$(cachegrind_count $cmd)
  done
fi
for kind in "${kinds[@]}"; do
  log=$kind.log
  lines=$(fact $kind.log lines)
  if [ $count_by = cachegrind ]; then
    head -c "$slice" "$data/$kind.log" | sed '$d' >"$data/slice-$kind.log"
    log=slice-$kind.log
    lines=$(tr -cd '\n' <"$data/$log" | wc -c)
  fi
  for program in "${programs[@]}" floor; do
    history=$program-$kind.hst
    [ $count_by = cachegrind ] && cp "$data/signature.hst" "$data/$program-slice.hst" &&
      history=$program-slice.hst
    cmd="$(program_path $program) $log $history $kind.lng"
    [ $program = floor ] && cmd="$floor $log"
    case $count_by in
      perf)
        (cd "$data" && perf stat -x, -e instructions:u,branch-misses:u -o "$data/perf.txt" \
          taskset -c "$cpu0" $cmd >/dev/null)
        awk -F, -v kind="$kind" -v p="$program" -v n="$lines" '
          $3 ~ /^instructions/ { i = $1 } $3 ~ /^branch-misses/ { m = $1 }
          END { printf "%s %s %.1f %.2f\n", kind, p, i / n, m / n }' "$data/perf.txt" >>"$per_line"
        ;;
      cachegrind)
        awk -v kind="$kind" -v p="$program" -v n="$lines" -v i="$(cachegrind_count $cmd)" \
          -v s="${start_count[$program]}" \
          'BEGIN { printf "%s %s %.1f %.1f\n", kind, p, (i - s) / n, i / n }' >>"$per_line"
        ;;
    esac
  done
done
instructions() { # kind program -> instructions per line
  awk -v k="$1" -v p="$2" '$1 == k && $2 == p { print $3 }' "$per_line"
}

# --- targets ----------------------------------------------------------------------
echo
echo "Targets on every style (ratios from this run):"
records_in_log=$(tr -d '\r' <"$data/out/brellin_real_all.txt" |
  LC_ALL=C sed -n 's/^.\{2\}\([0-9]*\) records in log$/\1/p')
for kind in "${kinds[@]}"; do
  awk -v style="${style_of[$kind]}" -v c="$(median "cat $kind")" \
    -v k1="$(median "floor $kind 1 core")" -v k2="$(median "floor $kind 2 cores")" \
    -v a1="$(median "brellin $kind 1 core")" -v b1="$(median "brel-2 $kind 1 core")" \
    -v a2="$(median "brellin $kind 2 cores")" -v b2="$(median "brel-2 $kind 2 cores")" \
    -v a="$(median "brellin $kind all")" -v b="$(median "brel-2 $kind all")" \
    -v ia="$(instructions "$kind" brellin)" -v ib="$(instructions "$kind" brel-2)" -v by="$count_by" '
    function verdict(ok) { return ok ? "met" : "NOT met" }
    BEGIN {
      printf "  %-12s 1 core <= 1.5x floor: %.2f, %.2f (%s); 2 cores: %.2f, %.2f (%s);", style,
        a1 / k1, b1 / k1, verdict(a1 <= 1.5 * k1 && b1 <= 1.5 * k1), a2 / k2, b2 / k2,
        verdict(a2 <= 1.5 * k2 && b2 <= 1.5 * k2)
      printf " all <= 0.8x cat: %.2f, %.2f (%s)", a / c, b / c, verdict(a <= 0.8 * c && b <= 0.8 * c)
      if (by != "none")
        printf "; <= 130 instructions a line: %s, %s (%s)", ia, ib, verdict(ia <= 130 && ib <= 130)
      printf "\n" }'
done
echo "  (brellin, then brel-2.)"
awk -v g="$grep_s" -v r="$rg_s" -v rg="$have_rg" -v t="$threads" \
  -v a="$(median "brellin real all")" -v b="$(median "brel-2 real all")" \
  -v a1="$(median "brellin real 1 core")" -v b1="$(median "brel-2 real 1 core")" \
  -v ha="$(median "brellin history")" -v hb="$(median "brel-2 history")" -v d="$dd_s" \
  -v ta="$(median "brellin tenth")" -v tb="$(median "brel-2 tenth")" \
  -v ma="$(peak_kib "brellin real all")" -v mb="$(peak_kib "brel-2 real all")" \
  -v n="$records_in_log" 'function verdict(ok) { return ok ? "met" : "NOT met" }
  BEGIN {
    print "On the realistic log:"
    printf "  whole job <= 1.0x grep -c -F:   brellin %.2f, brel-2 %.2f  (%s)\n", a / g, b / g,
      verdict(a <= g && b <= g)
    if (rg == "yes")
      printf "  whole job <= 0.25x rg -b:       brellin %.2f, brel-2 %.2f  (%s)\n", a / r, b / r,
        verdict(a <= 0.25 * r && b <= 0.25 * r)
    printf "  pinned to one processor:        %.2f, %.2f x the run on %d threads\n", a1 / a, b1 / b, t
    printf "  history pass <= 1.5x dd:        brellin %.2f, brel-2 %.2f  (%s)\n", ha / d, hb / d,
      verdict(ha <= 1.5 * d && hb <= 1.5 * d)
    limit = 4096 + 20 * n / 1024 + 1024 * t
    printf "  peak memory <= 4 MiB + 20 B x %d records + 1 MiB x %d threads = %.1f MiB: brellin %.1f, brel-2 %.1f  (%s)\n",
      n, t, limit / 1024, ma / 1024, mb / 1024, verdict(ma <= limit && mb <= limit)
    printf "  a tenth of the log, x10 / whole: brellin %.2f, brel-2 %.2f  (%s)\n", 10 * ta / a,
      10 * tb / b, verdict(10 * ta / a >= 0.8 && 10 * ta / a <= 1.2 && 10 * tb / b >= 0.8 && 10 * tb / b <= 1.2)
  }'

echo
case $count_by in
  perf)
    echo "Instructions and branch misses per log line on one processor (perf stat -e"
    echo "instructions:u,branch-misses:u, user space, the whole job, one run each under taskset -c $cpu0):"
    ;;
  cachegrind)
    echo "This machine has no hardware performance counters (perf stat -e instructions prints"
    echo "<not supported>): instructions per line counted by cachegrind (valgrind --tool=cachegrind"
    echo "--cache-sim=no) instead, on one processor (taskset -c $cpu0), on the first $slice bytes of"
    echo "each log cut to whole lines, with a history of the signature alone (the log phase); the AVX2"
    echo "path, since valgrind has no AVX-512. No branch misses: cachegrind does not count them here."
    echo "Each figure is less the count of the same command on a log of one line (the start of the"
    echo "process, which a whole log spreads over its lines); in brackets, with it."
    ;;
  none)
    echo "This machine has no hardware performance counters and valgrind is not installed"
    echo "(Debian package valgrind): no instructions per line."
    ;;
esac
if [ $count_by != none ]; then
  printf '| %-12s |' style
  for program in "${programs[@]}" floor; do printf ' %14s |' "$program"; done
  echo
  printf '|%s|' --------------
  for program in "${programs[@]}" floor; do printf '%s|' ----------------; done
  echo
  for kind in "${kinds[@]}"; do
    printf '| %-12s |' "${style_of[$kind]}"
    for program in "${programs[@]}" floor; do
      awk -v k="$kind" -v p="$program" '$1 == k && $2 == p {
        printf " %14s |", $3 " (" $4 ")" }' "$per_line"
    done
    echo
  done
  [ $count_by = perf ] && echo "(instructions, and in brackets branch misses, per line)"
fi

# --- system calls ---------------------------------------------------------------
echo
if command -v strace >/dev/null; then
  echo "System calls of one run (strace -f -y), by file, against the buffers' one read per"
  echo "65520 log bytes and one read and one write per 30000 history bytes:"
  for entry in "brellin real.log brellin-real.hst" "brel-2 real.log brel-2-real.hst" \
    "brellin pass.log pass.hst" "brel-2 pass.log pass.hst"; do
    set -- $entry
    program=$(program_path "$1")
    (cd "$data" && strace -f -y -qq -e trace=read,write,lseek,pread64,pwrite64 -o "$data/strace.txt" \
      "$program" "$2" "$3" "${2%.log}.lng" >/dev/null)
    LC_ALL=C awk -v what="$entry" -v logname="$2" -v hst="$3" -v lb="$(stat -c %s "$data/$2")" \
      -v hb="$(stat -c %s "$data/$3")" '
      { call = $0; sub(/^[0-9]+ +/, "", call); name = call; sub(/\(.*/, "", name)
        file = call; sub(/^[a-z0-9]+\([0-9]+</, "", file); sub(/>.*/, "", file)
        n = split(file, parts, "/"); base = parts[n]
        if (base == logname) kind = "log"; else if (base == hst) kind = "history"
        else if (base ~ /\.lng$/) kind = "language"; else if (file ~ /\.so/) kind = "libraries"
        else if (file ~ /zoneinfo/) kind = "zone"; else if (call ~ /^write\(1/) kind = "console"
        else kind = "other"
        count[name " " kind]++ }
      END {
        lr = int(lb / 65520) + 1; hr = int((hb - 2) / 30000) + 1
        printf "  %-34s log reads %d, %d of them positioned (buffers %d); history reads %d, writes %d, lseeks %d (buffers %d, %d, -)\n",
          what, count["read log"] + count["pread64 log"], count["pread64 log"], lr,
          count["read history"], count["write history"], count["lseek history"], hr, hr
        printf "  %-34s and: language %d, console %d, shared libraries %d, time zone file %d, other %d\n",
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
(cd "$data" && for f in $(for kind in "${kinds[@]}"; do
  echo out/brellin_${kind}_all.txt out/brel-2_${kind}_all.txt brellin-$kind.hst brel-2-$kind.hst
done) out/brellin_LF_log.txt out/brellin_tenth.txt out/brel-2_tenth.txt out/brellin_history.txt \
  out/brel-2_history.txt brellin-lf.hst brellin-tenth.hst brel-2-tenth.hst pass.hst; do
  printf '  %s  %s\n' "$(sha256sum <"$f" | cut -c1-16)" "$f"
done)
for kind in "${kinds[@]}"; do
  cmp -s "$data/brellin-$kind.hst" "$data/brel-2-$kind.hst" &&
    echo "  brellin-$kind.hst and brel-2-$kind.hst are identical" ||
    echo "  brellin-$kind.hst and brel-2-$kind.hst DIFFER"
  # The runs on one, two and all processors must print the same.
  for program in "${programs[@]}"; do
    for cores in "1 core" "2 cores"; do
      cmp -s "$data/out/$(slug "$program $kind all").txt" "$data/out/$(slug "$program $kind $cores").txt" ||
        echo "  $program on $kind.log printed something else on $cores"
    done
  done
  if [ -n "$before" ]; then
    for program in brellin brel-2; do
      cmp -s "$data/$program-$kind.hst" "$data/before-$program-$kind.hst" &&
        cmp -s "$data/out/$(slug "$program $kind all").txt" "$data/out/$(slug "before-$program $kind all").txt" &&
        echo "  $program and the one of $before wrote the same history and output on $kind.log" ||
        echo "  $program and the one of $before wrote DIFFERENT bytes on $kind.log"
    done
  fi
done
for kind in "${kinds[@]}"; do
  echo "Counts printed by brellin on $kind.log:" \
    "$(tr -d '\r' <"$data/out/brellin_${kind}_all.txt" | LC_ALL=C sed -n 's/^. \(.*records.*\)/\1/p' | paste -sd';')"
done
