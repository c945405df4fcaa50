#!/usr/bin/env bash
# What a Unix user meets that Zarn may not or need not change: a binary file is left and named,
# a change that puts the same bytes back rewrites nothing, and every file that holds the search
# text but cannot be changed or read, and every directory that cannot be searched, is named on
# standard error with its reason. What is left by design (a read-only or binary file, a
# read-only directory) is a notice and the run ends with 0; what could not be read is a failure
# (exit code 1).
source "$(dirname "$0")/lib/run_helpers.sh"

can_be_nobody() { as_nobody true 2>/dev/null && as_nobody test -x "$ZARN"; }

# zarn_as_nobody ARGUMENT ...: zarn run by the user nobody; sets status, out and err.
zarn_as_nobody() {
  as_nobody "$ZARN" "$@" </dev/null >"$work/.stdout" 2>"$work/.stderr"
  status=$?
  out=$(cat "$work/.stdout")
  err=$(cat "$work/.stderr")
}

identity_of() { stat -c '%i %Y.%y' "$1"; }

case_a_binary_file_with_the_word_is_left_and_named() {
  cp /bin/ls B.TXT
  printf 'ELF here\n' >T.TXT
  # A NUL past the occurrence, far from the start, is found by the copy itself.
  { printf 'ELF\n'; head -c 100000 /dev/zero | tr '\0' 'x'; printf '\0\n'; } >LATE.TXT
  local before late_before
  before=$(cksum <B.TXT)
  late_before=$(cksum <LATE.TXT)
  zarn /A "ELF=elf-x" /F*.TXT /R
  expect_status 0
  expect_err_contains "zarn: 2 files left as designed:"
  expect_err_contains "B.TXT: a binary file (it holds a NUL byte), so it was left as it is"
  expect_err_contains "LATE.TXT: a binary file"
  [ "$(cksum <B.TXT)" = "$before" ] || fail "the binary file was changed"
  [ "$(cksum <LATE.TXT)" = "$late_before" ] || fail "the file with a late NUL was changed"
  expect_bytes T.TXT 'elf-x here\n'
  grep -q 'B.TXT\|LATE.TXT' ZARN.RPT && fail "the report names a binary file: $(cat ZARN.RPT)"
  expect_missing ZARN.\$\$\$
}

case_a_binary_file_without_the_word_is_no_problem() {
  printf 'abc\0def\n' >B.TXT
  zarn /A "old=new" /F*.TXT
  expect_status 0
  [ -z "$err" ] || fail "stderr: $err"
}

case_a_nul_after_the_end_of_text_is_no_binary_file() {
  printf 'old\r\n\032\0\0tail' >T.TXT
  zarn /A "old=new" /F*.TXT
  expect_status 0
  expect_bytes T.TXT 'new\r\n\032\0\0tail'
}

case_a_change_to_the_same_bytes_rewrites_nothing() {
  printf 'hello world\r\nworld\n' >notes.txt
  local before
  before=$(identity_of notes.txt)
  sleep 0.01
  zarn /A "world=world" /Fnotes.txt /R
  expect_status 0
  [ "$(identity_of notes.txt)" = "$before" ] || fail "notes.txt was rewritten"
  # The accepted changes are still reported.
  grep -q 'notes.txt' ZARN.RPT || fail "the report lacks the accepted changes"
  # Without exact case, the same letters of the file put back as they were.
  zarn /A "WORLD=world" /Fnotes.txt
  expect_status 0
  [ "$(identity_of notes.txt)" = "$before" ] || fail "notes.txt was rewritten for its own case"
}

