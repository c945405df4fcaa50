#!/usr/bin/env bash
# `zarn --diff`: the patch of what the automatic run would change. Applied with `patch -p1` to a
# copy of the tree it gives byte for byte what the run gives; the tree itself keeps every inode
# and time, and nothing of the run's own is left anywhere.
source "$(dirname "$0")/lib/run_helpers.sh"

# preview ARGUMENT ...: sets status, out (its NUL bytes dropped) and err; the patch itself is
# in $work/.stdout.
preview() {
  "$ZARN" --diff "$@" </dev/null >"$work/.stdout" 2>"$work/.stderr"
  status=$?
  out=$(tr -d '\0' <"$work/.stdout")
  err=$(cat "$work/.stderr")
}

# Every entry's identity, mode, size, modification and change time, and the text of each file.
picture() {
  (cd "$1" && find . -printf '%p %i %m %s %T@ %C@\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# A tree of what the automatic run meets: every kind of line end, a last line without one, text
# after a Ctrl-Z (a NUL in it too), long lines, UTF-8, words, case, a name with a blank.
make_tree() {
  mkdir -p tree/sub/deeper "tree/with blank"
  cd tree || return
  printf 'one old\r\ntwo\r\nold\r\nfour\r\n' >crlf.txt
  printf 'x\rold\ry\rOld\r' >lone_cr.txt
  printf 'lf old\nmixed\r\nold cr\rend old' >mixed.txt
  printf 'first\nsecond\nold' >no_last_end.txt
  printf 'old\n\032tail old\000\nafter old\n' >ctrl_z.txt
  printf 'keep old\nold\032' >ctrl_z_last.txt
  {
    for i in $(seq 1 40); do
      if [ $((i % 9)) -eq 0 ]; then echo "line $i old"; else echo "line $i"; fi
    done
  } >hunks.txt
  {
    head -c 300000 /dev/zero | tr '\0' 'a'
    printf ' old '
    head -c 300000 /dev/zero | tr '\0' 'b'
    printf '\nshort old\n'
  } >long_line.txt
  printf 'Über über ÜBER old\nмосква МОСКВА\n' >utf8.txt
  printf 'cat cats concat (cat) cat_x cat9 OLD Old old\n' >sub/words.txt
  printf 'Cat CAT cat\nold\n' >sub/deeper/case.txt
  printf 'old\n' >"with blank/a file.txt"
  printf 'nothing here\n' >sub/nothing.txt
  printf 'old' >only_old.txt
  # Met before what it leads to: the patch names the file the run changes through it.
  ln -s crlf.txt a_link.txt
  printf 'old\000binary\n' >sub/binary.bin
  cd .. || return
}

# preview_matches_run OPTION ...: the preview, applied to a copy, equals the run on another.
preview_matches_run() {
  local before
  before=$(picture tree)
  cd tree || return
  preview "$@"
  cd .. || return
  [ "$(picture tree)" = "$before" ] || fail "$* changed the tree: $(diff <(echo "$before") <(picture tree))"
  [ -z "$(ls -A "$XDG_STATE_HOME" 2>/dev/null)" ] || fail "$* left something in the state folder"
  [ -n "$out" ] || fail "$* printed no patch"
  local patch_file="$work/patch"
  cp "$work/.stdout" "$patch_file"
  rm -rf patched ran
  cp -a tree patched
  cp -a tree ran
  (cd patched && patch -p1 -s --no-backup-if-mismatch <"$patch_file") >"$work/.patch_out" 2>&1 ||
    fail "$*: patch -p1 failed: $(cat "$work/.patch_out")"
  local preview_status=$status preview_err=$err
  (cd ran && "$ZARN" /A "$@" </dev/null >/dev/null 2>"$work/.run_err")
  local run_status=$?
  rm -f ran/ZARN.RPT
  [ "$preview_status" -eq "$run_status" ] ||
    fail "$*: the preview ended $preview_status, the run $run_status"
  [ "$preview_err" = "$(cat "$work/.run_err")" ] ||
    fail "$*: stderr differs: preview '$preview_err', run '$(cat "$work/.run_err")'"
  diff -r patched ran >"$work/.differences" || fail "$*: patched copy and run differ: $(head -c 2000 "$work/.differences")"
  rm -rf "$XDG_STATE_HOME"
}

case_the_patch_gives_what_the_run_gives() {
  make_tree
  preview_matches_run /D "old=new"
  preview_matches_run /D /W "cat=dog"
  preview_matches_run /D /C "Old=New"
  preview_matches_run /D "über=uber"
  preview_matches_run /D "москва=Moscow"
  preview_matches_run /D "old="
  preview_matches_run /D /W /C '/F*.TXT' "cat=a longer replacement"
  preview_matches_run /D "old=two
lines"
  preview_matches_run /D /R '/Psub;.' "old=new"
}

case_names_of_every_kind_reach_patch_whole() {
  mkdir tree
  local name
  for name in 'a blank' $'a\ttab' $'a\nnewline' 'a "quote"' 'a\backslash' $'an \033 escape' \
    'café' '-dash' '"leading quote'; do
    printf 'old\n' >"tree/$name"
  done
  preview_matches_run "old=new"
}

case_the_patch_is_what_diff_makes() {
  make_tree
  cp -a tree ran
  (cd ran && "$ZARN" /A /D "old=new" </dev/null >/dev/null 2>&1)
  cd tree || return
  preview /D "old=new"
  cd .. || return
  local file
  for file in crlf.txt lone_cr.txt mixed.txt no_last_end.txt ctrl_z.txt hunks.txt long_line.txt; do
    # The hunks of GNU diff, after its header lines.
    diff -au "tree/$file" "ran/$file" | tail -n +3 >"$work/want"
    awk -v f="$file" '/^--- a\// { on = ($0 == "--- a/" f); next } /^\+\+\+ / { next } on' \
      "$work/.stdout" >"$work/got"
    cmp -s "$work/want" "$work/got" || fail "$file: not as diff -u: $(diff "$work/want" "$work/got" | head -c 600)"
  done
  grep -qxF -- '--- "a/with blank/a file.txt"' "$work/.stdout" || fail "a name with a blank is not quoted"
}

case_binary_and_read_only_files_and_directories_and_links_told_as_the_run_tells_them() {
  printf 'old\000\n' >BIN.TXT
  printf 'old\n' >RO.TXT
  chmod 444 RO.TXT
  printf 'old\n' >OK.TXT
  mkdir SUB LOCKED
  printf 'old\n' >SUB/IN.TXT
  printf 'old\n' >LOCKED/IN.TXT
  chmod 555 LOCKED
  ln -s SUB LINKED
  preview /D "old=new"
  local preview_status=$status preview_err=$err
  expect_err_contains "BIN.TXT"
  expect_err_contains "RO.TXT"
  expect_err_contains "LOCKED"
  [ "$(grep -c '^--- ' "$work/.stdout")" -eq 2 ] || fail "more than OK.TXT and SUB/IN.TXT shown: $out"
  zarn /A /D "old=new"
  [ "$status" -eq "$preview_status" ] || fail "preview ended $preview_status, the run $status"
  [ "$err" = "$preview_err" ] || fail "stderr differs: preview '$preview_err', run '$err'"
}

case_nothing_to_change_prints_nothing() {
  printf 'other\n' >A.TXT
  printf 'old\n' >B.TXT
  preview "absent=new"
  expect_status 0
  [ -z "$out$err" ] || fail "output where nothing changes: $out $err"
  preview "old=old"
  expect_status 0
  [ -z "$out$err" ] || fail "output for a change that puts the same bytes back: $out $err"
}

case_a_patch_that_cannot_be_written_is_a_failure() {
  printf 'old\n' >A.TXT
  "$ZARN" --diff "old=new" </dev/null >/dev/full 2>"$work/.stderr"
  status=$?
  err=$(cat "$work/.stderr")
  expect_status 1
  expect_err_contains "the patch could not be written to standard output: No space left on device"
}

case_a_file_met_twice_is_shown_once() {
  printf 'old\n' >A.TXT
  ln A.TXT B.TXT
  preview '/F*.TXT;A.*' "old=new"
  expect_status 0
  [ "$(grep -c '^--- ' "$work/.stdout")" -eq 1 ] || fail "one file shown more than once: $out"
}

case_an_incomplete_command_line_is_a_usage_error() {
  printf 'old\n' >A.TXT
  local arguments
  for arguments in "" "/D" "/D /W" "/F"; do
    # shellcheck disable=SC2086
    preview $arguments
    expect_status 2
    [ -z "$out" ] || fail "--diff $arguments: standard output: $out"
    expect_err_contains "Syntax:"
  done
  expect_bytes A.TXT 'old\n'
}

case_a_preview_while_another_run_holds_the_directory() {
  printf 'old\n' >A.TXT
  flock -n . sleep 30 &
  local holder=$!
  sleep 0.2
  preview "old=new"
  expect_status 0
  [ -n "$out" ] || fail "no patch while another run holds the directory"
  zarn /A "old=new"
  expect_status 2
  kill "$holder"
  wait "$holder" 2>/dev/null
  expect_bytes A.TXT 'old\n'
}

case_colour_only_on_a_terminal_and_never_a_control_character() {
  printf 'old \033[2J\n' >A.TXT
  script -qec "$ZARN --diff old=new" /dev/null </dev/null >"$work/tty" 2>&1
  grep -qF $'\033[31m-old ^[[2J\033[m' "$work/tty" || fail "no red line, or the ESC sent: $(od -c "$work/tty" | head)"
  grep -qF $'\033[36m@@ -1 +1 @@\033[m' "$work/tty" || fail "no cyan hunk header"
  NO_COLOR=1 script -qec "$ZARN --diff old=new" /dev/null </dev/null >"$work/tty" 2>&1
  grep -qF -e '-old ^[[2J' "$work/tty" || fail "NO_COLOR: the line is not shown plain"
  ! grep -qF $'\033[3' "$work/tty" || fail "NO_COLOR: colour all the same"
  preview "old=new"
  grep -qF -e $'-old \033[2J' "$work/.stdout" || fail "not a terminal: the bytes are not as in the file"
  ! grep -qF $'\033[3' "$work/.stdout" || fail "not a terminal: colour all the same"
}

case_paths_outside_the_current_directory_are_relative_to_it() {
  mkdir -p here there/sub
  printf 'old\n' >there/sub/A.TXT
  cd here || return
  preview /D "/P$work/there" "old=new"
  expect_status 0
  grep -qxF -- '--- a/../there/sub/A.TXT' "$work/.stdout" || fail "path not relative: $out"
}

run_cases
