#!/usr/bin/env bash
# A run under a low descriptor limit (ulimit -n 64): /D over 200 files in 40 folders, with the
# journal on, changes every file. The run sizes its threads, its open directories and its
# pending commits to the limit it started under; no file may be left for want of a descriptor.
source "$(dirname "$0")/lib/robust.sh"

dir=$(fresh limit)
for ((d = 1; d <= 40; d++)); do
  mkdir -p "$dir/folder$d/inner"
  for f in 1 2 3 4; do printf 'an old line %d\n' "$f" >"$dir/folder$d/file$f.txt"; done
  printf 'an old line in\n' >"$dir/folder$d/inner/deep.txt"
done
for limit in 64 256 $(scaled "" "32 48 100 300 512"); do
  (cd "$dir" && ulimit -n "$limit" && "$ZARN" /A /D "old=new" '/F*.txt' </dev/null >/dev/null \
    2>"$robust_root/stderr.last")
  status=$?
  err=$(cat "$robust_root/stderr.last")
  expect_no_sanitizer_report "ulimit -n $limit"
  expect_status 0 "ulimit -n $limit"
  expect_err_lacks "Too many open files" "ulimit -n $limit"
  left=$(grep -rl ' old ' "$dir" --include='*.txt' | wc -l)
  [ "$left" -eq 0 ] || robust_fail "ulimit -n $limit: $left files were left unchanged"
  [ -n "$(ls -A "$XDG_STATE_HOME/zarn" 2>/dev/null)" ] || robust_fail "ulimit -n $limit: no journal kept"
  grep -rl ' new ' "$dir" --include='*.txt' | xargs sed -i 's/ new / old /'
done

robust_finish
