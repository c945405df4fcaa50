#!/usr/bin/env bash
# Files an exchange of names would not keep whole are changed where they stand: a file with two
# names, a file whose owner the user cannot give a new file, a file in a directory the user may
# not rename in, a file with an attribute that cannot be given to a new file. Each keeps its
# inode, every name, its owner and its attributes; the end of the run names it as changed in
# place; `zarn --undo` writes its old text back where it stands; with ZARN_JOURNAL=off it is
# passed over and named instead.
source "$(dirname "$0")/lib/run_helpers.sh"
: "${ZARN_FAULT_LIB:?ZARN_FAULT_LIB must name the fault injector}"

can_be_nobody() { as_nobody true 2>/dev/null; }

# zarn_as_nobody ARGUMENT ...: zarn run by user nobody, its journal in a state folder of its own.
zarn_as_nobody() {
  mkdir -p "$XDG_STATE_HOME" && chmod 0777 "$XDG_STATE_HOME"
  as_nobody "$ZARN" "$@" </dev/null >"$work/.stdout" 2>"$work/.stderr"
  status=$?
  out=$(cat "$work/.stdout")
  err=$(cat "$work/.stderr")
}

inode() { stat -c %i "$1"; }

expect_same() {  # expect_same WHAT GOT WANT
  [ "$2" = "$3" ] || fail "$1: $2, want $3"
}

# run_keeping_inode FILE SETTING: a run over *.TXT with the fault injector given SETTING ends
# well, and FILE is still the file it was.
run_keeping_inode() {
  local before
  before=$(inode "$1")
  zarn_faults "$2" -- /A "old=new" /F*.TXT
  expect_status 0
  expect_same "inode of $1" "$(inode "$1")" "$before"
}

expect_in_place() {  # expect_in_place PATH REASON
  expect_err_contains "changed in place, where an exchange would not have kept"
  expect_err_contains "  $1: $2"
}

case_a_file_with_two_names_shows_the_change_under_both_on_one_inode() {
  printf 'old\nkept\n' >A.TXT
  ln A.TXT B.TXT
  mkdir sub
  ln A.TXT sub/C.DAT  # a name the run never meets
  local before
  before=$(inode A.TXT)
  zarn /A "old=new" /F*.TXT
  expect_status 0
  expect_bytes A.TXT 'new\nkept\n'
  expect_bytes sub/C.DAT 'new\nkept\n'
  expect_same "inode of A.TXT" "$(inode A.TXT)" "$before"
  expect_same "inode of B.TXT" "$(inode B.TXT)" "$before"
  expect_same "links" "$(stat -c %h A.TXT)" 3
  # As a file of several names is to be changed, so nothing to tell; the other name was met
  # after the change and not searched again.
  [ -z "$err" ] || fail "standard error after a change in place of a file with names: $err"
  zarn --undo
  expect_status 0
  expect_bytes B.TXT 'old\nkept\n'
  expect_bytes sub/C.DAT 'old\nkept\n'
  expect_same "inode after --undo" "$(inode B.TXT)" "$before"
  expect_same "links after --undo" "$(stat -c %h A.TXT)" 3
}

case_through_the_named_temporary_file_too() {
  printf 'old\n' >A.TXT
  ln A.TXT B.TXT
  printf 'old\n' >C.TXT
  # Without hard links the current directory cannot name a file made without one.
  run_keeping_inode B.TXT ZARN_FAULT_LINK=EPERM
  expect_bytes B.TXT 'new\n'
  expect_bytes C.TXT 'new\n'
  expect_missing ZARN.\$\$\$
}

case_an_owner_the_user_cannot_give_is_kept() {
  can_be_nobody || { echo "skipped [$current_case]: cannot act as nobody"; return; }
  chmod 0777 .
  printf 'old root\n' >ROOT.TXT
  chmod 0666 ROOT.TXT
  # Another user's file that nobody's group may write.
  printf 'old other\n' >OTHER.TXT
  chown 4321:65534 OTHER.TXT
  chmod 0664 OTHER.TXT
  local root_inode other_inode
  root_inode=$(inode ROOT.TXT)
  other_inode=$(inode OTHER.TXT)
  zarn_as_nobody /A "old=new" /F*.TXT
  expect_status 0
  expect_bytes ROOT.TXT 'new root\n'
  expect_bytes OTHER.TXT 'new other\n'
  expect_same "ROOT.TXT" "$(stat -c '%i %u:%g %a' ROOT.TXT)" "$root_inode 0:0 666"
  expect_same "OTHER.TXT" "$(stat -c '%i %u:%g %a' OTHER.TXT)" "$other_inode 4321:65534 664"
  expect_in_place ./ROOT.TXT "this user cannot give a new file its owner"
  expect_in_place ./OTHER.TXT "this user cannot give a new file its owner"
  zarn_as_nobody --undo
  expect_status 0
  expect_bytes ROOT.TXT 'old root\n'
  expect_bytes OTHER.TXT 'old other\n'
  expect_same "OTHER.TXT after --undo" "$(stat -c '%i %u:%g' OTHER.TXT)" "$other_inode 4321:65534"
}

