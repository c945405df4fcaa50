#!/usr/bin/env bash
# Taking runs back: zarn --undo puts back the most recent run from the journal, from any
# directory, every file byte for byte and mode for mode; a file changed since is left and
# named; --runs lists what can be taken back; ZARN_JOURNAL=off keeps nothing; and the journal
# stays within its bounds, dropping its oldest runs, and names a file it has no room for.
source "$(dirname "$0")/lib/run_helpers.sh"

# A case that mounts one unmounts it at its end, before its directory is removed.
mounts=()
cleanup_mounts() {
  local mount
  for mount in "${mounts[@]+"${mounts[@]}"}"; do umount -l "$mount" 2>/dev/null; done
  mounts=()
}

# mount_tmpfs DIR KB: a small file system of its own at DIR; false where mounting is refused.
mount_tmpfs() {
  mkdir -p "$1"
  mount -t tmpfs -o "size=${2}k" zarn-e2e "$1" 2>/dev/null || return 1
  mounts+=("$1")
}

# What a tree is, file by file: the name, the kind, the mode and the bytes' checksum (a link
# by its target).
picture() {
  (
    cd "$1" || exit 1
    find . -mindepth 1 \( -name '.std*' -prune \) -o -print | LC_ALL=C sort | while IFS= read -r path; do
      if [ -L "$path" ]; then
        printf '%s link %s\n' "$path" "$(readlink "$path")"
      elif [ -f "$path" ]; then
        printf '%s file %s %s\n' "$path" "$(stat -c %a "$path")" "$(md5sum <"$path" | cut -c1-32)"
      else
        printf '%s dir %s\n' "$path" "$(stat -c %a "$path")"
      fi
    done
  )
}

expect_picture() {
  local now
  now=$(picture "$1")
  [ "$now" = "$2" ] || fail "$3: the tree differs: $(diff <(echo "$2") <(echo "$now"))"
}

expect_out_contains() {
  grep -qF -- "$1" "$work/.stdout" || fail "stdout lacks '$1': $out"
}

in_dir() {
  local dir=$1
  shift
  (cd "$dir" && zarn "$@"
   exit "$status")
  status=$?
  out=$(cat "$work/.stdout")
  err=$(cat "$work/.stderr")
}

make_mixed_tree() {
  mkdir -p tree/sub
  printf 'old one\r\nold two\r\n' >tree/crlf.txt
  printf 'an old line\nand old\n' >tree/lf.txt
  printf 'old\rby CR old\r' >tree/cr.txt
  printf 'no last end old' >tree/sub/nolast.txt
  printf 'old and private\n' >tree/private.txt
  chmod 0600 tree/private.txt
  printf '#!/bin/sh\necho old\n' >tree/sub/script.txt
  chmod 0755 tree/sub/script.txt
  printf 'nothing to see\n' >tree/same.txt
  ln -s crlf.txt tree/link.txt
  printf 'old target\n' >tree/sub/target.txt
  ln -s sub/target.txt tree/to_target.txt
}

case_a_mixed_tree_comes_back_whole_from_another_directory() {
  make_mixed_tree
  local far=""
  if mount_tmpfs "$work/far" 512; then
    far=$work/far
    printf 'old far away\n' >"$far/far.txt"
    chmod 0640 "$far/far.txt"
    ln -s "$far/far.txt" tree/far.txt
  fi
  local before far_before=""
  before=$(picture tree)
  [ -n "$far" ] && far_before=$(picture "$far")
  zarn /A /D "old=NEW" '/F*.TXT' /Ptree
  expect_status 0
  grep -q old tree/crlf.txt tree/cr.txt tree/sub/script.txt && fail "the run did not replace"
  [ -n "$far" ] && { grep -q NEW "$far/far.txt" || fail "the file on another file system was not replaced"; }
  mkdir elsewhere
  in_dir elsewhere --runs
  expect_status 0
  expect_out_contains "$work  old=NEW"
  in_dir elsewhere --undo
  expect_status 0
  expect_out_contains "in $work (old=NEW)"
  local replaced=7
  [ -n "$far" ] && replaced=8
  expect_out_contains "$replaced files put back"
  expect_picture tree "$before" "after --undo"
  [ -n "$far" ] && expect_picture "$far" "$far_before" "after --undo, the other file system"
  in_dir elsewhere --undo
  expect_status 2
  expect_err_contains "there is no run to take back"
  cleanup_mounts
}

