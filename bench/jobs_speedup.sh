#!/bin/sh
# qor -j on a large Shift_JIS CSV: the wall time of -j 1, -j 4 and -j 0 (every
# core online) for count, field, replace and grep, and cmp of each output
# with that of -j 1. The CSV (1 GiB by default; QOR_BENCH_MIB sets another
# size) is generated into a temporary folder and removed afterwards. The
# machine's load is printed beside the figures: other work on the cores
# lowers the speed-up. The outputs go to a folder in memory (/dev/shm)
# where there is one, so that the times are qor's and not the disk's
# writeback of a gigabyte. Each job runs -j 1, -j 4 and -j 0 in turn, so
# many rounds (3 by default; QOR_BENCH_ROUNDS sets another number), and the
# medians are shown. The output reaches its one file in input order, so no
# -j can write it faster than a copy of it: "floor" is the time of cat of
# -j 1's output into a new file beside it, and "-j 4/floor" how far -j 4 is
# from that bound (1.0 is at it; a job with next to no output has no floor).
# The last two jobs read the CSV from a pipe that cat writes into, as
# standard input. "cpu" is the CPU time (user and system) of qor and its workers: where
# -j 4 takes about the CPU of -j 1, its speed-up is the cores' own, and a
# core slowed by other work (on a shared machine, by work outside it)
# lowers it. Last, the memory that -j holds: a replacement 300 times longer
# than the comma it replaces, on 64 MiB whose output is read by a reader
# that starts 2 s late, as the largest peak resident set among qor and its
# workers.
#   bench/jobs_speedup.sh [path/to/qor]
set -eu
qor=${1:-build/release/bin/qor}
mib=${QOR_BENCH_MIB:-1024}
rounds=${QOR_BENCH_ROUNDS:-3}
work=$(mktemp -d)
if [ -d /dev/shm ] && [ -w /dev/shm ]; then outputs=$(mktemp -d /dev/shm/qor-jobs-XXXXXX); else outputs=$work; fi
trap 'rm -rf "$work" "$outputs"' EXIT INT TERM

# Rows of a point-of-sale export: a number, a date, an item in kanji and
# kana (with the 5C and 7C second bytes of 表 and ポ), a size, a price, a
# note; CRLF line ends. One 4 MiB block, written as often as needed.
python3 - "$work/data.csv" "$mib" <<'PY'
import random, sys
path, mib = sys.argv[1], int(sys.argv[2])
r = random.Random(20261225)
items = ["表計算ソフト", "ポイントカード", "Sサイズ 半袖シャツ", "能登ワイン", "ソース焼きそば",
         "十円玉", "ﾊﾝｶｸｶﾅ", "予定表|控え", "C:\\Users\\表"]
notes = ["", "至急", "返品、交換", "ポ・表・ソ", "x,y", "備考なし"]
rows = []
size = 0
while size < 4 * 1024 * 1024:
    row = "%d,2026-%02d-%02d,%s,%s,%d,%s\r\n" % (
        r.randrange(10**9), r.randint(1, 12), r.randint(1, 28), r.choice(items),
        r.choice("SML"), r.randrange(100, 100000), r.choice(notes))
    b = row.encode("cp932")
    rows.append(b)
    size += len(b)