case_a_file_in_a_directory_the_user_may_not_rename_in() {
  can_be_nobody || { echo "skipped [$current_case]: cannot act as nobody"; return; }
  chmod 0777 .
  mkdir locked
  printf 'old\n' >locked/L.TXT
  chmod 0666 locked/L.TXT
  chown 65534:65534 locked/L.TXT
  chmod 0755 locked
  # Also reached through a link in the current directory.
  printf 'old too\n' >locked/M.TXT
  chmod 0666 locked/M.TXT
  ln -s locked/M.TXT link.txt
  local l_inode
  l_inode=$(inode locked/L.TXT)
  zarn_as_nobody /A "old=new" '/F*.TXT' '/P.;locked'
  expect_status 0
  expect_bytes locked/L.TXT 'new\n'
  expect_bytes locked/M.TXT 'new too\n'
  [ -L link.txt ] || fail "link.txt is no longer a link"
  expect_same "L.TXT" "$(stat -c '%i %U' locked/L.TXT)" "$l_inode nobody"
  expect_in_place locked/L.TXT "its directory does not let this user rename files in it"
  expect_in_place ./link.txt "its directory does not let this user rename files in it"
}

case_an_attribute_that_cannot_be_given_to_a_new_file() {
  command -v setfattr >/dev/null || { echo "skipped [$current_case]: setfattr missing"; return; }
  printf 'old\n' >A.TXT
  setfattr -n user.note -v "kept" A.TXT 2>/dev/null ||
    { echo "skipped [$current_case]: no extended attributes here"; return; }
  printf 'old\n' >PLAIN.TXT
  local plain_before
  plain_before=$(inode PLAIN.TXT)
  run_keeping_inode A.TXT ZARN_FAULT_SETXATTR=EPERM
  expect_bytes A.TXT 'new\n'
  expect_bytes PLAIN.TXT 'new\n'
  [ "$(inode PLAIN.TXT)" != "$plain_before" ] || fail "a file without attributes was changed in place"
  expect_same "attribute" "$(getfattr --only-values -n user.note A.TXT 2>/dev/null)" kept
  expect_in_place ./A.TXT "its extended attributes cannot all be given to a new file"
  grep -qF PLAIN.TXT "$work/.stderr" && fail "PLAIN.TXT named: $err"
}

case_without_the_journal_such_files_are_passed_over_and_named() {
  printf 'old\n' >A.TXT
  ln A.TXT B.TXT
  printf 'old\n' >C.TXT
  ZARN_JOURNAL=off zarn /A "old=new" /F*.TXT
  expect_status 1
  expect_bytes A.TXT 'old\n'
  expect_bytes C.TXT 'new\n'
  expect_err_contains "./A.TXT: it has more than one name: changing it in place needs the journal, and the journal is off (ZARN_JOURNAL=off), so it was left as it is"
  grep -qF "changed in place" "$work/.stderr" && fail "told as changed in place: $err"
}

case_undo_leaves_a_file_changed_after_the_run() {
  printf 'old\n' >A.TXT
  ln A.TXT B.TXT
  zarn /A "old=new" /FA.TXT
  expect_status 0
  printf 'edited\n' >B.TXT
  zarn --undo
  expect_status 1
  expect_bytes A.TXT 'edited\n'
  expect_err_contains "A.TXT: it was changed after the run"
}

case_a_file_another_program_writes_to_is_left() {
  printf 'old\n' >A.TXT
  ln A.TXT B.TXT
  exec 7>>B.TXT
  zarn /A "old=new" /FA.TXT
  exec 7>&-
  expect_status 1
  expect_bytes A.TXT 'old\n'
  expect_err_contains "A.TXT: another program has it open for writing"
}

run_cases
