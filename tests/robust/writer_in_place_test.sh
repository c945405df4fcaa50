#!/usr/bin/env bash
# Another program at a file while Zarn changes it where it stands (a file with a second name is
# changed in place). Zarn is held still right after its first write over the file, and then:
#
# - an appender opens the file and adds a line. Under Zarn's lease the appender's open waits,
#   and the lease's signal (SIGIO too, sent by hand) does not end Zarn; Zarn writes the
#   original's text back before it lets go, names the file, and the line follows that text;
# - the same during zarn --undo, which writes the original back under the same rule: the
#   appender waits until the original is whole again, and its line follows it;
# - a reader opens it: it waits too, and reads the whole changed text once Zarn is done;
# - as a user who cannot take a lease on another user's file, the owner's program appends a
#   line through a descriptor it held open from the start: the file gets its original's text
#   back with the line after it, and is named.
#
# Last, two runs over one tree at once, each one's look breaking the other's lease, while lines
# are appended: neither run ends by a signal and no line is lost.
source "$(dirname "$0")/lib/robust.sh"
[ -n "$ZARN_FAULT_LIB" ] || { robust_fail "ZARN_FAULT_LIB must name the fault injector"; robust_finish; }

# big DIR: DIR/big.txt, 4 MB of lines that each hold "old", with a second name.
big() {
  yes 'an old line of text that is changed' | head -n 120000 >"$1/big.txt"
  ln "$1/big.txt" "$1/second-name.dat"
  md5sum <"$1/big.txt" >"$1.original"
}

# start_paused DIR COMMAND ...: Zarn in DIR in the background (COMMAND: how it is run, with its
# arguments), held still after its first write over big.txt, once DIR/.paused exists.
start_paused() {
  local dir=$1
  shift
  rm -f "$dir/.paused"
  (cd "$dir" && exec "${fault_env[@]}" ZARN_FAULT_PAUSE_WRITE="big.txt:1:$dir/.paused" "$@" \
    </dev/null >/dev/null 2>"$robust_root/stderr.last") &
  zarn_pid=$!
  local waited=0
  while [ ! -e "$dir/.paused" ] && [ "$waited" -lt 3000 ]; do
    sleep 0.01
    waited=$((waited + 1))
  done
  [ -e "$dir/.paused" ] || robust_fail "zarn never wrote over big.txt"
}

# finish_paused DIR: lets Zarn go on and waits for it; sets status and err.
finish_paused() {
  rm -f "$1/.paused"
  wait "$zarn_pid"
  status=$?
  err=$(cat "$robust_root/stderr.last")
}

# expect_original_then DIR WHAT LINE: the original's text, then LINE.
expect_original_then() {
  local got
  got=$(head -n 120000 "$1/big.txt" | md5sum)
  [ "$got" = "$(cat "$1.original")" ] || robust_fail "$3: the original's text is not back"
  [ "$(tail -n +120001 "$1/big.txt")" = "$3" ] ||
    robust_fail "$2: after the text: '$(tail -n +120001 "$1/big.txt" | head -3)', want '$3'"
}

# Under the lease, an appender comes.
dir=$(fresh lease)
big "$dir"
start_paused "$dir" "$ZARN" /A "old=new" '/Fbig.txt'
(printf 'appended\n' >>"$dir/big.txt") &
appender=$!
sleep 0.2
kill -IO "$zarn_pid" 2>/dev/null
finish_paused "$dir"
wait "$appender"
expect_no_sanitizer_report "an appender under the lease"
expect_status 1 "an appender under the lease"
expect_err_contains "big.txt: another program came to write to it while Zarn changed it in place, so its original text was written back" \
  "an appender under the lease"
expect_original_then "$dir" "an appender under the lease" appended

# The undo writes the original back under the same rule: an appender who comes waits until the
# original is whole again, and its line follows it.
run_zarn "$dir" /A "old=new" '/Fbig.txt'
start_paused "$dir" "$ZARN" --undo
(printf 'after the undo\n' >>"$dir/big.txt") &
appender=$!
sleep 0.2
finish_paused "$dir"
wait "$appender"
expect_no_sanitizer_report "an appender during the undo"
expect_status 0 "an appender during the undo"
[ "$(head -n 120000 "$dir/big.txt" | md5sum)" = "$(cat "$dir.original")" ] ||
  robust_fail "an appender during the undo: the original's text is not back"
[ "$(tail -n 2 "$dir/big.txt")" = "$(printf 'appended\nafter the undo')" ] ||
  robust_fail "an appender during the undo: the lines after the text: $(tail -n 3 "$dir/big.txt")"

# Under the lease, a reader comes.
dir=$(fresh reader)
big "$dir"
start_paused "$dir" "$ZARN" /A "old=new" '/Fbig.txt'
(cat "$dir/big.txt" >"$dir.read") &
reader=$!
sleep 0.2
finish_paused "$dir"
wait "$reader"
expect_no_sanitizer_report "a reader under the lease"
expect_status 0 "a reader under the lease"
grep -q old "$dir/big.txt" && robust_fail "a reader under the lease: the file was not changed"
cmp -s "$dir.read" "$dir/big.txt" || robust_fail "a reader under the lease: it read a mix"