block = b"".join(rows)
with open(path, "wb") as f:
    for _ in range(mib // 4):
        f.write(block)
PY

echo "qor -j on $(du -h "$work/data.csv" | cut -f1) of Shift_JIS CSV; $(nproc) cores online; outputs in $outputs"
echo "load at the start: $(uptime)"
cat "$work/data.csv" >/dev/null  # into the page cache

# Wall time in seconds of one run, its output into $outputs/out.J; its CPU
# time (user and system, of qor and its workers) into $outputs/cpu.J.
timed() {
  jobs=$1
  shift
  # The last output's pages are freed before the clock starts.
  rm -f "$outputs/out.$jobs"
  python3 - "$outputs/out.$jobs" "$outputs/cpu.$jobs" "$work/data.csv" "${from_pipe:-}" \
    "$qor" "$@" -j "$jobs" <<'PY'
import os, subprocess, sys, time
data, piped, command = sys.argv[3], sys.argv[4] != "", sys.argv[5:]
with open(sys.argv[1], "wb") as out:
    start = time.monotonic()
    if piped:
        # cat writes the CSV into a pipe that qor reads as its standard input.
        source = subprocess.Popen(["cat", data], stdout=subprocess.PIPE)
        child = subprocess.Popen(command, stdin=source.stdout, stdout=out)
        source.stdout.close()
    else:
        child = subprocess.Popen(command + [data], stdout=out)
    _, _, used = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if piped:
        source.wait()
with open(sys.argv[2], "w") as cpu:
    cpu.write("%.2f\n" % (used.ru_utime + used.ru_stime))
print("%.2f" % wall)
PY
}

# Wall time of a copy of -j 1's output into a new file in $outputs.
floor() {
  rm -f "$outputs/out.floor"
  start=$(date +%s.%N)
  cat "$outputs/out.1" >"$outputs/out.floor"
  end=$(date +%s.%N)
  rm -f "$outputs/out.floor"
  echo "$start $end" | awk '{ printf "%.2f", $2 - $1 }'
}

printf '%-28s %8s %8s %8s %8s %8s %8s %10s %8s %8s %8s  %s\n' job "-j 1" "-j 4" "-j 0" "x (-j 4)" \
  "x (-j 0)" floor "-j 4/floor" "cpu -j 1" "cpu -j 4" "cpu 4/1" outputs
status=0
median() {
  tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
run() {
  name=$1
  shift
  all1= all4= all0= allf= cpu1= cpu4=
  same=same
  round=0
  while [ "$round" -lt "$rounds" ]; do
    all1="$all1 $(timed 1 "$@")"
    cpu1="$cpu1 $(cat "$outputs/cpu.1")"
    allf="$allf $(floor)"
    all4="$all4 $(timed 4 "$@")"
    cpu4="$cpu4 $(cat "$outputs/cpu.4")"
    cmp -s "$outputs/out.1" "$outputs/out.4" || same=DIFFERENT
    all0="$all0 $(timed 0 "$@")"
    cmp -s "$outputs/out.1" "$outputs/out.0" || same=DIFFERENT
    round=$((round + 1))
  done
  t1=$(echo "$all1" | median)
  t4=$(echo "$all4" | median)
  t0=$(echo "$all0" | median)
  tf=$(echo "$allf" | median)
  c1=$(echo "$cpu1" | median)
  c4=$(echo "$cpu4" | median)
  bytes=$(wc -c <"$outputs/out.1")
  [ "$same" = same ] || status=1
  # Below a megabyte of output the copy takes no measurable time.
  if [ "$bytes" -lt 1048576 ]; then
    tf=- over=-
  else
    over=$(echo "$t4 $tf" | awk '{ if ($2 > 0) printf "%.1f", $1 / $2; else print "-" }')
  fi
  printf '%-28s %8s %8s %8s %8s %8s %8s %10s %8s %8s %8s  %s\n' "$name" "$t1" "$t4" "$t0" \
    "$(echo "$t1 $t4" | awk '{ printf "%.1f", $1 / $2 }')" \
    "$(echo "$t1 $t0" | awk '{ printf "%.1f", $1 / $2 }')" "$tf" "$over" "$c1" "$c4" \
    "$(echo "$c4 $c1" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "-" }')" "$same"
}
run "count -d," count -d,
run "field -d, -f3,5" field -d, -f3,5
run "replace 表 ヒョウ" replace 表 ヒョウ
run "grep ポイント" grep ポイント
run "grep -n ポイント" grep -n ポイント
from_pipe=1
run "count -d, (from a pipe)" count -d,
run "grep ポイント (from a pipe)" grep ポイント
from_pipe=

head -c 67108864 "$work/data.csv" >"$work/part.csv"
longer=$(printf '%300s' '' | tr ' ' r)
for jobs in 1 4; do
  python3 - "$qor" "$jobs" "$work/part.csv" "$longer" <<'PY'
import os, subprocess, sys
qor, jobs, path, longer = sys.argv[1:]
child = subprocess.Popen(["sh", "-c", '"$0" replace , "$3" -j "$1" "$2" | { sleep 2; cat >/dev/null; }',
                          qor, jobs, path, longer])
_, _, used = os.wait4(child.pid, 0)
peak = used.ru_maxrss
print("replace , (300 bytes), slow reader, -j %s: largest peak resident set %d MiB" % (jobs, peak // 1024))
PY
done
echo "load at the end: $(uptime)"
exit $status
