#!/usr/bin/env bash
# Files whose size reads 0 but which hold text, as those of /proc do: they are read to their end,
# not taken for empty. /proc/self/status holds "Name" and is read-only, so a run over /proc/self
# names it as a file left as designed.
source "$(dirname "$0")/lib/robust.sh"

[ "$(stat -c %s /proc/self/status)" -eq 0 ] || echo "  (the size of /proc/self/status does not read 0 here)"
dir=$(fresh unsized)
run_zarn "$dir" /A "Name=Nom" '/Fstatus' '/P/proc/self'
expect_no_sanitizer_report "/proc/self/status"
expect_status 0 "/proc/self/status"
expect_err_contains "/proc/self/status: it is read-only for this user, so it was left as it is" \
  "/proc/self/status"

robust_finish
