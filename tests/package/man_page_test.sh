#!/usr/bin/env bash
# The manual page renders without a warning, fits an 80-column terminal, and documents every
# option the usage screen lists.
source "$(dirname "$0")/common.sh"
: "${ZARN:?ZARN must name the zarn binary}"

page=$ZARN_SOURCE_DIR/docs/zarn.1
[ -f "$page" ] || die "no manual page at docs/zarn.1"
command -v groff >/dev/null || die "groff is missing (scripts/install-deps groff-base installs it)"

# Plain text (-P-cbou: no escape sequences, no overstriking), for reading below.
for device in utf8 ascii; do
  groff -ww -man -T"$device" -P-cbou "$page" >"$work/page.$device" 2>"$work/warnings.$device" ||
    fail "groff -T$device fails"
  [ -s "$work/warnings.$device" ] && fail "groff -ww -T$device warns: $(cat "$work/warnings.$device")"
done
if command -v man >/dev/null; then
  MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/page.man" 2>"$work/warnings.man" ||
    fail "man -l fails"
  [ -s "$work/warnings.man" ] && fail "man --warnings -l warns: $(cat "$work/warnings.man")"
  [ -s "$work/page.man" ] || fail "man -l shows nothing"
  width=$(LC_ALL=C.UTF-8 wc -L <"$work/page.man")
  [ "$width" -le 80 ] || fail "man -l is $width columns wide at MANWIDTH=80"
fi

text=$work/page.ascii
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES; do
  grep -q "^$section\$" "$text" || fail "no $section section"
done

# Each option of the usage screen is a tagged paragraph of the page: the option at the start of
# an indented line.
"$ZARN" '/?' </dev/null >"$work/usage"
options=$(sed -n 's|^    \(/[A-Z?]\)    - .*|\1|p' "$work/usage")
[ -n "$options" ] || die "no options found on the usage screen"
set -f  # "/?" is an option here, not a pattern for the shell
for option in $options '/?' --help --version; do
  grep -Eq "^ {7}${option//\?/\\?}" "$text" || fail "the page documents no option $option"
done
set +f

# What the user must find: the program's own files and the exit codes.
for file in 'ZARN.$$$' ZARN.RPT '!000QMV!.$$$'; do
  grep -qF "$file" "$text" || fail "the page does not name $file"
done
for code in 0 1 2 130; do
  grep -Eq "^ {7}$code +" "$text" || fail "the page does not explain exit status $code"
done

finish "manual page"
