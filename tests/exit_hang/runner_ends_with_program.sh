#!/usr/bin/env bash
# runner_ends_with_program.sh RUNNER PROBE.exe [ERROR_LINE...]: the test runner ends a test
# when its program ends, though a process the program started (as Wine's desktop is) still
# holds the program's output and error streams. The probe leaves a sleeping copy of itself
# holding both, prints a line to each and exits with 23. Each ERROR_LINE must be a line of the
# runner's error stream.
set -u
runner=$1 probe=$2
shift 2
tag=lingering-$$-$RANDOM
tmp=$(mktemp -d)
# Wine shows a process's Windows command line, by which the copy is found and ended.
child="child $tag"
trap 'pkill -KILL -f -- "$child"; rm -rf "$tmp"' EXIT

fail() {
  echo "FAIL: $*"
  echo "--- the runner's output:"
  cat "$tmp/out"
  echo "--- the runner's error stream:"
  cat "$tmp/err"
  exit 1
}

# The time-out is only a safety net: a runner that waits for the copy never returns.
rc=0
timeout 120 bash "$runner" "$probe" "$tag" >"$tmp/out" 2>"$tmp/err" || rc=$?
[ "$rc" -ne 124 ] || fail "the runner had not returned 120 s after starting the probe: it waits for the process the probe left"
pgrep -f -- "$child" >/dev/null ||
  fail "the probe's sleeping copy was not running when the runner returned: nothing held its streams"
# Wine ends the probe's text-mode lines with CR LF.
has_line() { sed 's/\r$//' "$tmp/$1" | grep -qxF -- "$2"; }
has_line out "lingering_child_probe: the parent's output" ||
  fail "the probe's output line did not come through"
has_line err "lingering_child_probe: the parent's error stream" ||
  fail "the probe's error stream did not come through"
[ "$rc" -eq 23 ] || fail "the runner exited with $rc, not the probe's 23"
has_line out "lingering_child_probe exited with status 23." ||
  fail "the runner did not say the probe's failing status"
for line in "$@"; do
  has_line err "$line" || fail "the runner's error stream lacks the line: $line"
done
echo "PASS: the runner ended with the probe, its lines and its exit status, while the probe's copy still held its streams"
