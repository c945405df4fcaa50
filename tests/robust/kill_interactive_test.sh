#!/usr/bin/env bash
# An interactive run in a real terminal, ended by a signal while it waits at a prompt (the
# question about an occurrence or about a changed file, the new-name dialog, the final wait):
# Ctrl-C typed, SIGTERM, SIGHUP and SIGKILL sent, each after a random number of answers. Every
# file then holds its original or its replaced bytes; an interrupted run has restored the
# terminal, removed its temporary file and kept its report; and an automatic run in the same
# directory finishes the job.
source "$(dirname "$0")/../e2e/lib/terminal.sh"
set +e
source "$(dirname "$0")/lib/robust.sh"
trap 'robust_cleanup; _term_cleanup' EXIT

per_signal=$(scaled 2 20)
make_pristine 14 0 0

# Until the screen shows one of the prompts (or the final wait); prints which.
wait_for_prompt() {
  local screen deadline=$((SECONDS + TERM_TIMEOUT))
  while :; do
    screen=$(term_screen)
    case $screen in
      *"Change this occurence?"*) echo occurrence; return ;;
      *"Overwrite original file?"*) echo disposition; return ;;
      *"Press any key to exit"*) echo end; return ;;
    esac
    [ $SECONDS -lt $deadline ] || term_fail "no prompt came"
    sleep 0.02
  done
}

declare -A sessions at_occurrence at_disposition at_new_name at_end
interrupt_session() {
  local signal=$1 answers prompt what
  fresh_work --keep-journal
  term_start --cwd "$work" -- "$ZARN" "$TREE_PAIR" /C /D /R '/F*.*'
  term_wait_text "Search for:"
  term_keys Tab Tab Tab Tab Tab Enter
  answers=$((RANDOM % 8))
  prompt=$(wait_for_prompt)
  while [ "$answers" -gt 0 ] && [ "$prompt" != end ]; do
    term_keys y
    term_wait_stable
    prompt=$(wait_for_prompt)
    answers=$((answers - 1))
  done
  # Now and then the new-name dialog is the prompt.
  if [ "$prompt" = disposition ] && [ $((RANDOM % 3)) -eq 0 ]; then
    term_keys r
    term_wait_text "New Name:"
    prompt=new-name
  fi
  what="SIG$signal at the $prompt prompt"
  sessions[$signal]=$((${sessions[$signal]:-0} + 1))
  case $prompt in
    occurrence) at_occurrence[$signal]=$((${at_occurrence[$signal]:-0} + 1)) ;;
    disposition) at_disposition[$signal]=$((${at_disposition[$signal]:-0} + 1)) ;;
    new-name) at_new_name[$signal]=$((${at_new_name[$signal]:-0} + 1)) ;;
    end) at_end[$signal]=$((${at_end[$signal]:-0} + 1)) ;;
  esac
  case $signal in
    INT) term_keys C-c ;;
    *) term_signal "$signal" ;;
  esac
  if [ "$signal" = KILL ]; then
    # Nothing restores the terminal after SIGKILL, so the pane's closing line may wrap
    # anywhere: only the exit status is waited for.
    local waited=0
    until [ -e "$_term_dir/status" ] || [ $waited -ge 500 ]; do
      sleep 0.02
      waited=$((waited + 1))
    done
    [ "$(cat "$_term_dir/status" 2>/dev/null)" = 137 ] ||
      robust_fail "$what: exit status $(cat "$_term_dir/status" 2>/dev/null), not 137"
  else
    term_wait_exit 130
    term_expect_restored
    term_expect_clean_stderr
    expect_missing "$work/$TEMP_NAME" "$what: "
    expect_missing "$work/$SCRATCH_NAME" "$what: "
  fi
  check_tree "$work" "$what"
  if [ "$tree_replaced" -gt 0 ] && ! grep -q NEW "$work/$REPORT_NAME" 2>/dev/null &&
    [ "$signal" != KILL ]; then
    robust_fail "$what: files were replaced but the report was not kept"
  fi
  term_stop
  run_zarn "$work" "${TREE_ARGS[@]}"
  expect_status 0 "the automatic run after $what"
  expect_tree_replaced "$work" "the automatic run after $what"
  expect_missing "$work/$TEMP_NAME" "the automatic run after $what: "
}

for signal in INT TERM HUP KILL; do
  for ((n = 0; n < per_signal; n++)); do interrupt_session "$signal"; done
done

printf '%-8s %9s %18s %18s %16s %12s\n' signal sessions "at an occurrence" "at a changed file" \
  "at a new name" "at the end"
for signal in INT TERM HUP KILL; do
  printf '%-8s %9d %18d %18d %16d %12d\n' "SIG$signal" "${sessions[$signal]:-0}" \
    "${at_occurrence[$signal]:-0}" "${at_disposition[$signal]:-0}" \
    "${at_new_name[$signal]:-0}" "${at_end[$signal]:-0}"
done
[ "$robust_failures" -eq 0 ] && term_expect_clean_stderr
robust_finish
