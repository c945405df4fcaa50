#!/usr/bin/env bash
# --help and --version as the whole command line, answered like any Unix tool's; a dash word
# among others keeps its DOS meaning.
set -u
: "${ZARN:?ZARN must name the zarn binary}"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# Standard input is not a terminal, as in CI, so neither answer may depend on one.
out=$("$ZARN" --version </dev/null 2>"$work/err")
rc=$?
[ "$rc" -eq 0 ] || fail "--version exits with $rc"
[ "$out" = "Zarn $ZARN_VERSION" ] || fail "--version prints '$out'"
[ -s "$work/err" ] && fail "--version writes on standard error: $(cat "$work/err")"

"$ZARN" '/?' </dev/null >"$work/usage" 2>/dev/null
"$ZARN" --help </dev/null >"$work/help" 2>/dev/null
rc=$?
[ "$rc" -eq 0 ] || fail "--help exits with $rc"
cmp -s "$work/usage" "$work/help" || fail "--help does not show the usage screen of /?"
head -n 1 "$work/help" | grep -qxF "Zarn $ZARN_VERSION" || fail "--help does not begin with the version line"

# Not alone: "--version" is two signs and the stray word "version", a mistake: the usage
# screen on standard error.
"$ZARN" /A --version </dev/null >"$work/mixed.out" 2>"$work/mixed"
rc=$?
[ "$rc" -eq 2 ] || fail "/A --version exits with $rc"
cmp -s "$work/usage" "$work/mixed" || fail "/A --version does not show the usage screen"
[ -s "$work/mixed.out" ] && fail "/A --version writes on standard output: $(cat "$work/mixed.out")"

# A dash and option letters are still the DOS options: an automatic run over subdirectories.
mkdir sub
printf 'old text\n' >sub/a.txt
"$ZARN" --ad "old=new" </dev/null >/dev/null 2>"$work/err"
rc=$?
[ "$rc" -eq 0 ] || fail "--ad exits with $rc: $(cat "$work/err")"
[ "$(cat sub/a.txt)" = "new text" ] || fail "--ad \"old=new\" did not replace in sub/a.txt"

[ "$failures" -eq 0 ] || exit 1
echo "long options: all checks passed"
