#!/usr/bin/env bash
# The qor section of bench/compare: qor beside cut, mawk and sed on the same
# generated files and the same job, each command's output to /dev/null,
# timed as whole processes by farm-bench in turn (A B A B ...), with the
# median of the pairwise ratios qor/peer. Goal: every ratio at most 1.
#
#   bench/compare_tools.sh BUILD_DIR WORK_DIR
#
# Files: a 64 MiB Japanese Shift_JIS CSV (qor_bench_corpus) and 10 million
# short lines ("a,b"). Needs farm-bench; says so and skips without it.
set -euo pipefail

build=$1
work=$2
qor="$build/bin/qor"
if ! command -v farm-bench >/dev/null; then
  echo "qor beside cut, mawk and sed: skipped (no farm-bench)"
  exit 0
fi

csv="$work/tools-64MiB.csv"
short="$work/tools-short.txt"
"$build/bench/qor_bench_corpus" japanese $((64 << 20)) "$csv"
awk 'BEGIN { for (i = 0; i < 10000000; i++) print "a,b" }' >"$short"
last=$(head -n 1 "$csv" | awk -F, '{print NF}')

# One row: the label, qor's command and the peer's, each written to a
# script of its own (so that no quoting has to survive farm-bench's word
# splitting) with its output to /dev/null.
row() {
  local label=$1
  printf 'exec %s >/dev/null\n' "$2" >"$work/mine.sh"
  printf 'exec %s >/dev/null\n' "$3" >"$work/theirs.sh"
  local report
  report=$(farm-bench -n 5 --timeout 600 --vs "sh $work/theirs.sh" -- sh "$work/mine.sh" 2>&1)
  # farm-bench prints "A wall s MIN MEDIAN MAX" and "A/B cpu MIN MEDIAN MAX";
  # the medians are quoted. The cpu ratio is the steadier on a shared machine.
  local a b cpu wall
  a=$(printf '%s\n' "$report" | awk '$1 == "A" && $2 == "wall" {print $5}')
  b=$(printf '%s\n' "$report" | awk '$1 == "B" && $2 == "wall" {print $5}')
  cpu=$(printf '%s\n' "$report" | awk '$1 == "A/B" && $2 == "cpu" {print $4}')
  wall=$(printf '%s\n' "$report" | awk '$1 == "A/B" && $2 == "wall" {print $4}')
  printf '%-36s %7s %7s %9s %9s\n' "$label" "${a:-?}" "${b:-?}" "${cpu:-?}" "${wall:-?}"
  if [ -z "$cpu" ]; then printf '%s\n' "$report" | sed 's/^/    /'; fi
}

echo
echo "qor beside cut, mawk and sed: wall seconds and ratios qor/peer, medians of 5 (goal <= 1)"
printf '%-36s %7s %7s %9s %9s\n' "job" "qor" "peer" "cpu ratio" "wall ratio"
row "64 MiB CSV: field 2 / cut" "'$qor' field -d, -f2 '$csv'" "cut -d, -f2 '$csv'"
row "64 MiB CSV: last field / cut" "'$qor' field -d, -f$last '$csv'" "cut -d, -f$last '$csv'"
row "64 MiB CSV: \\ to / / sed" "'$qor' replace '\\' / '$csv'" "sed 's/\\\\/\\//g' '$csv'"
row "64 MiB CSV: first , / sed" "'$qor' replace-first , ';' '$csv'" "sed 's/,/;/' '$csv'"
row "64 MiB CSV: count / mawk" "'$qor' count -d, '$csv'" "mawk -F, '{print NF}' '$csv'"
row "10M lines: count / mawk" "'$qor' count -d, '$short'" "mawk -F, '{print NF}' '$short'"
row "10M lines: field 2 / cut" "'$qor' field -d, -f2 '$short'" "cut -d, -f2 '$short'"
row "10M lines: replace / sed" "'$qor' replace , ';' '$short'" "sed 's/,/;/g' '$short'"
row "10M lines: replace, no match / sed" "'$qor' replace zz y '$short'" "sed 's/zz/y/g' '$short'"
rm -f "$csv" "$short"
