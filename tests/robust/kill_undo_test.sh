#!/usr/bin/env bash
# Runs killed with SIGKILL at random moments, and undos killed the same way: after each,
# `zarn --undo` repeated until nothing is left to take back brings every file of the tree back
# to its original bytes, with no file missing and none extra. Then the figures: how many kills
# came during a run and during an undo, and how many files had been replaced at the kill.
source "$(dirname "$0")/lib/robust.sh"

files=$(scaled 300 600)
large=$(scaled 3 6)
large_mb=$(scaled 8 64)
run_kills=$(scaled 14 60)
undo_kills=$(scaled 6 24)
mkdir -p "$elsewhere"
make_pristine "$files" "$large" "$large_mb"

# Each file holds its original bytes and nothing is there that was not (the run's report
# aside, which the user keeps).
expect_pristine() {
  local what=$1
  check_tree "$work" "$what"
  if [ "$tree_replaced" -ne 0 ]; then
    robust_fail "$what: $tree_replaced files still replaced"
    # What the journal says of them, for whoever looks into it.
    local log
    for log in $(find "$XDG_STATE_HOME" -name log 2>/dev/null); do
      echo "the journal's $log ends:"
      tail -n 20 "$log" | cut -c1-240
    done
    echo "the killed run's standard error: $(cat "$robust_root/stderr.killed" 2>/dev/null)"
  fi
  local own
  for own in $tree_own; do
    [ "$own" = "$REPORT_NAME" ] || robust_fail "$what: $own left in the tree"
  done
}

time_whole_runs --forget-journal
started=$EPOCHREALTIME
run_zarn "$elsewhere" --undo
undo_duration=$(seconds_since "$started")
expect_status 0 "the undo of a whole run"
expect_pristine "the undo of a whole run"
echo "one run: $duration s, its undo $undo_duration s, over $files files and $large of $large_mb MB"

# late_moment SECONDS: a random moment past the start-up of a process that takes SECONDS in
# all, where the files are being replaced or put back.
late_moment() {
  awk -v whole="$1" -v seed="$RANDOM$RANDOM" 'BEGIN { srand(seed); printf "%.3f", whole * (0.25 + 0.8 * rand()) }'
}

# start_killed DELAY ARGUMENT ...: zarn started in the background (in DIR) and killed after
# DELAY seconds; sets killed_code.
start_killed() {
  local dir=$1 delay=$2
  shift 2
  (cd "$dir" && exec "$ZARN" "$@" </dev/null >/dev/null 2>"$robust_root/stderr.killed") &
  local pid=$!
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  killed_code=$?
  grep -qE 'Sanitizer|runtime error:' "$robust_root/stderr.killed" &&
    robust_fail "killed zarn: sanitizer report: $(cat "$robust_root/stderr.killed")"
}

killed_in_run=0
replaced_at_kill=0
for ((n = 0; n < run_kills; n++)); do
  fresh_work
  delay=$(late_moment "$duration")
  start_killed "$work" "$delay" "${TREE_ARGS[@]}"
  [ "$killed_code" -eq 137 ] && killed_in_run=$((killed_in_run + 1))
  check_tree "$work" "a run killed after $delay s"
  replaced_at_kill=$((replaced_at_kill + tree_replaced))
  undo_all "a run killed after $delay s"
  expect_pristine "a run killed after $delay s, then --undo"
done

killed_in_undo=0
for ((n = 0; n < undo_kills; n++)); do
  fresh_work
  run_zarn "$work" "${TREE_ARGS[@]}"
  expect_status 0 "the run before an undo killed"
  delay=$(late_moment "$undo_duration")
  start_killed "$elsewhere" "$delay" --undo
  [ "$killed_code" -eq 137 ] && killed_in_undo=$((killed_in_undo + 1))
  undo_all "an undo killed after $delay s"
  expect_pristine "an undo killed after $delay s, then --undo"
done

# A run killed, and then the undo of what it left killed as well.
fresh_work
start_killed "$work" "$(late_moment "$duration")" "${TREE_ARGS[@]}"
start_killed "$elsewhere" "$(late_moment "$undo_duration")" --undo
undo_all "a killed run and a killed undo"
expect_pristine "a killed run and a killed undo, then --undo"

echo "kills during a run: $run_kills ($killed_in_run before it ended), $replaced_at_kill files replaced at those kills"
echo "kills during an undo: $undo_kills ($killed_in_undo before it ended)"
robust_finish
