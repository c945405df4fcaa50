#!/usr/bin/env bash
# What a changed file keeps besides its text: its extended attributes in every namespace the
# user may set, and its ACL, so that access is never widened; by the exchange of a file without
# a name and by the named temporary file alike, and whatever default ACL the current directory
# would give a new file.
source "$(dirname "$0")/lib/run_helpers.sh"
: "${ZARN_FAULT_LIB:?ZARN_FAULT_LIB must name the fault injector}"

if ! command -v setfattr >/dev/null || ! command -v setfacl >/dev/null; then
  echo "skipped: setfattr or setfacl missing (scripts/install-deps installs attr and acl)"
  exit 0
fi

# zarn_named ARGUMENT ...: zarn where the current directory cannot name a file made without one,
# so the changed text goes through the named temporary file.
zarn_named() { zarn_faults ZARN_FAULT_LINK=EPERM -- "$@"; }

attributes_of() { getfattr -d -m - --absolute-names "$1" 2>/dev/null | grep -v '^# file'; }

# A file with attributes of each namespace and an ACL that shuts nobody out, in a directory
# whose default ACL would let nobody in.
make_guarded() {
  printf 'old secret\n' >"$1"
  chmod 0640 "$1"
  setfattr -n user.note -v "kept by the user" "$1" || return 1
  setfattr -n trusted.mark -v "kept by root" "$1" || return 1
  setfacl -m u:nobody:--- -m g::r-- "$1" || return 1
  setfacl -d -m u:nobody:rw- . || return 1
}

check_guarded() {  # check_guarded FILE ATTRIBUTES-BEFORE
  expect_bytes "$1" 'new secret\n'
  [ "$(attributes_of "$1")" = "$2" ] || fail "attributes differ: $(attributes_of "$1") want $2"
  [ "$(stat -c %a "$1")" = 640 ] || fail "mode $(stat -c %a "$1")"
  if as_nobody true 2>/dev/null; then
    chmod 0755 "$work"
    as_nobody cat "$work/$1" >/dev/null 2>&1 && fail "nobody may read $1 after the change"
  fi
}

# change_guarded RUNNER: a guarded file changed by RUNNER (zarn or zarn_named) keeps it all.
change_guarded() {
  make_guarded A.TXT || { echo "skipped [$current_case]: no extended attributes here"; return; }
  local before
  before=$(attributes_of A.TXT)
  "$1" /A "old=new" /FA.TXT
  expect_status 0
  check_guarded A.TXT "$before"
}

case_attributes_and_acl_kept_through_the_exchange() { change_guarded zarn; }
case_attributes_and_acl_kept_through_the_named_temporary_file() { change_guarded zarn_named; }

case_a_file_without_attributes_gets_none() {
  printf 'old\n' >A.TXT
  setfacl -d -m u:nobody:rw- . || { echo "skipped [$current_case]: no ACLs here"; return; }
  chmod 0600 A.TXT
  zarn /A "old=new" /FA.TXT
  expect_status 0
  [ -z "$(attributes_of A.TXT)" ] || fail "attributes appeared: $(attributes_of A.TXT)"
  [ "$(stat -c %a A.TXT)" = 600 ] || fail "mode $(stat -c %a A.TXT)"
}

run_cases