# Without a lease, the owner's program appends through the descriptor it holds.
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if [ "$(id -u)" -eq 0 ] && "${as_nobody[@]}" true 2>/dev/null; then
  chmod 0711 "$robust_root"
  dir=$(fresh nolease)
  chmod 0777 "$dir"
  big "$dir"
  chmod 0666 "$dir/big.txt"
  mkdir -m 0777 "$dir/.state"
  exec 5>>"$dir/big.txt"
  start_paused "$dir" "${as_nobody[@]}" env HOME="$dir" XDG_STATE_HOME="$dir/.state" "$ZARN" /A \
    "old=new" '/Fbig.txt'
  printf 'appended\n' >&5
  finish_paused "$dir"
  exec 5>&-
  expect_no_sanitizer_report "the owner appending, no lease"
  expect_status 1 "the owner appending, no lease"
  expect_err_contains "big.txt: another program came to write to it" "the owner appending, no lease"
  expect_original_then "$dir" "the owner appending, no lease" appended

  # nolease_dir NAME: a fresh folder as for the case above; sets dir and as_user (zarn as nobody).
  nolease_dir() {
    dir=$(fresh "$1")
    chmod 0777 "$dir"
    big "$dir"
    chmod 0666 "$dir/big.txt"
    mkdir -m 0777 "$dir/.state"
    as_user=("${as_nobody[@]}" env HOME="$dir" XDG_STATE_HOME="$dir/.state" "$ZARN")
  }

  # A change that makes the file longer writes past its old end, where an appended line lands:
  # that line is never written over, and the file gets its original's text back, the line after.
  nolease_dir nolease-longer
  start_paused "$dir" "${as_user[@]}" /A "old=older" '/Fbig.txt'
  printf 'appended at the old end\n' >>"$dir/big.txt"
  finish_paused "$dir"
  expect_no_sanitizer_report "appending at the old end of a longer text, no lease"
  expect_status 1 "appending at the old end of a longer text, no lease"
  expect_err_contains "big.txt: another program came to write to it" \
    "appending at the old end of a longer text, no lease"
  expect_original_then "$dir" "appending at the old end of a longer text, no lease" \
    "appended at the old end"

  # The undo of a change that made the file shorter writes past the end the same way.
  nolease_dir nolease-undo
  (cd "$dir" && "${as_user[@]}" /A "old=ol" '/Fbig.txt' </dev/null >/dev/null 2>&1)
  grep -q '^an ol line' "$dir/big.txt" || robust_fail "no lease: the shorter change was not made"
  start_paused "$dir" "${as_user[@]}" --undo
  printf 'appended during the undo\n' >>"$dir/big.txt"
  finish_paused "$dir"
  expect_no_sanitizer_report "appending during an undo that lengthens, no lease"
  # The whole original is back, with the line after it: put back, and said so. A later undo
  # finds nothing left to write over it.
  expect_status 0 "appending during an undo that lengthens, no lease"
  expect_err_contains "big.txt: its original is back; another program wrote to it meanwhile, and what it wrote follows the original" \
    "appending during an undo that lengthens, no lease"
  (cd "$dir" && "${as_user[@]}" --undo </dev/null >/dev/null 2>&1)
  [ "$(tail -n 1 "$dir/big.txt")" = "appended during the undo" ] ||
    robust_fail "appending during an undo that lengthens, no lease: a later undo took the line"
  [ "$(head -n 120000 "$dir/big.txt" | md5sum)" = "$(cat "$dir.original")" ] ||
    robust_fail "appending during an undo that lengthens, no lease: the original's text is not back"
  [ "$(tail -n +120001 "$dir/big.txt")" = "appended during the undo" ] ||
    robust_fail "appending during an undo that lengthens, no lease: after the text: '$(tail -n +120001 "$dir/big.txt" | head -3)'"
else
  echo "  (the case without a lease skipped: it needs root and setpriv)"
fi

# Two runs over one tree at once, lines appended meanwhile.
dir=$(fresh two)
big "$dir"
(
  for ((i = 1; i <= 20; i++)); do
    printf 'appended %d\n' "$i" >>"$dir/big.txt"
    sleep 0.02
  done
) &
appender=$!
for pair in old=new new=old; do
  (cd "$dir" && "$ZARN" /A "$pair" '/Fbig.txt' </dev/null >/dev/null 2>>"$robust_root/two.err") &
done
for run in 1 2 3; do
  wait -n
  status=$?
  [ "$status" -lt 128 ] || robust_fail "two runs: one ended by signal $((status - 128))"
done
wait
[ "$(grep -c '^appended ' "$dir/big.txt")" -eq 20 ] || robust_fail "two runs: lines were lost"
[ "$(grep -vc '^appended \|^an [a-z]* line of text that is changed$' "$dir/big.txt")" -eq 0 ] ||
  robust_fail "two runs: the file holds something else: $(grep -v '^appended \|changed$' "$dir/big.txt" | head -2)"
{ grep -q '^an old line' "$dir/big.txt" && grep -q '^an new line' "$dir/big.txt"; } &&
  robust_fail "two runs: half of the file was changed"

robust_finish
