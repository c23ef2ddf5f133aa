#!/usr/bin/env bash
# runner_reports_hang.sh PATTERN RUNNER PROBE.exe [ARGS...]: the test runner, given a probe
# that does not end, must end it and fail its test: exit status 124, with its output and its
# error stream together matching PATTERN (an extended regular expression; `.` also matches a
# line end). A report alone is no failure: CTest reads only the runner's exit status.
set -u
pattern=$1 runner=$2
shift 2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
rc=0
bash "$runner" "$@" >"$out" 2>&1 || rc=$?
cat "$out"
echo "--- the test runner exited with $rc"
LC_ALL=C
text=$(tr -d '\000' <"$out")
failed=
[[ $text =~ $pattern ]] || { echo "FAIL: the runner's output does not match: $pattern"; failed=1; }
[ "$rc" -eq 124 ] || { echo "FAIL: the runner exited with $rc, not 124"; failed=1; }
[ -z "$failed" ] || exit 1
echo "PASS: the runner reported the probe, ended it and exited with 124"
