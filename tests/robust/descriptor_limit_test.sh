#!/usr/bin/env bash
# A run under a low descriptor limit (ulimit -n 64): /D over 200 files in 40 folders, with the
# journal on, changes every file. The run sizes its threads, its open directories and its
# pending commits to the limit it started under; no file may be left for want of a descriptor.
# Down to 16 it does so with its report too; below that it refuses before it changes anything,
# and leaves nothing: no temporary file, no report, no run in the journal.
source "$(dirname "$0")/lib/robust.sh"

dir=$(fresh limit)
for ((d = 1; d <= 40; d++)); do
  mkdir -p "$dir/folder$d/inner"
  for f in 1 2 3 4; do printf 'an old line %d\n' "$f" >"$dir/folder$d/file$f.txt"; done
  printf 'an old line in\n' >"$dir/folder$d/inner/deep.txt"
done
# At the very edge the run may have every descriptor in use at once, and the sanitizers' runtime
# then cannot open the one it needs to tell a pointer's type: it reports a false "invalid vptr".
# The build without them runs the cases with no descriptor to spare.
zarn_for_room() {
  if [ "$1" -le 16 ] && [ -n "$ZARN_PLAIN" ]; then echo "$ZARN_PLAIN"; else echo "$ZARN"; fi
}

for limit in 16 64 256 $(scaled "" "32 48 100 300 512"); do
  zarn=$(zarn_for_room "$limit")
  (cd "$dir" && ulimit -n "$limit" && "$zarn" /A /D /R "old=new" '/F*.txt' </dev/null \
    >/dev/null 2>"$robust_root/stderr.last")
  status=$?
  err=$(cat "$robust_root/stderr.last")
  expect_no_sanitizer_report "ulimit -n $limit"
  expect_status 0 "ulimit -n $limit"
  expect_err_lacks "Too many open files" "ulimit -n $limit"
  left=$(grep -rl ' old ' "$dir" --include='*.txt' | wc -l)
  [ "$left" -eq 0 ] || robust_fail "ulimit -n $limit: $left files were left unchanged"
  [ -n "$(ls -A "$XDG_STATE_HOME/zarn" 2>/dev/null)" ] || robust_fail "ulimit -n $limit: no journal kept"
  grep -rl ' new ' "$dir" --include='*.txt' | xargs sed -i 's/ new / old /'
  rm -f "$dir/ZARN.RPT"
done

fallback=/var/tmp/zarn-$(id -u)
fallback_before=$([ -e "$fallback" ] && echo there)
for limit in 12 8; do
  rm -rf "$XDG_STATE_HOME"
  (cd "$dir" && ulimit -n "$limit" && "$ZARN" /A /D /R "old=new" '/F*.txt' </dev/null \
    >/dev/null 2>"$robust_root/stderr.last")
  status=$?
  err=$(cat "$robust_root/stderr.last")
  expect_no_sanitizer_report "ulimit -n $limit"
  expect_status 2 "ulimit -n $limit"
  expect_err_contains "the limit on open files (ulimit -n) is $limit, and a run needs at least 16, so it changed nothing" \
    "ulimit -n $limit"
  changed=$(grep -rl ' new ' "$dir" --include='*.txt' | wc -l)
  [ "$changed" -eq 0 ] || robust_fail "ulimit -n $limit: $changed files were changed"
  left=$(find "$dir" -name 'ZARN.*' -o -name "$SCRATCH_NAME" | head -3)
  [ -z "$left" ] || robust_fail "ulimit -n $limit: left $left"
  [ -z "$(ls -A "$XDG_STATE_HOME/zarn" 2>/dev/null)" ] || robust_fail "ulimit -n $limit: a run in the journal"
  [ -n "$fallback_before" ] || [ ! -e "$fallback" ] ||
    robust_fail "ulimit -n $limit: $fallback was made"
done

