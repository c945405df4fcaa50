#!/usr/bin/env bash
# A run that finds nothing to change leaves everything as it was: no file is rewritten, and
# neither the current directory (where the run's own files would go) nor any folder walked
# gets an entry made or removed, whatever the settings.
source "$(dirname "$0")/lib/run_helpers.sh"

# What a folder's entries and every file's text are: identity and modification time each.
picture() { find "$1" -printf '%p %i %T@\n' | sort; }

case_nothing_to_change_touches_nothing() {
  mkdir -p here tree/sub
  printf 'nothing here\n' >tree/a.txt
  printf 'nor here\r\n' >tree/sub/b.txt
  printf 'old\0binary\n' >tree/sub/c.bin
  touch -d '2020-01-01' tree/a.txt tree/sub/b.txt tree/sub/c.bin tree/sub tree here
  local settings
  for settings in "/A" "/A /C /W" "/A /R"; do
    local before_tree before_here
    before_tree=$(picture "$work/tree")
    before_here=$(picture "$work/here")
    cd "$work/here" || return
    # shellcheck disable=SC2086
    zarn $settings "absent=new" "/F*.*" "/P$work/tree" /D
    expect_status 0
    cd "$work" || return
    [ "$(picture "$work/tree")" = "$before_tree" ] ||
      fail "$settings changed the tree it found nothing in"
    if [[ $settings == *"/R"* ]]; then
      # The report is made at the start, as asked, and removed again since it lists nothing.
      [ -z "$(ls -A "$work/here")" ] || fail "$settings left $(ls -A "$work/here") behind"
    else
      [ "$(picture "$work/here")" = "$before_here" ] ||
        fail "$settings changed the current directory"
    fi
  done
}

run_cases