case_two_runs_then_two_undos() {
  mkdir tree
  printf 'one two\n' >tree/a.txt
  printf 'two three\n' >tree/b.txt
  local first
  first=$(picture tree)
  zarn /A "one=uno" '/F*.TXT' /Ptree
  expect_status 0
  local second
  second=$(picture tree)
  zarn /A "two=dos" '/F*.TXT' /Ptree
  expect_status 0
  expect_bytes tree/a.txt 'uno dos\n'
  zarn --runs
  [ "$(sed -n 1p "$work/.stdout" | grep -c 'two=dos')" -eq 1 ] || fail "the newest run is not listed first: $out"
  [ "$(sed -n 2p "$work/.stdout" | grep -c 'one=uno')" -eq 1 ] || fail "the older run is not listed second: $out"
  zarn --undo
  expect_status 0
  expect_out_contains "(two=dos): 2 files put back"
  expect_picture tree "$second" "after the first --undo"
  zarn --undo
  expect_status 0
  expect_out_contains "(one=uno): 1 file put back"
  expect_picture tree "$first" "after the second --undo"
  zarn --undo
  expect_status 2
}

# A run killed after its first exchange has no summary yet: --runs lists it all the same, as
# stopped before its end, and --undo completes it and takes it back.
case_a_run_killed_midway_is_listed_and_taken_back() {
  mkdir tree
  printf 'old a\n' >tree/a.txt
  printf 'old b\n' >tree/b.txt
  zarn_faults 'ZARN_FAULT_BEFORE_EXCHANGE=[ -e .one ] && kill -KILL $PPID; : >.one' -- \
    /A "old=new" '/F*.TXT' /Ptree
  expect_bytes tree/a.txt 'new a\n'
  expect_bytes tree/b.txt 'old b\n'
  zarn --runs
  expect_status 0
  expect_out_contains "old=new  stopped before its end (zarn --undo completes it)"
  zarn --undo
  expect_status 0
  expect_out_contains "(old=new): 1 file put back"
  expect_bytes tree/a.txt 'old a\n'
}

case_a_file_changed_after_the_run_is_left_and_named() {
  mkdir tree
  printf 'old a\n' >tree/a.txt
  printf 'old b\n' >tree/b.txt
  printf 'old c\n' >tree/c.txt
  zarn /A "old=new" '/F*.TXT' /Ptree
  expect_status 0
  printf 'edited by hand\n' >tree/b.txt
  rm tree/c.txt
  zarn --undo
  expect_status 1
  expect_out_contains "1 file put back"
  expect_bytes tree/a.txt 'old a\n'
  expect_bytes tree/b.txt 'edited by hand\n'
  expect_missing tree/c.txt
  expect_err_contains "$work/tree/b.txt: it was changed after the run"
  expect_err_contains "$work/tree/c.txt: it was removed or renamed after the run"
  expect_err_contains "stays in the journal"
  # The run stays with the originals it could not put back: a later undo tries them again.
  zarn --runs
  expect_out_contains "old=new  2 files"
  zarn --undo
  expect_status 1
  expect_out_contains "0 files put back"
  expect_err_contains "$work/tree/b.txt: it was changed after the run"
  expect_bytes tree/a.txt 'old a\n'
  # Given up, the run and its originals are gone.
  zarn --forget
  expect_status 0
  expect_out_contains "2 kept originals are gone"
  zarn --undo
  expect_status 2
  expect_err_contains "there is no run to take back"
}

