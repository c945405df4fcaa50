#!/usr/bin/env bash
# An automatic run over a generated tree, killed at random moments: with SIGKILL, and with
# SIGTERM, SIGINT and SIGHUP, which the run takes at its next safe point. After every kill each
# file holds exactly its original or exactly its fully replaced bytes and none is missing; after
# an interrupt the run has cleaned up (no temporary or scratch file, every replaced file in the
# report); and a new run in the same directory finishes the job. Then the kills that random
# moments rarely hit: the process killed right after each step of the two slower ways of putting
# a file in place, which a host without an atomic exchange of names takes.
source "$(dirname "$0")/lib/robust.sh"

files=$(scaled 150 400)
large=$(scaled 3 6)
large_mb=$(scaled 12 64)
kill_count=$(scaled 6 50)
interrupt_count=$(scaled 2 20)
make_pristine "$files" "$large" "$large_mb"

# Whole runs, to learn how long one takes. The journal of each round stays for the next.
time_whole_runs --keep-journal
echo "one run: $duration s over $files files and $large of $large_mb MB"

# The report names every file that was replaced (it is closed on an interrupt).
expect_report_names_replaced() {
  local what=$1 path original replaced sum
  while read -r path original replaced; do
    [ "$original" = "$replaced" ] && continue
    sum=$(md5sum <"$work/$path" | cut -c1-32)
    [ "$sum" = "$replaced" ] || continue
    local shown=${path#./}
    shown=".\\${shown//\//\\}"
    grep -qF -- "$shown" "$work/$REPORT_NAME" 2>/dev/null ||
      robust_fail "$what: $path was replaced but the report does not name it"
  done <"$work.manifest"
}

declare -A kills ended_by_signal ended_itself states_mixed leftovers
# kill_once SIGNAL: one run killed at a random moment, checked, and run again.
kill_once() {
  local signal=$1 delay pid code what
  fresh_work --keep-journal
  delay=$(random_fraction "$duration")
  what="SIG$signal after $delay s"
  # A background job of a script starts with SIGINT ignored; Zarn must see it as a user would.
  (cd "$work" && exec env --default-signal=INT "$ZARN" "${TREE_ARGS[@]}" </dev/null \
    >/dev/null 2>"$robust_root/stderr.killed") &
  pid=$!
  sleep "$delay"
  kill -s "$signal" "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  code=$?
  kills[$signal]=$((${kills[$signal]:-0} + 1))
  check_tree "$work" "$what"
  [ "$tree_original" -gt 0 ] && [ "$tree_replaced" -gt 0 ] &&
    states_mixed[$signal]=$((${states_mixed[$signal]:-0} + 1))
  [ -n "$tree_own" ] && [ "$tree_own" != "$REPORT_NAME" ] &&
    leftovers[$signal]=$((${leftovers[$signal]:-0} + 1))
  if [ "$code" -eq 0 ]; then
    ended_itself[$signal]=$((${ended_itself[$signal]:-0} + 1))
    expect_tree_replaced "$work" "$what (the run ended first)"
  elif [ "$signal" != KILL ] && [ "$code" -eq 130 ]; then
    ended_by_signal[$signal]=$((${ended_by_signal[$signal]:-0} + 1))
    expect_missing "$work/$TEMP_NAME" "$what: "
    expect_missing "$work/$SCRATCH_NAME" "$what: "
    expect_report_names_replaced "$what"
  elif [ "$signal" = KILL ] && [ "$code" -eq 137 ]; then
    :
  elif [ "$signal" != KILL ] && [ "$code" -gt 128 ]; then
    # Killed by the signal itself: it came before the program's handlers were in place.
    [ -e "$work/$TEMP_NAME" ] && robust_fail "$what: died of the signal with a temporary file"
  else
    robust_fail "$what: exit code $code ($(cat "$robust_root/stderr.killed"))"
  fi
  grep -qE 'Sanitizer|runtime error:' "$robust_root/stderr.killed" &&
    robust_fail "$what: sanitizer report: $(cat "$robust_root/stderr.killed")"

  run_zarn "$work" "${TREE_ARGS[@]}"
  expect_status 0 "the run after $what"
  expect_no_sanitizer_report "the run after $what"
  expect_err_lacks "$SCRATCH_NAME" "the run after $what"
  expect_tree_replaced "$work" "the run after $what"
  expect_missing "$work/$TEMP_NAME" "the run after $what: "
  expect_missing "$work/$SCRATCH_NAME" "the run after $what: "
}

for ((n = 0; n < kill_count; n++)); do kill_once KILL; done
for signal in TERM INT HUP; do
  for ((n = 0; n < interrupt_count; n++)); do kill_once "$signal"; done
done

printf '%-8s %6s %14s %12s %14s %18s\n' signal kills "ended by it" "ran to end" "mixed states" "own files left"
for signal in KILL TERM INT HUP; do
  printf '%-8s %6d %14s %12d %14d %18d\n' "SIG$signal" "${kills[$signal]:-0}" \
    "$([ $signal = KILL ] && echo - || echo "${ended_by_signal[$signal]:-0}")" \
    "${ended_itself[$signal]:-0}" "${states_mixed[$signal]:-0}" "${leftovers[$signal]:-0}"
done

# held_kill WHAT EXPECTED-LEFT VAR=VALUE ...: a run over two files held right after one of
# its renames and killed there; then the files and the next run.
small=$robust_root/small
held_kill() {
  local what=$1 hold=$2
  shift 2
  # The renames are counted from the run's start: no journal left by earlier cases may add its
  # own before them.
  export XDG_STATE_HOME=$robust_root/held-state
  rm -rf "$small" "$small.manifest" "$XDG_STATE_HOME"
  mkdir -p "$small"
  printf 'old one\n' >"$small/A.TXT"
  printf 'old two\r\n' >"$small/B.TXT"
  local when=AFTER
  if [[ $hold == before:* ]]; then
    when=BEFORE
    hold=${hold#before:}
  fi
  (cd "$small" && exec "${fault_env[@]}" "ZARN_FAULT_HOLD_${when}_RENAME=$hold:$robust_root/held" \
    "$@" "$ZARN" /A "old=new" /F*.TXT </dev/null >/dev/null 2>&1) &
  local pid=$! waited=0
  until [ -e "$robust_root/held" ] || [ $waited -ge 500 ]; do
    sleep 0.01
    waited=$((waited + 1))
  done
  [ -e "$robust_root/held" ] || robust_fail "$what: the run never reached rename $hold"
  rm -f "$robust_root/held"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# One of A.TXT's two texts is under A.TXT, or (killed between the first two of three renames)
# its original is under the scratch name; then the next run tells about the scratch file,
# leaves it as it is, and still changes the other file.
expect_after_held_kill() {
  local what=$1
  if [ -e "$small/A.TXT" ]; then
    [ "$(cat "$small/A.TXT")" = "old one" ] || [ "$(cat "$small/A.TXT")" = "new one" ] ||
      robust_fail "$what: A.TXT holds '$(cat "$small/A.TXT")'"
  else
    [ "$(cat "$small/$SCRATCH_NAME" 2>/dev/null)" = "old one" ] ||
      robust_fail "$what: A.TXT is gone and its original is not under the scratch name"
  fi
  expect_bytes "$small/B.TXT" 'old two\r\n' "$what: "
  local scratch_before=""
  [ -e "$small/$SCRATCH_NAME" ] && scratch_before=$(cat "$small/$SCRATCH_NAME")
  run_zarn "$small" /A "old=new" /F*.TXT
  # A scratch file that holds a text is told of, and the exit code says so.
  if [ -e "$small/$SCRATCH_NAME" ]; then
    expect_status 1 "the run after $what"
  else
    expect_status 0 "the run after $what"
  fi
  expect_bytes "$small/B.TXT" 'new two\r\n' "the run after $what: "
  if [ -e "$small/A.TXT" ]; then expect_bytes "$small/A.TXT" 'new one\n' "the run after $what: "; fi
  if [ -n "$scratch_before" ] && [ "$(cat "$small/$SCRATCH_NAME")" = "old one" ]; then
    expect_err_contains "$SCRATCH_NAME" "the run after $what"
  fi
  if [ -n "$scratch_before" ] && [ ! -e "$small/$SCRATCH_NAME" ] && [ ! -e "$small/A.TXT" ]; then
    robust_fail "the run after $what removed the scratch file that held A.TXT's only copy"
  fi
  expect_missing "$small/$TEMP_NAME" "the run after $what: "
}

# Without the atomic exchange, a hard link keeps the original's name present throughout: call
# 1 is the refused exchange, then the renames of the file's way into place.
for step in 2 3; do
  held_kill "no exchange, killed after call $step" "$step" ZARN_FAULT_EXCHANGE=EINVAL
  expect_after_held_kill "no exchange, killed after call $step"
done
# Without hard links either: three renames through the scratch name.
for step in 2 3 4; do
  held_kill "three renames, killed after call $step" "$step" ZARN_FAULT_EXCHANGE=EINVAL \
    ZARN_FAULT_LINK=EPERM
  expect_after_held_kill "three renames, killed after call $step"
done

# Another file system: killed with the copy made beside the original, before it takes the
# original's place. The copy bears the scratch name there (here the current directory); the
# next run leaves it, tells of it, and still makes its own copy under another name.
held_kill "another file system, killed before the copy takes its place" before:2 \
  ZARN_FAULT_EXCHANGE=EXDEV
expect_bytes "$small/A.TXT" 'old one\n' "another file system, killed: "
expect_bytes "$small/$SCRATCH_NAME" 'new one\n' "another file system, killed: "
run_zarn_faults "$small" ZARN_FAULT_EXCHANGE=EXDEV -- /A "old=new" /F*.TXT
expect_status 1 "the run after another file system, killed"
expect_bytes "$small/A.TXT" 'new one\n' "the run after another file system, killed: "
expect_bytes "$small/B.TXT" 'new two\r\n' "the run after another file system, killed: "
expect_bytes "$small/$SCRATCH_NAME" 'new one\n' "the run after another file system, killed: "
expect_err_contains "$SCRATCH_NAME" "the run after another file system, killed"
# The killed run's temporary file was in the next run's way: kept aside, and told.
[ "$(ls -A "$small" | grep -cvx 'ZARN\.\$\$\$\.[a-z0-9]\{6\}')" -eq 3 ] ||
  robust_fail "the run after another file system, killed, left: $(ls -A "$small")"
for aside in "$small/$TEMP_NAME".??????; do
  [ -e "$aside" ] && expect_err_contains "now named $TEMP_NAME.${aside##*.}" "the run after another file system, killed"
done

robust_finish
