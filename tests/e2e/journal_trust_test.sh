#!/usr/bin/env bash
# The journal is trusted only where it is the user's alone: a journal folder another user made
# (or a link to one) in a shared state folder, and a user's journal reached by root through
# that user's home, are refused and never read, replayed or taken back; where the user has no
# usable home, the journal is a private folder of the user's own under /var/tmp; and only where
# no folder can be had does a run go without one, saying so.
source "$(dirname "$0")/lib/run_helpers.sh"

# Two users of their own for the test, with no entry in the password file: none is needed.
victim=$((61000 + ($$ % 1000) * 2))
attacker=$((victim + 1))

can_switch() { setpriv --reuid="$victim" --regid="$victim" --clear-groups true 2>/dev/null; }

# as UID VAR=VALUE ... -- ARGUMENT ...: zarn run by the user UID with these settings, in a
# directory of that user's; sets status, out and err.
as() {
  local uid=$1
  shift
  local -a settings=()
  while [ "$1" != -- ]; do
    settings+=("$1")
    shift
  done
  shift
  # A current directory of the user's own, for the run's own files.
  mkdir -p "$work/cwd-$uid"
  chown "$uid:$uid" "$work/cwd-$uid"
  (cd "$work/cwd-$uid" &&
    exec setpriv --reuid="$uid" --regid="$uid" --clear-groups env -u HOME -u XDG_STATE_HOME \
      "${settings[@]}" "$ZARN" "$@" </dev/null >"$work/.stdout" 2>"$work/.stderr")
  take_result $?
}

# own UID PATH ...: the paths made the user's.
own() {
  local uid=$1
  shift
  chown -R "$uid:$uid" "$@"
}

expect_out_lacks() { grep -qF -- "$1" "$work/.stdout" && fail "stdout holds '$1': $out"; true; }

cleanup_fallbacks() { rm -rf "/var/tmp/zarn-$victim" "/var/tmp/zarn-$attacker"; }

# A shared state folder (1777) where another user made zarn/ first, or made it a link to a
# folder of theirs, holding a run of theirs: the victim never reads it, and its own runs are
# kept in its folder under /var/tmp instead.
case_a_journal_planted_in_a_shared_state_folder_is_refused() {
  can_switch || { echo "skipped [$current_case]: cannot act as another user"; return; }
  chmod 755 "$work"
  local plant
  for plant in folder link; do
    cleanup_fallbacks
    rm -rf shared theirs mine
    mkdir -m 1777 shared
    mkdir theirs mine
    printf 'their old\n' >theirs/T.TXT
    printf 'my old secret\n' >mine/V.TXT
    chmod 600 mine/V.TXT
    own "$attacker" theirs
    own "$victim" mine
    case $plant in
      folder) as "$attacker" XDG_STATE_HOME="$work/shared" -- /A "old=new" "/F*.TXT" "/P$work/theirs" ;;
      link)
        mkdir theirs/state
        own "$attacker" theirs/state
        as "$attacker" XDG_STATE_HOME="$work/theirs/state" -- /A "old=new" "/F*.TXT" "/P$work/theirs"
        setpriv --reuid="$attacker" --regid="$attacker" --clear-groups ln -s "$work/theirs/state/zarn" shared/zarn
        ;;
    esac
    expect_status 0
    # A run of the victim's that changes nothing, the journal's listing and an undo.
    as "$victim" XDG_STATE_HOME="$work/shared" -- /A "nothing=here" "/F*.NONE" "/P$work/mine"
    expect_status 0
    [ -z "$err" ] || fail "$plant: a run that changed nothing said: $err"
    as "$victim" XDG_STATE_HOME="$work/shared" -- --runs
    expect_err_contains "not the user's alone"
    expect_out_lacks "$work/theirs"
    as "$victim" XDG_STATE_HOME="$work/shared" -- --undo
    expect_status 2
    [ "$(grep -c "not read where it is not the user's alone" <<<"$err")" = 1 ] ||
      fail "$plant: --undo told the refusal other than once: $err"
    expect_bytes theirs/T.TXT 'their new\n'
    expect_bytes mine/V.TXT 'my old secret\n'
    # The victim's own run is kept where only the victim may reach it, and taken back from there.
    as "$victim" XDG_STATE_HOME="$work/shared" -- /A "old=new" "/F*.TXT" "/P$work/mine"
    expect_status 0
    expect_err_contains "it is kept in /var/tmp/zarn-$victim"
    [ "$(stat -c '%u %a' "/var/tmp/zarn-$victim")" = "$victim 700" ] ||
      fail "$plant: the fallback folder is $(stat -c '%u %a' "/var/tmp/zarn-$victim")"
    as "$victim" XDG_STATE_HOME="$work/shared" -- --undo
    expect_status 0
    expect_bytes mine/V.TXT 'my old secret\n'
    expect_bytes theirs/T.TXT 'their new\n'
  done
  cleanup_fallbacks
}