# A file another program holds open for writing is not exchanged behind its back; once it is
# closed, the next undo puts it back and the run leaves the journal.
case_a_file_open_for_writing_is_left_and_tried_again() {
  printf 'old a\n' >a.txt
  printf 'old b\n' >b.txt
  zarn /A "old=new" '/F*.TXT'
  expect_status 0
  exec 7>>b.txt
  zarn --undo
  expect_status 1
  expect_err_contains "$work/b.txt: another program has it open for writing"
  expect_bytes a.txt 'old a\n'
  expect_bytes b.txt 'new b\n'
  exec 7>&-
  zarn --undo
  expect_status 0
  expect_out_contains "1 file put back"
  expect_bytes b.txt 'old b\n'
  zarn --undo
  expect_status 2
}

# The newest run held by another undo is never passed over for an older run.
case_an_undo_at_work_keeps_another_away() {
  printf 'old\n' >a.txt
  printf 'old\n' >b.txt
  zarn /A "old=new" '/FA.TXT'
  zarn /A "old=new" '/FB.TXT'
  local newest
  newest=$(ls "$XDG_STATE_HOME/zarn" | LC_ALL=C sort | tail -1)
  : >"$XDG_STATE_HOME/zarn/$newest/undoing"
  flock -x "$XDG_STATE_HOME/zarn/$newest/log" sleep 3 &
  local holder=$!
  sleep 0.3
  zarn --undo
  expect_status 2
  expect_err_contains "another undo is at work"
  expect_bytes a.txt 'new\n'
  expect_bytes b.txt 'new\n'
  wait "$holder"
  rm -f "$XDG_STATE_HOME/zarn/$newest/undoing"
  zarn --undo
  expect_status 0
  expect_bytes b.txt 'old\n'
  expect_bytes a.txt 'new\n'
}

