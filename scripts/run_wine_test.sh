#!/usr/bin/env bash
# Runs one test program under Wine for CTest: run_wine_test.sh PROGRAM.exe [ARGS...].
# The program's output lines pass through as they come; its standard error follows once it
# has ended, and its exit status passes through unchanged. The test ends when the program
# ends, even while a process it started (Wine's desktop, explorer.exe, started by the first
# program that makes a window) still holds its output or error stream. Once the program has
# printed GoogleTest's closing summary ("[==========] N tests ... ran."), it has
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
mkfifo "$work/out" "$work/pid"
end_mark="[ run_wine_test $$.$RANDOM$RANDOM: the program ended ]"

# A Wine process inherits its starter's Unix descriptors, and the desktop process outlives
# the program that started it, so neither CTest's pipe nor the end of the output can tell
# when the program ended. Its error stream goes to a file; the watcher waits for the program
# and then ends its output with end_mark. It opens the fifo read-write: a plain open would
# block for ever once the reader had seen the end of the output and gone.
(
  wine "$exe" "$@" >"$work/out" 2>"$work/err" &
  echo $! >"$work/pid"
  wait $! 2>/dev/null
  status=$?
  printf '%s\n' "$end_mark" 1<>"$work/out"
  exit "$status"
) &
watcher=$!
read -r pid <"$work/pid"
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

# True while the program's Unix process runs (its watcher has not yet collected it).
running() {
  local stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Lines pass through as they come; after the summary, each read waits at most until the
# grace time is up. The output ends at end_mark, or at its end when no other process holds it.
summary_at=
deadline=
hung=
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
  case $line in *"$end_mark")
    printf '%s' "${line%"$end_mark"}"
    break ;;
  esac
  if [ "$status" -eq 0 ]; then
    printf '%s\n' "$line"
    if [ -z "$summary_at" ]; then
      case $line in "[==========] "*" ran."*) summary_at=$SECONDS deadline=$((SECONDS + grace)) ;; esac
    fi
    continue
  fi
  printf '%s' "$line"
  [ "$status" -gt 128 ] || break
  deadline=
  # Ended by now: its watcher's mark follows.
  running || continue
  [ -n "$line" ] && echo
  report_hang
  kill -KILL "$pid" 2>/dev/null
  echo "[ HUNG ATEXIT ] $name was ended by the test runner: the test fails."
  hung=1
done
exec 3<&-
wait "$watcher"
status=$?
cat "$work/err" >&2
[ -n "$hung" ] && exit 124
# KVR_TEST_EXIT_LOG names a file that collects how long each program took to end after its
# summary (whole seconds), to check the grace time against.
if [ -n "${KVR_TEST_EXIT_LOG:-}" ] && [ -n "$summary_at" ]; then
  echo "$name $((SECONDS - summary_at))" >>"$KVR_TEST_EXIT_LOG"
fi
exit "$status"
