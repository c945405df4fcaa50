#!/usr/bin/env bash
# The terminal is as it was before, whichever way the program ends: its own end, Ctrl-C or
# SIGTERM or SIGHUP while it waits for a key, an interrupt while it is busy, and a crash.
source "$(dirname "$0")/lib/terminal.sh"

# ends_restored STATUS ACTION... : starts the program, ends it by the action, expects the
# exit status and the terminal restored.
ends_restored() {
  local status=$1
  shift
  term_start -- "$ZARN_TEST_BIN/kit_demo"
  term_wait_text "Zarn terminal check"
  term_keys a
  term_wait_text "Last key: 1E61"
  "$@"
  term_wait_exit "$status"
  term_expect_restored
  term_expect_clean_stderr
  term_stop
}

busy_then() {
  term_keys C-b
  term_wait_text "Busy: "
  "$@"
  term_wait_text "kit_demo: interrupted while busy"
}

ends_restored 0 term_keys F10
ends_restored 130 term_keys C-c
ends_restored 130 term_signal TERM
ends_restored 130 term_signal HUP
# Busy: the interrupt is taken at the run's next safe point.
ends_restored 3 busy_then term_keys C-c
ends_restored 3 busy_then term_signal TERM
# The display stops and starts again within the run: the screen comes back whole.
stop_and_start_again() {
  term_keys C-r
  term_wait_text "Last key: 1312"
  term_wait_flag alternate_on 1
  term_expect_row 4 "          ╔═════════════════════════ Keys ═══════════════════════════╗"
  term_expect_style 11 4 "fg=15 bg=4"
  term_keys F1
  term_wait_text "Last key: 3B00"
  term_keys F10
  term_wait_text "kit_demo: display stopped"
}
ends_restored 0 stop_and_start_again

# A program that does not stop at the first Ctrl-C ends at the second.
wedged_then_twice_ctrl_c() {
  term_keys C-w
  term_wait_text "Wedged"
  term_keys C-c
  term_wait_stable
  term_expect_row 12 "Wedged"
  term_keys C-c
}
ends_restored 130 wedged_then_twice_ctrl_c

# Crashes: the terminal is restored, then the program ends as the signal would end it (under
# the sanitizers, their report on standard error).
for crash in "term_signal SEGV" "term_signal ABRT" "term_signal BUS" "term_signal QUIT" \
  "term_keys C-k"; do
  term_start -- "$ZARN_TEST_BIN/kit_demo"
  term_wait_text "Zarn terminal check"
  $crash
  term_wait_exit
  [ "$TERM_EXIT_STATUS" -ne 0 ] || term_fail "$crash: the program ended with status 0"
  term_expect_restored
  term_stop
done
echo "PASS ($_term_name)"