# A damaged log, or a kept original cut short, is told and never counted as put back; the run
# stays with what it keeps.
case_a_damaged_journal_is_told() {
  local what
  for what in flipped cut; do
    rm -rf "$XDG_STATE_HOME" ./*.txt
    printf 'old a\n' >a.txt
    printf 'old b and more\n' >b.txt
    zarn /A "old=new" '/F*.TXT'
    local run
    run=$(find "$XDG_STATE_HOME/zarn" -mindepth 1 -maxdepth 1 -type d | head -1)
    case $what in
      flipped) sed -i '2s/x/y/' "$run/log" ;;
      cut) truncate -s 3 "$run"/[0-9]* ;;
    esac
    zarn --undo
    expect_status 1
    [ -d "$run" ] || fail "$what: the run left the journal"
  done
  expect_err_contains "its kept original is 3 bytes"
  expect_bytes b.txt 'new b and more\n'
  expect_bytes a.txt 'new a\n'
}

# A log cut short after two of four files' records: the kept files those records tell of are
# not named as ones no record accounts for; the two whose records are gone are.
case_a_cut_log_names_only_the_kept_files_no_record_tells_of() {
  local name
  for name in a b c d; do printf 'old %s\n' "$name" >"$name.txt"; done
  zarn /A "old=new" '/F*.TXT'
  local run
  run=$(find "$XDG_STATE_HOME/zarn" -mindepth 1 -maxdepth 1 -type d | head -1)
  head -n 3 "$run/log" >"$run/log.cut"
  mv "$run/log.cut" "$run/log"
  # The records are numbered in the order the files were kept, not the walk's.
  local unrecorded
  unrecorded=$(printf '%s\n' 1 2 3 4 | grep -vxF -f <(awk '$1 == "file" { print $2 }' "$run/log") |
    tr '\n' ' ')
  zarn --undo
  expect_status 1
  local numbers
  numbers=$(sed -n 's/^zarn: the journal holds a kept file no record accounts for: //p' "$work/.stderr" |
    sort | tr '\n' ' ')
  [ "$numbers" = "$unrecorded" ] ||
    fail "the kept files named as no record's: '$numbers', want '$unrecorded' (stderr: $err)"
}

# The newest run's first record damaged: told, with exit 1, and never passed over for the older
# run, which stays as it is. (Its folder's name dates it a minute back, past the moment a run
# only just begun is waited for.)
case_a_damaged_first_record_is_never_passed_over() {
  printf 'old a\n' >a.txt
  printf 'old b\n' >b.txt
  zarn /A "old=new" '/FA.TXT'
  zarn /A "old=new" '/FB.TXT'
  local older newer back=600
  for older in $(ls "$XDG_STATE_HOME/zarn" | LC_ALL=C sort); do
    newer=$(printf '%020d-%d' $(($(date +%s%N) - back * 1000000000)) "$back")
    mv "$XDG_STATE_HOME/zarn/$older" "$XDG_STATE_HOME/zarn/$newer"
    back=$((back - 100))
  done
  sed -i '1s/old/odd/' "$XDG_STATE_HOME/zarn/$newer/log"
  zarn --undo
  expect_status 1
  expect_err_contains "damaged"
  expect_bytes a.txt 'new a\n'
  expect_bytes b.txt 'new b\n'
  [ -d "$XDG_STATE_HOME/zarn/$newer" ] || fail "the damaged run left the journal"
  # It can be given up, and the older run is then the one taken back.
  zarn --forget
  expect_status 0
  [ ! -e "$XDG_STATE_HOME/zarn/$newer" ] || fail "--forget left the damaged run"
  zarn --undo
  expect_status 0
  expect_bytes a.txt 'old a\n'
}

# Every name and text of a run reaches the terminal escaped, in --runs and --undo alike.
case_names_from_the_journal_are_escaped() {
  local dir=$'cwd\e]0;OWNED\a\nzarn: took back nothing'
  mkdir "$dir"
  printf 'old\n' >"$dir/"$'x\e[2J.txt'
  in_dir "$dir" /A "old=new" '/F*.TXT'
  expect_status 0
  zarn --runs
  [[ "$out" != *$'\e'* ]] || fail "--runs printed an escape: $out"
  [[ "$out" == *'\x1b]0;OWNED\x07'* ]] || fail "--runs: $out"
  exec 7>>"$dir/"$'x\e[2J.txt'
  zarn --undo
  exec 7>&-
  [[ "$out$err" != *$'\e'* ]] || fail "--undo printed an escape: $out $err"
  [ "$(grep -c '^zarn: took back' "$work/.stdout")" = 1 ] || fail "--undo: a line was forged: $out"
  zarn --undo
  expect_status 0
}

case_nothing_to_undo() {
  zarn --undo
  expect_status 2
  expect_err_contains "there is no run to take back"
  [ -z "$out" ] || fail "stdout: $out"
  zarn --runs
  expect_status 0
  expect_out_contains "holds no run"
  # A run that replaces nothing keeps nothing.
  printf 'nothing\n' >a.txt
  zarn /A "old=new" '/FA.TXT'
  zarn --undo
  expect_status 2
}

# A run with the journal off keeps no original, and says so to --undo, which then takes back
# nothing: not the older run in its place. That one is taken back by its name.
case_journal_off_keeps_nothing() {
  printf 'old\n' >a.txt
  printf 'old\n' >b.txt
  zarn /A "old=new" '/FB.TXT'
  expect_status 0
  ZARN_JOURNAL=off zarn /A "old=new" '/FA.TXT'
  expect_status 0
  expect_bytes a.txt 'new\n'
  local newest
  newest=$(ls "$XDG_STATE_HOME/zarn" | LC_ALL=C sort | tail -1)
  [ -z "$(find "$XDG_STATE_HOME/zarn/$newest" -type f -name '[0-9]*')" ] || fail "an original was kept: $(find "$XDG_STATE_HOME")"
  zarn --runs
  expect_out_contains "kept nothing (ZARN_JOURNAL=off)"
  local older
  older=$(sed -n '2s/ .*//p' "$work/.stdout")
  zarn --undo
  expect_status 2
  expect_err_contains "kept no journal (ZARN_JOURNAL=off)"
  expect_bytes a.txt 'new\n'
  expect_bytes b.txt 'new\n'
  zarn --undo "$older"
  expect_status 0
  expect_bytes b.txt 'old\n'
  zarn --undo nosuchrun
  expect_status 2
  expect_err_contains "holds no run named nosuchrun"
}

