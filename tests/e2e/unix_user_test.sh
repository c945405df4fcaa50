#!/usr/bin/env bash
# What README's "For a Unix user" and the manual page tell of the DOS wildcards and the
# directory list, run against the real binary: which names each file pattern changes.
source "$(dirname "$0")/lib/run_helpers.sh"

# changed_by PATTERN: the names (sorted, one line) whose "old" a run with /FPATTERN replaced.
changed_by() {
  local name
  for name in *; do printf 'old\n' >"$name"; done
  zarn /A "old=new" "/F$1"
  grep -l '^new$' -- * 2>/dev/null | tr '\n' ' ' | sed 's/ $//'
}

case_wildcards_that_surprise() {
  for name in README README.md README.txt READMEX X.TXT XA.TXT X.TX; do : >"$name"; done
  local spec want got
  while IFS='|' read -r spec want; do
    got=$(changed_by "$spec")
    [ "$got" = "$want" ] || fail "$spec changed '$got', want '$want'"
  done <<'TABLE'
README*|READMEX
README*.*|READMEX
README.*|README README.md README.txt
*|README READMEX
?.TXT|
*.??|
X?.TXT|XA.TXT
*.T?|X.TX
*.md|README.md
R*E.MD|
TABLE
}

# The root is walked for an empty item of the list: a file made there for the case shows it.
case_empty_item_walks_the_root() {
  local probe
  probe=ZARN-ROOT-PROBE-$$.TXT
  if ! printf 'old\n' >"/$probe" 2>/dev/null; then
    echo "  (skipped: / is not writable)"
    return
  fi
  trap 'rm -f "/$probe"' EXIT  # the case runs in a subshell of its own
  mkdir DOCS
  printf 'old\n' >DOCS/$probe
  local list want
  while IFS='|' read -r list want; do
    printf 'old\n' >"/$probe"
    zarn /A "old=new" "/F$probe" "/P$list"
    [ "$(cat "/$probe")" = "$want" ] || fail "/P$list left the root's file '$(cat "/$probe")', want '$want'"
  done <<'TABLE'
;DOCS|new
DOCS;;.|new
DOCS;|old
DOCS|old
TABLE
  rm -f "/$probe"
}

run_cases
