#!/usr/bin/env bash
# Ordinary memory that runs out mid-run (a line's string growing past what is left) ends the
# run through its error path, not through std::terminate: exit code 1, "Out of memory", a word
# on standard error, the terminal restored, no temporary file left, the file being read
# untouched and the changes made before it kept; and an automatic run that holds no line whole
# meets no such end on a long line. The fail_new preload makes every operator new
# of ZARN_FAULT_NEW bytes or more fail.
source "$(dirname "$0")/../e2e/lib/terminal.sh"

: "${ZARN_FAIL_NEW_LIB:?ZARN_FAIL_NEW_LIB must name the fail_new preload}"
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
work=$(term_dir)
failing=$((8 << 20))

make_files() {
  rm -rf "${work:?}"/*
  printf 'old\n' >"$work/A.TXT"
  { printf 'old '; head -c $((16 << 20)) /dev/zero | tr '\0' x; printf '\n'; } >"$work/BIG.TXT"
  big_sum=$(cksum <"$work/BIG.TXT")
}
expect_after() {  # expect_after A.TXT-CONTENT [FOLDER-LISTING]
  term_expect_eq "$(cat "$work/A.TXT")" "$1" "A.TXT after the run"
  term_expect_eq "$(cksum <"$work/BIG.TXT")" "$big_sum" "BIG.TXT after the run"
  term_expect_eq "$(cd "$work" && ls -A | tr '\n' ' ')" "${2:-A.TXT BIG.TXT }" \
    "the folder after the run"
}

# Without a terminal. An automatic run streams its text through without holding a line; with
# the report on it holds each changed line whole, for the report's entries. The report keeps
# the change made before.
make_files
status=0
(cd "$work" && env LD_PRELOAD="$ZARN_FAIL_NEW_LIB" ZARN_FAULT_NEW=$failing \
  "$ZARN" /A /R "old=new" '/F*.TXT' </dev/null >"$work/../stdout" 2>"$work/../stderr") || status=$?
term_expect_eq "$status" 1 "exit code of an automatic run that ran out of memory"
term_expect_eq "$(cat "$work/../stdout")" "Out of memory" "standard output"
grep -q '^zarn: out of memory' "$work/../stderr" || term_fail "no word on standard error: $(cat "$work/../stderr")"
grep -qE 'terminate|Sanitizer|runtime error' "$work/../stderr" && term_fail "not the run's own end: $(cat "$work/../stderr")"
expect_after new "A.TXT BIG.TXT ZARN.RPT "

# Without the report, the same run holds no line whole: a line of 16 MB takes no block of 8 MB.
make_files
status=0
(cd "$work" && env LD_PRELOAD="$ZARN_FAIL_NEW_LIB" ZARN_FAULT_NEW=$failing \
  "$ZARN" /A "old=new" '/F*.TXT' </dev/null >/dev/null 2>"$work/../stderr") || status=$?
term_expect_eq "$status" 0 "exit code of an automatic run over a long line"
term_expect_eq "$(head -c 8 "$work/BIG.TXT")" "new xxxx" "the long line after the run"
term_expect_eq "$(wc -c <"$work/BIG.TXT")" $(((16 << 20) + 5)) "the long line's length"

# In a terminal, at the questions: the first file's change is made, the second runs out.
make_files
term_start --env LD_PRELOAD="$ZARN_FAIL_NEW_LIB" --env ZARN_FAULT_NEW=$failing \
  -- "$ZARN" "old=new" '/F*.TXT'
term_wait_text "Search for:"
term_keys Tab Tab Tab Tab Tab Enter
term_wait_text "Change this occurence?"
term_keys y
term_wait_text "Overwrite original file?"
term_keys y
term_wait_exit 1
term_expect_restored
term_wait_text "Out of memory"
[[ $(term_stderr) == *"zarn: out of memory"* ]] || term_fail "no word on standard error"
expect_after new
term_pass