case_the_journal_folder_is_private() {
  printf 'old\n' >a.txt
  zarn /A "old=new" '/FA.TXT'
  [ "$(stat -c %a "$XDG_STATE_HOME/zarn")" = 700 ] || fail "the journal folder is $(stat -c %a "$XDG_STATE_HOME/zarn")"
  # No temporary file is left where the original's former text waited.
  expect_missing 'ZARN.$$$'
}

# The changed text waits for its exchange where its original is to be kept: after the run, the
# run's folder holds each original it took, byte for byte, and nothing else of the run's.
case_the_runs_folder_holds_the_originals_and_nothing_else() {
  printf 'old a\n' >a.txt
  printf 'old b\nold\n' >b.txt
  printf 'nothing\n' >c.txt
  zarn /A "old=new" '/F*.TXT'
  expect_status 0
  local run kept
  run=$(find "$XDG_STATE_HOME/zarn" -mindepth 1 -maxdepth 1 -type d | head -1)
  [ -n "$run" ] || fail "no run's folder in the journal"
  kept=$(cd "$run" && find . -type f ! -name log ! -name summary -exec md5sum {} + | cut -c1-32 |
         LC_ALL=C sort | tr '\n' ' ')
  local want
  want=$(printf 'old a\n' | md5sum | cut -c1-32; printf 'old b\nold\n' | md5sum | cut -c1-32)
  want=$(echo "$want" | LC_ALL=C sort | tr '\n' ' ')
  [ "$kept" = "$want" ] || fail "the run's folder holds $(ls "$run"), checksums $kept, not $want"
  expect_missing 'ZARN.$$$'
}

case_the_last_ten_runs_are_kept() {
  local i
  for i in $(seq 1 12); do
    printf 'old %d\n' "$i" >"f$i.txt"
    zarn /A "old=new" "/FF$i.TXT"
    expect_status 0
  done
  zarn --runs
  [ "$(wc -l <"$work/.stdout")" -eq 10 ] || fail "--runs lists $(wc -l <"$work/.stdout") runs: $out"
  for i in $(seq 12 -1 3); do
    zarn --undo
    expect_status 0
    expect_bytes "f$i.txt" "old $i\n"
  done
  zarn --undo
  expect_status 2
  expect_bytes f2.txt 'new 2\n'
  expect_bytes f1.txt 'new 1\n'
}

# A run of many files that falls out of the journal goes after the run that drops it, by a
# process of Zarn's own: the run ends, and its output with it, the folder set aside is gone
# a moment later, and the runs kept are whole.
case_a_large_run_past_the_bounds_is_removed_after_the_run() {
  local i
  mkdir many
  for i in $(seq 1 200); do printf 'old %d\n' "$i" >"many/f$i.txt"; done
  in_dir many /A "old=new" '/F*.TXT'
  expect_status 0
  for i in $(seq 1 9); do
    printf 'old %d\n' "$i" >"g$i.txt"
    zarn /A "old=new" "/FG$i.TXT"
    expect_status 0
  done
  printf 'old last\n' >last.txt
  local said
  said=$(timeout 20 "$ZARN" /A "old=new" '/FLAST.TXT' </dev/null 2>&1 | cat)
  [ "${PIPESTATUS[0]}" -eq 0 ] || fail "the run's output was held open or the run failed: $said"
  local waited=0
  while [ -n "$(find "$XDG_STATE_HOME/zarn" -maxdepth 1 -name '*.gone')" ]; do
    [ "$waited" -lt 200 ] || { fail "the dropped run is still set aside after 20 s"; break; }
    sleep 0.1
    waited=$((waited + 1))
  done
  zarn --runs
  [ "$(wc -l <"$work/.stdout")" -eq 10 ] || fail "--runs lists $(wc -l <"$work/.stdout") runs: $out"
  zarn --undo
  expect_status 0
  expect_bytes last.txt 'old last\n'
  expect_bytes many/f1.txt 'new 1\n'
}

