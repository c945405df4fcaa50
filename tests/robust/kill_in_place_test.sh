#!/usr/bin/env bash
# Changes in place killed with SIGKILL at random moments: a large file and several small ones,
# each with a second name, so that each is changed where it stands. A run that changes nothing
# afterwards leaves them as they are; `zarn --undo` first makes every file whole (its original
# written back over a mix of its two texts) and then brings every file back, both names still
# leading to one file. Then the figures.
source "$(dirname "$0")/lib/robust.sh"

large_mb=$(scaled 50 200)
small=$(scaled 8 40)
kills=$(scaled 10 40)

mkdir -p "$pristine/twins" "$elsewhere"
{
  printf 'old at the start\n'
  yes 'a long line of text without the word, padded out to be a little longer' |
    head -c $((large_mb * 1024 * 1024))
  printf '\nold at the end\n'
} >"$pristine/big.txt"
ln "$pristine/big.txt" "$pristine/twins/big.txt"
for ((i = 0; i < small; i++)); do
  printf 'old %d\nand old again\n' "$i" >"$pristine/f$i.txt"
  ln "$pristine/f$i.txt" "$pristine/twins/f$i.txt"
done
note_pristine

# Both names of every file still name one file.
expect_twins() {
  local path
  for path in "$work"/*.txt; do
    [ "$(stat -c %i "$path")" = "$(stat -c %i "$work/twins/${path##*/}")" ] ||
      robust_fail "$1: ${path##*/} and twins/${path##*/} are two files now"
  done
}

fresh_work
started=$EPOCHREALTIME
run_zarn "$work" "${TREE_ARGS[@]}"
duration=$(seconds_since "$started")
expect_status 0 "an uninterrupted run"
# Every file has two names, as in place is how such a file is changed: nothing to tell.
[ -z "$err" ] || robust_fail "an uninterrupted run: standard error: $err"
expect_tree_replaced "$work" "an uninterrupted run"
expect_twins "an uninterrupted run"
echo "one run: $duration s over a file of $large_mb MB and $small small ones, each with two names"

# is_mix FILE: the file holds neither its original nor its replaced text.
is_mix() {
  local sum
  sum=$(md5sum <"$work/$1" | cut -c1-32)
  ! grep -q " $sum" "$work.manifest"
}

# After WHAT: a run that changes nothing leaves the journal and the files alone; --undo first
# mends what the kill left, says so, and takes back the rest.
expect_mended() {
  local before
  before=$(md5sum <"$work/big.txt")
  run_zarn "$elsewhere" /A "nothing=here" '/F*.none'
  expect_no_sanitizer_report "the start after $1"
  [ "$(md5sum <"$work/big.txt")" = "$before" ] || robust_fail "$1: a run that changed nothing mended big.txt"
  [ -z "$err" ] || robust_fail "$1: a run that changed nothing said: $err"
  undo_all "$1"
  expect_twins "$1"
  check_tree "$work" "$1, then --undo"
  [ "$tree_replaced" -eq 0 ] || robust_fail "$1, then --undo: $tree_replaced files still replaced"
}

# kill_in_the_middle: a fresh tree, and a run killed for certain in the middle of writing the
# large file over itself.
held=$robust_root/held
kill_in_the_middle() {
  fresh_work
  rm -f "$held"
  (cd "$work" && exec "${fault_env[@]}" "ZARN_FAULT_HOLD_WRITE=big.txt:$((large_mb * 1024 * 512)):$held" \
    "$ZARN" "${TREE_ARGS[@]}" </dev/null >/dev/null 2>"$robust_root/stderr.killed") &
  local pid=$!
  local tries
  for ((tries = 0; tries < 600; tries++)); do
    [ -e "$held" ] && break
    sleep 0.05
  done
  [ -e "$held" ] || robust_fail "the run never reached the middle of the large file"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

kill_in_the_middle
is_mix big.txt || robust_fail "killed in the middle of writing: big.txt is no mix, so nothing was tested"
expect_mended "a kill in the middle of writing the large file"
cmp -s "$work/big.txt" "$pristine/big.txt" || robust_fail "a kill in the middle: big.txt not whole old"

# Killed in the middle again, and then the user adds a line of their own before anything else
# runs: the file is no longer Zarn's mix, so nothing writes over it. It stays with the user's
# line, its original stays kept and is named with where it is, and the undo says so (exit 1).
kill_in_the_middle
printf 'a line the user added\n' >>"$work/big.txt"
edited=$(md5sum <"$work/big.txt")
run_zarn "$elsewhere" --undo
expect_status 1 "--undo after a kill and the user's edit"
expect_err_contains "big.txt: it changed after Zarn was stopped while changing it in place" "--undo after the user's edit"
expect_err_contains "its original is kept in" "--undo after the user's edit"
[ "$(md5sum <"$work/big.txt")" = "$edited" ] || robust_fail "the user's edit of big.txt was written over"
run_zarn "$elsewhere" --forget
expect_status 0 "--forget after the user's edit"

# A write cut short by a full disk: the original text goes back over it at once, or, where it
# cannot either, at the next start.
fresh_work
run_zarn_faults "$work" "ZARN_FAULT_WRITE=big.txt:$((large_mb * 1024 * 512)):ENOSPC" -- "${TREE_ARGS[@]}"
expect_status 1 "a write cut short"
expect_err_contains "big.txt: the changed text could not be written over it" "a write cut short"
expect_err_contains "is written back by the next run that changes files" "a write cut short"
is_mix big.txt || robust_fail "a write cut short: big.txt is no mix, so nothing was tested"
expect_mended "a write cut short"
cmp -s "$work/big.txt" "$pristine/big.txt" || robust_fail "a write cut short: big.txt not whole old"

# A moment within the run, past its start-up.
moment() {
  awk -v whole="$1" -v seed="$RANDOM$RANDOM" 'BEGIN { srand(seed); printf "%.3f", whole * (0.1 + 0.85 * rand()) }'
}

killed_in_run=0
mixed_mended=0
for ((n = 0; n < kills; n++)); do
  fresh_work
  delay=$(moment "$duration")
  (cd "$work" && exec "$ZARN" "${TREE_ARGS[@]}" </dev/null >/dev/null 2>"$robust_root/stderr.killed") &
  pid=$!
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ $? -eq 137 ] && killed_in_run=$((killed_in_run + 1))
  # What the kill left of the large file, before anything mends it.
  sum=$(md5sum <"$work/big.txt" | cut -c1-32)
  grep -q " $sum" "$work.manifest" || mixed_mended=$((mixed_mended + 1))
  expect_mended "a run killed after $delay s"
done

echo "kills during in-place changes: $kills ($killed_in_run before the run ended), $mixed_mended with the large file a mix at the kill"
robust_finish
