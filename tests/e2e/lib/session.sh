# Helpers for whole sessions of zarn in a real terminal, one folder of files for all of them:
# sourced after terminal.sh by a test that runs zarn again and again in $work.
work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-session.XXXXXX")
trap 'rm -rf "$work"; _term_cleanup' EXIT

# The next session, in the emptied folder.
new_session() {
  term_stop
  rm -rf "${work:?}"/*
}
start() { term_start --cwd "$work" -- "$ZARN" "$@"; }
# To the " Okay " button from "Search for:" (four fields, then Tab leaves the check boxes)
# and press it.
confirm_form() {
  term_wait_text "Search for:"
  term_keys Tab Tab Tab Tab Tab Enter
}
expect_file() {  # expect_file NAME PRINTF-FORMAT
  term_expect_eq "$(od -An -c "$work/$1")" "$(printf "$2" | od -An -c)" "the bytes of $1"
}
# The first occurrence offered accepted, then ANSWER at "Overwrite original file?".
accept_then() {
  term_wait_text "Change this occurence?"
  term_keys y
  term_wait_text "Overwrite original file?"
  term_keys "$1"
}