# The journal on a file system of 1 MB may hold a tenth of it: a run whose original would not
# fit makes the oldest runs go, and one too large for it at all is named as replaced without a
# way back, while the file is still replaced.
# A kill in the middle of writing a record leaves it torn at the log's end: the next start cuts
# it back before it appends anything, so its own records are never glued onto the torn one and
# lost with it (an undo then found the file unknown and left it replaced, saying nothing).
case_a_record_a_kill_tore_takes_no_other_with_it() {
  printf 'old a\n' >a.txt
  zarn /A "old=new" '/FA.TXT'
  expect_status 0
  local run
  run=$(find "$XDG_STATE_HOME/zarn" -mindepth 1 -maxdepth 1 -type d | head -1)
  # As a kill right after the file's exchange leaves it: its record, then part of the next.
  rm "$run/summary"
  { head -n 2 "$run/log"; printf 'kept 1'; } >"$run/log.new"
  mv "$run/log.new" "$run/log"
  zarn --undo
  expect_status 0
  expect_out_contains "1 file put back"
  expect_bytes a.txt 'old a\n'
}

# The journal's file system full in the middle of a record: the record cut short is cut back,
# so no record is lost with it. Every file is either taken back or was named as replaced
# without a way back, and the undo finds no damaged record.
case_a_record_cut_short_by_a_full_journal_takes_no_other_with_it() {
  local n
  for ((n = 0; n < 30; n++)); do printf 'old %d\n' "$n" >"f$n.txt"; done
  zarn_faults ZARN_FAULT_WRITE=log:3000:ENOSPC -- /A "old=new" '/F*.TXT'
  local run_err=$err
  grep -q "without a way back" <<<"$run_err" || fail "the full journal was never met: $run_err"
  zarn --undo
  [ "$status" -le 1 ] || fail "--undo: exit code $status ($err)"
  [[ "$err" != *damaged* ]] || fail "--undo found damaged records: $err"
  for ((n = 0; n < 30; n++)); do
    if grep -qF "f$n.txt was replaced without a way back" <<<"$run_err"; then
      expect_bytes "f$n.txt" "new $n\n"
    else
      expect_bytes "f$n.txt" "old $n\n"
    fi
  done
}

case_a_full_journal_drops_its_oldest_runs_and_names_what_it_cannot_keep() {
  mount_tmpfs "$work/state" 1024 || { echo "  (skipped: no tmpfs can be mounted here)"; return 0; }
  export XDG_STATE_HOME=$work/state
  head -c 60000 /dev/zero | tr '\0' 'x' >filler
  { printf 'old\n'; cat filler; } >one.txt
  { printf 'old\n'; cat filler; } >two.txt
  { printf 'old\n'; cat filler; cat filler; } >big.txt
  zarn /A "old=new" '/FONE.TXT'
  expect_status 0
  zarn /A "old=new" '/FTWO.TXT'
  expect_status 0
  zarn --runs
  [ "$(wc -l <"$work/.stdout")" -eq 1 ] || fail "both runs kept beyond the journal's share: $out"
  zarn /A "old=new" '/FBIG.TXT'
  expect_status 0
  expect_err_contains "big.txt was replaced without a way back"
  head -c 4 big.txt | grep -q new || fail "big.txt was not replaced"
  zarn --undo
  expect_status 1
  expect_err_contains "big.txt: its original was not kept"
  zarn --undo
  expect_status 0
  head -c 4 two.txt | grep -q old || fail "two.txt was not put back"
  zarn --undo
  expect_status 2
  head -c 4 one.txt | grep -q new || fail "one.txt's run should have gone from the journal"
  cleanup_mounts
}

# The room a run's originals take, in powers of 1024 named as such.
case_the_runs_room_is_told_in_mebibytes() {
  { head -c $((3 * 1024 * 1024)) /dev/zero | tr '\0' 'x'; printf '\nold\n'; } >BIG.TXT
  zarn /A "old=new" /FBIG.TXT
  expect_status 0
  zarn --runs
  expect_status 0
  expect_out_contains "3.0 MiB"
  [[ $out == *" MB"* ]] && fail "--runs names powers of 1024 MB: $out"
}

run_cases
