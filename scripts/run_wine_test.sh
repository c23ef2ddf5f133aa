#!/usr/bin/env bash
# Runs one test program under Wine for CTest: run_wine_test.sh PROGRAM.exe [ARGS...].
# The program's output, exit status and stderr pass through unchanged. Once it has printed
# GoogleTest's closing summary ("[==========] N tests ... ran."), it has
# KVR_TEST_EXIT_GRACE seconds (30) to end; a program still running then is named as hung at
# exit, with its threads' stacks (winedbg) and the state of its Unix threads, and is ended:
# the test fails at once instead of waiting for CTest's time-out, and the log says why.
set -u

exe=$1
shift
name=${exe##*/}
name=${name%.exe}
grace=${KVR_TEST_EXIT_GRACE:-30}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/out"
wine "$exe" "$@" >"$work/out" &
pid=$!
exec 3<"$work/out"

# winedbg's output without the terminal sequences Wine's console adds to it.
winedbg_plain() {
  timeout "$1" winedbg "${@:2}" 2>&1 | sed -e 's/\x1b\][^\x07]*\x07//g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g'
}

# The Windows threads of the process running `name`, from winedbg's thread list, each as
# "pid tid".
windows_threads() {
  winedbg_plain 30 --command "info thread" | awk -v exe="$name.exe" '
    /^[0-9a-f]+ / { mine = $NF == exe; wpid = $1; next }
    mine && /^[ \t]+[0-9a-f]+/ { print wpid, $1 }'
}

report_hang() {
  echo "[ HUNG ATEXIT ] $name printed its result but had not ended $grace s later: it hung at exit."
  local threads wpid tid cmds="$work/bt"
  threads=$(windows_threads)
  if [ -n "$threads" ]; then
    for wpid in $(echo "$threads" | awk '{print $1}' | sort -u); do
      : >"$cmds"
      for tid in $(echo "$threads" | awk -v p="$wpid" '$1 == p {print $2}'); do
        echo "bt 0x$tid" >>"$cmds"
      done
      echo "detach" >>"$cmds"
      echo "[ HUNG ATEXIT ] $name (Windows process 0x$wpid): the stacks of its threads"
      winedbg_plain 60 --file "$cmds" "0x$wpid"
    done
  else
    echo "[ HUNG ATEXIT ] $name: winedbg lists no process of that name; its list:"
    winedbg_plain 30 --command "info proc"
  fi
  echo "[ HUNG ATEXIT ] $name (Unix process $pid): its threads (name, state, kernel wait)"
  local task
  for task in /proc/"$pid"/task/*; do
    [ -r "$task/stat" ] || continue
    printf '  %s %s %s %s\n' "${task##*/}" "$(cat "$task/comm" 2>/dev/null)" \
      "$(awk '{print $3}' "$task/stat" 2>/dev/null)" "$(cat "$task/wchan" 2>/dev/null)"
  done
}

# Lines pass through as they come; after the summary, each read waits at most until the
# grace time is up. End of output is the program's end (or of whatever shares its output).
deadline=
while :; do
  line=
  if [ -n "$deadline" ]; then
    left=$((deadline - SECONDS))
    # -t 0 would only test for input without reading it.
    [ "$left" -gt 0 ] || left=0.01
    IFS= read -r -t "$left" -u 3 line
  else
    IFS= read -r -u 3 line
  fi
  status=$?
  if [ "$status" -eq 0 ]; then
    printf '%s\n' "$line"
    if [ -z "$deadline" ]; then
      case $line in "[==========] "*" ran."*) deadline=$((SECONDS + grace)) ;; esac
    fi
    continue
  fi
  [ -n "$line" ] && printf '%s' "$line"
  if [ "$status" -gt 128 ] && kill -0 "$pid" 2>/dev/null; then
    [ -n "$line" ] && echo
    report_hang
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "[ HUNG ATEXIT ] $name was ended by the test runner: the test fails."
    exit 124
  fi
  [ "$status" -gt 128 ] && { deadline=; continue; }
  break
done
exec 3<&-
wait "$pid"
status=$?
# KVR_TEST_EXIT_LOG names a file that collects how long each program took to end after its
# summary (whole seconds), to check the grace time against.
if [ -n "${KVR_TEST_EXIT_LOG:-}" ] && [ -n "$deadline" ]; then
  echo "$name $((SECONDS - deadline + grace))" >>"$KVR_TEST_EXIT_LOG"
fi
exit "$status"
