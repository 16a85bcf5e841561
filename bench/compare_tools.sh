#!/usr/bin/env bash
# The qor section of bench/compare: qor beside cut, mawk and sed on the same
# generated files and the same job, each command's output to /dev/null,
# timed as whole processes in turn (a warm-up pair, then A B A B ...), with
# the median of the pairwise ratios qor/peer: pairing keeps a ratio
# meaningful while a shared machine's speed drifts. Goal: every ratio at
# most 1. The cpu ratio (user + system of the finished child) is the steadier.
#
#   bench/compare_tools.sh BUILD_DIR WORK_DIR [RUNS]
#
# Files: a 64 MiB Japanese Shift_JIS CSV (qor_bench_corpus), 10 million
# short lines ("a,b") and one line of 1,000,000 fields. Before each row is
# timed, the two outputs are compared: the last column says "same" or
# "DIFFER". Needs python3 for the timing (os.wait4).
set -euo pipefail

build=$1
work=$2
runs=${3:-5}
qor="$build/bin/qor"

csv="$work/tools-64MiB.csv"
short="$work/tools-short.txt"
"$build/bench/qor_bench_corpus" japanese $((64 << 20)) "$csv"
awk 'BEGIN { for (i = 0; i < 10000000; i++) print "a,b" }' >"$short"
million="$work/tools-million-fields.txt"
awk 'BEGIN { for (i = 1; i <= 1000000; i++) printf "%d%s", i, (i < 1000000 ? "," : "\n") }' >"$million"
last=$(head -n 1 "$csv" | awk -F, '{print NF}')

# Times two scripts in turn and prints: A's median wall seconds, B's, the
# median cpu ratio A/B and the median wall ratio A/B.
timer="$work/time_pair.py"
cat >"$timer" <<'PY'
import os, statistics, sys, time

def run(script):
    start = time.monotonic()
    pid = os.spawnv(os.P_NOWAIT, "/bin/sh", ["sh", script])
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"{script} failed with status {status}")
    return wall, usage.ru_utime + usage.ru_stime

mine, theirs, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
run(mine), run(theirs)  # warm-up: the files into the page cache
pairs = [(run(mine), run(theirs)) for _ in range(runs)]
print("%.3f %.3f %.4f %.4f" % (
    statistics.median(a[0] for a, _ in pairs),
    statistics.median(b[0] for _, b in pairs),
    statistics.median(a[1] / max(b[1], 1e-6) for a, b in pairs),
    statistics.median(a[0] / b[0] for a, b in pairs)))
PY

# One row: the label, qor's command and the peer's, each written to a
# script of its own (so that no quoting has to survive a second shell) with
# its output to /dev/null.
row() {
  local label=$1
  printf 'exec %s\n' "$2" >"$work/mine.sh"
  printf 'exec %s\n' "$3" >"$work/theirs.sh"
  local same=same
  cmp -s <(sh "$work/mine.sh") <(sh "$work/theirs.sh") || same=DIFFER
  # A row whose outputs differ on purpose says why instead.
  [[ $same == DIFFER && -n ${4:-} ]] && same="differ: $4"
  printf 'exec %s >/dev/null\n' "$2" >"$work/mine.sh"
  printf 'exec %s >/dev/null\n' "$3" >"$work/theirs.sh"
  local a b cpu wall
  read -r a b cpu wall < <(python3 "$timer" "$work/mine.sh" "$work/theirs.sh" "$runs")
  printf '%-36s %7s %7s %9s %9s  %s\n' "$label" "$a" "$b" "$cpu" "$wall" "$same"
}

echo
echo "qor beside cut, mawk and sed: wall seconds and ratios qor/peer, medians of $runs (goal <= 1)"
printf '%-36s %7s %7s %9s %9s  %s\n' "job" "qor" "peer" "cpu ratio" "wall ratio" "output"
row "64 MiB CSV: field 2 / cut" "'$qor' field -d, -f2 '$csv'" "cut -d, -f2 '$csv'"
row "64 MiB CSV: fields 2-3,5 / cut" "'$qor' field -d, -f2-3,5 '$csv'" "cut -d, -f2-3,5 '$csv'"
row "64 MiB CSV: last field / cut" "'$qor' field -d, -f$last '$csv'" "cut -d, -f$last '$csv'"
row "64 MiB CSV: \\ to / / sed" "'$qor' replace '\\' / '$csv'" "sed 's/\\\\/\\//g' '$csv'" \
  "sed also replaces 5C second bytes of characters"
row "64 MiB CSV: first , / sed" "'$qor' replace-first , ';' '$csv'" "sed 's/,/;/' '$csv'"
row "64 MiB CSV: count / mawk" "'$qor' count -d, '$csv'" "mawk -F, '{print NF}' '$csv'"
row "10M lines: count / mawk" "'$qor' count -d, '$short'" "mawk -F, '{print NF}' '$short'"
row "10M lines: field 2 / cut" "'$qor' field -d, -f2 '$short'" "cut -d, -f2 '$short'"
row "10M lines: replace / sed" "'$qor' replace , ';' '$short'" "sed 's/,/;/g' '$short'"
row "10M lines: replace, no match / sed" "'$qor' replace zz y '$short'" "sed 's/zz/y/g' '$short'"
row "1M fields: fields 2- / cut" "'$qor' field -d, -f2- '$million'" "cut -d, -f2- '$million'"