# Root with a user's home (sudo without -H) never acts on that user's journal: not for a
# listing, not for an undo, not for a run.
case_root_never_acts_on_a_users_journal() {
  can_switch || { echo "skipped [$current_case]: cannot act as another user"; return; }
  chmod 755 "$work"
  mkdir home files
  printf 'old of theirs\n' >files/U.TXT
  own "$victim" home files
  as "$victim" HOME="$work/home" -- /A "old=new" "/F*.TXT" "/P$work/files"
  expect_status 0
  printf 'old of roots\n' >R.TXT
  chmod 640 R.TXT
  # Refused, the user's journal sends root to its own folder under /var/tmp: one that holds
  # root's real runs is not the test's to take back.
  local fallback=/var/tmp/zarn-$(id -u)
  if [ -e "$fallback" ]; then
    echo "skipped [$current_case]: $fallback holds a journal of root's own"
    return
  fi
  HOME=$work/home XDG_STATE_HOME= zarn --runs
  expect_err_contains "not the user's alone"
  expect_out_lacks "$work/files"
  HOME=$work/home XDG_STATE_HOME= zarn --undo
  expect_status 2
  # What it read is named: root's own folder, not the refused one.
  expect_err_contains "the journal in $fallback holds none"
  rm -rf "$fallback"
  expect_bytes files/U.TXT 'new of theirs\n'
  expect_bytes R.TXT 'old of roots\n'
  [ "$(find home -not -user "$victim" | wc -l)" = 0 ] || fail "root made files in the user's home: $(find home -not -user "$victim")"
}

# Without a usable home, a file that must change in place (it has two names) still has its
# journal, in a private folder of the user's own under /var/tmp, and comes back with --undo.
# Where that folder is another user's, no journal can be had: the run says so, replaces the
# plain file without a way back, and leaves the file that needs one.
case_a_user_without_a_home_keeps_a_journal_under_var_tmp() {
  can_switch || { echo "skipped [$current_case]: cannot act as another user"; return; }
  chmod 755 "$work"
  cleanup_fallbacks
  mkdir files
  printf 'old one\n' >files/A.TXT
  ln files/A.TXT files/TWIN
  printf 'old plain\n' >files/B.TXT
  own "$victim" files
  as "$victim" HOME=/nonexistent -- /A "old=new" "/F*.TXT" "/P$work/files"
  expect_status 0
  expect_bytes files/A.TXT 'new one\n'
  [ "$(stat -c '%u %a' "/var/tmp/zarn-$victim")" = "$victim 700" ] ||
    fail "the fallback folder is $(stat -c '%u %a' "/var/tmp/zarn-$victim" 2>&1)"
  as "$victim" -- --undo
  expect_status 0
  expect_bytes files/A.TXT 'old one\n'
  expect_bytes files/B.TXT 'old plain\n'
  # Another user's folder under that name: refused, and no journal at all.
  rm -rf "/var/tmp/zarn-$victim"
  mkdir -m 700 "/var/tmp/zarn-$victim"
  chown "$attacker:$attacker" "/var/tmp/zarn-$victim"
  as "$victim" -- /A "old=new" "/F*.TXT" "/P$work/files"
  expect_status 1
  expect_err_contains "no journal could be kept"
  expect_err_contains "B.TXT was replaced without a way back"
  expect_err_contains "A.TXT: "
  expect_bytes files/A.TXT 'old one\n'
  expect_bytes files/B.TXT 'new plain\n'
  [ -z "$(ls -A "/var/tmp/zarn-$victim")" ] || fail "the stranger's folder was written in"
  cleanup_fallbacks
}

run_cases