case_read_only_files_are_named_when_they_hold_the_word() {
  printf 'old\n' >A.TXT
  printf 'old\n' >R.TXT
  printf 'nothing\n' >Q.TXT
  chmod 0444 R.TXT Q.TXT
  # Root too: a file without any write bit is read-only as DOS saw it.
  zarn /A "old=new" /F*.TXT
  expect_status 0
  expect_err_contains "R.TXT: it is read-only for this user, so it was left as it is"
  grep -q 'Q.TXT' "$work/.stderr" && fail "a read-only file without the word is named: $err"
  [ "$(grep -c 'R.TXT' "$work/.stderr")" -eq 1 ] || fail "R.TXT not named once: $err"
  expect_bytes A.TXT 'new\n'
  expect_bytes R.TXT 'old\n'
}

# A directory nobody may read is one the run could not read, for root too: a failure, not a
# read-only directory left by design.
case_a_directory_of_mode_000_could_not_be_read() {
  mkdir SHUT RO
  printf 'old\n' >SHUT/S.TXT
  printf 'old\n' >RO/R.TXT
  printf 'old\n' >A.TXT
  chmod 000 SHUT
  chmod 555 RO
  zarn /A "old=new" /F*.TXT /D
  expect_status 1
  expect_err_contains "the directory ./SHUT/ could not be read: Permission denied"
  grep -q 'SHUT/ is read-only' "$work/.stderr" && fail "SHUT/ told as read-only: $err"
  expect_err_contains "the directory ./RO/ is read-only for this user, so it was not searched"
  expect_bytes A.TXT 'new\n'
  chmod 755 SHUT RO
  expect_bytes SHUT/S.TXT 'old\n'
  # Only the read-only directory, a notice: the run did what it was designed to do.
  rm -rf SHUT
  chmod 555 RO
  zarn /A "old=new" /F*.TXT /D
  expect_status 0
  expect_err_contains "the directory ./RO/ is read-only for this user, so it was not searched"
  chmod 755 RO
  if can_be_nobody; then
    chmod 755 "$work"
    mkdir run run/SHUT
    printf 'old\n' >run/SHUT/S.TXT
    chown -R 65534:65534 run
    chmod 000 run/SHUT
    cd run || return
    zarn_as_nobody /A "old=new" /F*.TXT /D
    cd "$work" || return
    expect_status 1
    expect_err_contains "the directory ./SHUT/ could not be read: Permission denied"
    chmod 755 run/SHUT
  fi
}

case_files_and_directories_another_user_may_not_touch() {
  if ! can_be_nobody; then
    echo "skipped [$current_case]: cannot run zarn as the user nobody"
    return
  fi
  chmod 755 "$work"
  mkdir run run/SHUT run/NOSEARCH run/ROOTS
  printf 'old\n' >run/MINE.TXT
  printf 'old\n' >run/ROOTS.TXT    # root's, readable but not writable by nobody
  printf 'old\n' >run/SECRET.TXT   # nobody may not read it
  printf 'old\n' >run/SHUT/S.TXT
  printf 'old\n' >run/NOSEARCH/N.TXT
  printf 'old\n' >run/ROOTS/R.TXT
  chown 65534:65534 run run/MINE.TXT run/SECRET.TXT run/SHUT run/NOSEARCH
  chmod 0000 run/SECRET.TXT
  chmod 0300 run/SHUT      # may be searched and written, not listed
  chmod 0644 run/NOSEARCH  # may be listed, not searched
  cd run || return
  zarn_as_nobody /A "old=new" /F*.TXT /D
  cd "$work" || return
  expect_status 1
  expect_bytes run/MINE.TXT 'new\n'
  expect_err_contains "ROOTS.TXT: it is read-only for this user"
  expect_err_contains "SECRET.TXT: could not be read: Permission denied"
  expect_err_contains "the directory ./SHUT/ could not be searched: Permission denied"
  expect_err_contains "the directory ./NOSEARCH/ could not be searched: Permission denied"
  expect_err_contains "the directory ./ROOTS/ is read-only for this user, so it was not searched"
  expect_bytes run/ROOTS/R.TXT 'old\n'
  chmod 0755 run/SHUT run/NOSEARCH
}

run_cases
