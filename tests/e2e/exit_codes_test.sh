#!/usr/bin/env bash
# The exit code a script can trust, without a terminal: 0 when the run did what it was designed
# to do (what the design leaves alone is told as a notice), 1 when something it should have
# done failed (named on standard error), 2 when it could not start, 130 after an interrupt; and
# nothing on standard output, where no screen was shown.
source "$(dirname "$0")/lib/run_helpers.sh"
: "${ZARN_FAULT_LIB:?ZARN_FAULT_LIB must name the fault injector}"

expect_no_output() {
  [ -z "$out" ] || fail "standard output without a terminal: $out"
}

case_every_file_changed() {
  printf 'old\n' >A.TXT
  printf 'old old\n' >B.TXT
  printf 'other\n' >C.TXT
  zarn /A "old=new" /F*.TXT /R
  expect_status 0
  [ -z "$err" ] || fail "standard error after a clean run: $err"
  expect_no_output
  expect_bytes B.TXT 'new new\n'
}

# Left alone by design, each named on standard error: the run still did all it was asked.
case_what_the_design_leaves_alone_is_no_failure() {
  printf 'count\n' >A.TXT
  printf 'count\n' >RO.TXT
  chmod 444 RO.TXT
  mkdir SHUT
  printf 'count\n' >SHUT/S.TXT
  chmod 555 SHUT
  printf 'count\0\x01\x02' >cache.pyc
  zarn /A "count=total" '/F*.TXT;*.PYC' /D
  expect_status 0
  expect_no_output
  expect_bytes A.TXT 'total\n'
  expect_err_contains "RO.TXT: it is read-only for this user"
  expect_err_contains "the directory ./SHUT/ is read-only for this user"
  expect_err_contains "cache.pyc: a binary file"
  chmod 755 SHUT
}

case_no_file_holds_the_text() {
  printf 'other\n' >A.TXT
  zarn /A "old=new" /F*.TXT
  expect_status 0
  expect_no_output
}

case_a_file_the_user_may_write_in_a_directory_they_may_not_rename_in() {
  if ! as_nobody true 2>/dev/null || ! as_nobody test -x "$ZARN"; then
    echo "skipped [$current_case]: cannot run zarn as the user nobody"
    return
  fi
  # The user's own directories, and one of root's that holds a file of theirs: changed where it
  # stands under the journal, and passed over without one.
  mkdir run run/MINE run/THEIRS
  chmod 755 "$work"
  local journal
  for journal in on off; do
    printf 'old\n' >run/MINE/M.TXT
    printf 'old\n' >run/THEIRS/T.TXT
    chown -R 65534:65534 run
    chown 0:0 run/THEIRS
    chmod 755 run/THEIRS
    (cd run && as_nobody env "ZARN_JOURNAL=$journal" "$ZARN" /A "old=new" /F*.TXT "/PMINE;THEIRS" \
      </dev/null >"$work/.stdout" 2>"$work/.stderr")
    status=$?
    out=$(cat "$work/.stdout")
    err=$(cat "$work/.stderr")
    expect_no_output
    expect_bytes run/MINE/M.TXT 'new\n'
    if [ $journal = on ]; then
      expect_status 0
      expect_bytes run/THEIRS/T.TXT 'new\n'
    else
      expect_status 1
      expect_err_contains "THEIRS/T.TXT: its directory does not let this user rename files in it"
      expect_bytes run/THEIRS/T.TXT 'old\n'
    fi
  done
}

case_a_changed_text_that_cannot_reach_the_disk() {
  printf 'old\n' >A.TXT
  zarn_faults ZARN_FAULT_FSYNC=EIO -- /A "old=new" /FA.TXT
  expect_status 1
  expect_err_contains "A.TXT"
  expect_no_output
  expect_bytes A.TXT 'old\n'
}

# Every file changed, but the report the run was asked for is not whole.
case_a_report_that_cannot_be_written() {
  printf 'old\n' >A.TXT
  zarn_faults "ZARN_FAULT_WRITE=ZARN.RPT:0:ENOSPC" -- /A "old=new" /FA.TXT /R
  expect_status 1
  expect_err_contains "ZARN.RPT could not be written"
  expect_bytes A.TXT 'new\n'
}

# SIGTERM from the injector's command, just before the first file takes its original's place.
case_an_interrupt_in_an_automatic_run() {
  for f in A B C; do printf 'old\n' >$f.TXT; done
  zarn_faults 'ZARN_FAULT_BEFORE_EXCHANGE=kill -TERM $PPID' -- /A "old=new" /F*.TXT
  expect_status 130
  expect_no_output
  expect_bytes C.TXT 'old\n'
  expect_missing ZARN.\$\$\$
}

run_cases