# Descriptors held open from before the run (here by the shell that starts it) count against
# the limit as well: what is left of it decides, not the limit. Each row: the limit, how many
# are held, and whether the run goes ahead (0) or refuses (2).
while read -r limit held expected; do
  rm -rf "$XDG_STATE_HOME"
  case="ulimit -n $limit with $held descriptors held open"
  zarn=$(zarn_for_room $((limit - held)))
  (
    cd "$dir" || exit 99
    for ((fd = 0; fd < held; fd++)); do exec {spare}</dev/null; done
    ulimit -n "$limit" && "$zarn" /A /D /R "old=new" '/F*.txt' </dev/null >/dev/null \
      2>"$robust_root/stderr.last"
  )
  status=$?
  err=$(cat "$robust_root/stderr.last")
  expect_no_sanitizer_report "$case"
  expect_status "$expected" "$case"
  expect_err_lacks "Too many open files" "$case"
  changed=$(grep -rl ' new ' "$dir" --include='*.txt' | wc -l)
  if [ "$expected" -eq 0 ]; then
    [ "$changed" -eq 200 ] || robust_fail "$case: $((200 - changed)) files were left unchanged"
    grep -rl ' new ' "$dir" --include='*.txt' | xargs sed -i 's/ new / old /'
  else
    expect_err_contains "the limit on open files (ulimit -n) is $limit, of which $held w" "$case"
    expect_err_contains "open before the run, leaving $((limit - held)), and a run needs at least 16" \
      "$case"
    [ "$changed" -eq 0 ] || robust_fail "$case: $changed files were changed"
    [ -z "$(ls -A "$XDG_STATE_HOME/zarn" 2>/dev/null)" ] || robust_fail "$case: a run in the journal"
  fi
  rm -f "$dir/ZARN.RPT"
done <<'ROWS'
16 1 2
16 5 2
20 5 2
21 5 0
64 50 2
ROWS

# A tree deeper than the limit lets the walk hold a directory a level open (40 levels under
# ulimit -n 32): what cannot be reached or kept for want of descriptors is named and left, and
# no file is replaced without its original in the journal: an undo takes every change back.
# The sanitizers' runtime needs descriptors of its own to tell a pointer's type when these run
# out, so the build without them runs this case.
if [ -z "$ZARN_PLAIN" ]; then
  echo "  (the deep tree skipped: it needs ZARN_PLAIN, a build without sanitizers)"
  robust_finish
fi
# An undo or a listing of the runs short of descriptors to read the journal says so, and leaves
# the files; it never tells of a journal with a run in it as holding none.
rm -rf "$XDG_STATE_HOME"
(cd "$dir" && "$ZARN_PLAIN" /A /D "old=new" '/F*.txt' </dev/null >/dev/null 2>&1)
for limit in 5 6; do
  for command in --undo --runs; do
    case="zarn $command under ulimit -n $limit"
    (cd "$dir" && ulimit -n "$limit" && "$ZARN_PLAIN" "$command" </dev/null \
      >"$robust_root/stdout.last" 2>"$robust_root/stderr.last")
    status=$?
    err=$(cat "$robust_root/stdout.last" "$robust_root/stderr.last")
    [ "$status" -ne 0 ] || robust_fail "$case: exit code 0 ($err)"
    expect_err_lacks "holds no" "$case"
    expect_err_contains "Too many open files" "$case"
  done
  [ "$(grep -rl ' new ' "$dir" --include='*.txt' | wc -l)" -eq 200 ] ||
    robust_fail "zarn --undo under ulimit -n $limit: files were put back"
done
run_zarn "$dir" --undo
expect_status 0 "the undo at the full limit"
[ "$(grep -rl ' new ' "$dir" --include='*.txt' | wc -l)" -eq 0 ] ||
  robust_fail "the undo at the full limit left files changed"

rm -rf "$XDG_STATE_HOME"
deep=$(fresh deep)
path=$deep
for ((d = 1; d <= 40; d++)); do
  path=$path/d$d
  mkdir "$path"
  printf 'an old line\n' >"$path/f.txt"
done
(cd "$deep" && ulimit -n 32 && "$ZARN_PLAIN" /A /D "old=new" '/F*.txt' </dev/null >/dev/null \
  2>"$robust_root/stderr.last")
status=$?
err=$(cat "$robust_root/stderr.last")
expect_no_sanitizer_report "a deep tree under ulimit -n 32"
[ "$status" -le 1 ] || robust_fail "a deep tree under ulimit -n 32: exit code $status ($err)"
expect_err_lacks "without a way back" "a deep tree under ulimit -n 32"
[ -z "$(find "$deep" -name 'ZARN.*')" ] || robust_fail "a deep tree under ulimit -n 32: left $(find "$deep" -name 'ZARN.*')"
changed=$(grep -rl ' new ' "$deep" | wc -l)
[ "$changed" -gt 0 ] || robust_fail "a deep tree under ulimit -n 32: nothing was changed ($err)"
run_zarn "$deep" --undo
expect_status 0 "the undo of a deep tree's run (it changed $changed files)"
[ "$(grep -rl ' new ' "$deep" | wc -l)" -eq 0 ] || robust_fail "a deep tree: files the undo did not take back"

robust_finish
