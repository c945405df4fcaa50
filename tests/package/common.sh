# Shared by the packaging checks: the inputs ctest passes, a clean scratch folder, and the
# release configuration that a user or a packager would build.
#
# Environment from ctest: ZARN_SOURCE_DIR (the source tree), ZARN_PACKAGE_WORK (a scratch folder
# of this test's own, emptied here), ZARN_CC and ZARN_CXX (the compilers the suite was configured
# with), and ZARN (the suite's zarn binary).
set -euo pipefail

: "${ZARN_SOURCE_DIR:?ZARN_SOURCE_DIR must name the source tree}"
: "${ZARN_PACKAGE_WORK:?ZARN_PACKAGE_WORK must name a scratch folder}"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Stops at once: what follows depends on it.
die() {
  echo "FAIL: $*" >&2
  exit 1
}
skip() {
  echo "SKIP: $*"
  exit 77
}
finish() {
  [ "$failures" -eq 0 ] || exit 1
  echo "$1: all checks passed"
}

work=$ZARN_PACKAGE_WORK
rm -rf "$work"
mkdir -p "$work"

# Runs a step with its output in a log, shown only when the step fails.
step() {
  local name=$1
  shift
  if ! "$@" >"$work/$name.log" 2>&1; then
    cat "$work/$name.log" >&2
    die "$name failed: $*"
  fi
}

# The release preset in a scratch build folder, with the suite's compilers unless told others,
# and with warnings as errors: the optimiser finds warnings the debug build never sees.
configure_release() {
  local build=$1
  shift
  step configure cmake -S "$ZARN_SOURCE_DIR" --preset release -B "$build" -DZARN_WERROR=ON \
    ${ZARN_CC:+-DCMAKE_C_COMPILER="$ZARN_CC"} ${ZARN_CXX:+-DCMAKE_CXX_COMPILER="$ZARN_CXX"} "$@"
}