# grep beside GNU grep -F: each output to a file (grep takes /dev/null as
# -q and would stop at the first match), and the two outputs compared.
grep_row() {
  local label=$1
  # grep's status 1 (nothing selected) is no failure here.
  printf '%s >"%s"; [ $? -le 1 ]\n' "$2" "$work/mine.out" >"$work/mine.sh"
  printf '%s >"%s"; [ $? -le 1 ]\n' "$3" "$work/theirs.out" >"$work/theirs.sh"
  local a b cpu wall same=same
  read -r a b cpu wall < <(python3 "$timer" "$work/mine.sh" "$work/theirs.sh" "$runs")
  cmp -s "$work/mine.out" "$work/theirs.out" || same=DIFFERENT
  printf '%-44s %7s %7s %9s %9s %s\n' "$label" "$a" "$b" "$cpu" "$wall" "$same"
}

# Patterns as Shift_JIS bytes, given to qor with --raw.
sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }
size=$(sjis 'Sサイズ')
osaka=$(sjis '大阪府')
absent=$(sjis '存在しない')
point=$(sjis 'ポイント')

echo
echo "qor grep beside GNU grep -F (LC_ALL=C): seconds, ratios qor/grep, medians of $runs"
echo "(goals: 10M short lines <= 1.5, 64 MiB CSV <= 1.2)"
printf '%-44s %7s %7s %9s %9s\n' "job" "qor" "grep" "cpu ratio" "wall ratio"
for job in "b:every line" ",:every line" "zz:no line" "a,c:no line"; do
  pat=${job%%:*}
  grep_row "10M lines: grep '$pat' (${job#*:})" \
    "'$qor' grep '$pat' '$short'" "LC_ALL=C grep -F '$pat' '$short'"
done
grep_row "10M lines: grep -c b" "'$qor' grep -c b '$short'" "LC_ALL=C grep -F -c b '$short'"
grep_row "64 MiB CSV: grep Sサイズ" "'$qor' grep --raw '$size' '$csv'" \
  "LC_ALL=C grep -F '$size' '$csv'"
grep_row "64 MiB CSV: grep 大阪府" "'$qor' grep --raw '$osaka' '$csv'" \
  "LC_ALL=C grep -F '$osaka' '$csv'"
grep_row "64 MiB CSV: grep 存在しない (none)" "'$qor' grep --raw '$absent' '$csv'" \
  "LC_ALL=C grep -F '$absent' '$csv'"
grep_row "64 MiB CSV: grep -c ポイント" "'$qor' grep -c --raw '$point' '$csv'" \
  "LC_ALL=C grep -F -c '$point' '$csv'"
grep_row "64 MiB CSV: grep , (every line)" "'$qor' grep , '$csv'" "LC_ALL=C grep -F , '$csv'"
grep_row "64 MiB CSV: grep -i mサイズ" "'$qor' grep -i --raw '$(sjis mサイズ)' '$csv'" \
  "LC_ALL=C grep -F -i '$(sjis mサイズ)' '$csv'"

# The same beside grep -aF in a Shift_JIS locale, made with localedef where
# the system has none (goal <= 0.5).
sjis_locale=$(locale -a 2>/dev/null | grep -i -m1 -E '^ja_JP\.(sjis|shift_?jis)$' || true)
if [ -z "$sjis_locale" ] && command -v localedef >/dev/null; then
  # It warns that Shift_JIS is no ASCII superset, and says so in its status.
  mkdir -p "$work/locales"
  localedef -c -i ja_JP -f SHIFT_JIS "$work/locales/ja_JP.SJIS" >/dev/null 2>&1 || true
  if [ -e "$work/locales/ja_JP.SJIS/LC_CTYPE" ]; then
    sjis_locale=ja_JP.SJIS
    export LOCPATH="$work/locales"
  fi
fi
if [ -n "$sjis_locale" ]; then
  echo
  echo "qor grep beside GNU grep -aF (LC_ALL=$sjis_locale): goal <= 0.5"
  printf '%-44s %7s %7s %9s %9s\n' "job" "qor" "grep" "cpu ratio" "wall ratio"
  peer="LC_ALL=$sjis_locale grep -aF"
  grep_row "10M lines: grep b (every line)" "'$qor' grep b '$short'" "$peer b '$short'"
  grep_row "10M lines: grep zz (no line)" "'$qor' grep zz '$short'" "$peer zz '$short'"
  grep_row "64 MiB CSV: grep Sサイズ" "'$qor' grep --raw '$size' '$csv'" "$peer '$size' '$csv'"
  grep_row "64 MiB CSV: grep 大阪府" "'$qor' grep --raw '$osaka' '$csv'" "$peer '$osaka' '$csv'"
  grep_row "64 MiB CSV: grep 存在しない (none)" "'$qor' grep --raw '$absent' '$csv'" \
    "$peer '$absent' '$csv'"
  grep_row "64 MiB CSV: grep , (every line)" "'$qor' grep , '$csv'" "$peer , '$csv'"
  grep_row "64 MiB CSV: grep -i mサイズ" "'$qor' grep -i --raw '$(sjis mサイズ)' '$csv'" \
    "$peer -i '$(sjis mサイズ)' '$csv'"
else
  echo "no Shift_JIS locale (localedef failed): grep -aF in one not timed"
fi
rm -rf "$work/locales" "$work/mine.out" "$work/theirs.out"
rm -f "$csv" "$short" "$million" "$timer" "$work/mine.sh" "$work/theirs.sh"
