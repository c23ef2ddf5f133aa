#!/usr/bin/env bash
# Runs one test program under Wine for CTest: run_wine_test.sh PROGRAM.exe [ARGS...].
# The program's output lines pass through as they come; its standard error follows once it
# has ended, and its exit status passes through unchanged (a status other than 0 is also said
# in a line). The test ends when the program ends, even while a process it started (Wine's
# desktop, explorer.exe, where the program was the first to make a window) still holds its
# output or error stream.
# A program that does not end is named, with its threads' stacks (winedbg) and the state of
# its Unix threads, and is ended, so the test fails with its standard error shown instead of
# being killed silently by CTest. A hang is silence, not elapsed time: a busy machine makes a
# working program slow, never mute (GoogleTest writes a line as each test starts and ends).
# - A program that has written no line for KVR_TEST_SILENCE seconds (600) is hung ([ HUNG ]).
# - Once it has printed GoogleTest's closing summary ("[==========] N tests ... ran.", the last
#   one where GTEST_REPEAT repeats the tests), or its output has ended, it has
#   KVR_TEST_EXIT_GRACE seconds (30) to end ([ HUNG ATEXIT ]).
# - KVR_CTEST_TIMEOUT names the test's CTest time-out in seconds (KVR_TEST_TIMEOUT, where set
#   and shorter, stands in for it), only an outer guard: a program still running a third of
#   that before the time-out (40 s to 120 s, at most half), or KVR_TEST_LIMIT seconds after it
#   started where that is set, is ended with the rest left for the report ([ TIMED OUT ]).
set -u

exe=$1
shift
name=${exe##*/}
name=${name%.exe}
# A setting's value in seconds, or DEFAULT where it is unset; one that is not a whole number
# above 0 is said and left out: 0 would end every program at once, and a word stop the runner.
setting() {
  local value=${!1:-}
  if [ -z "$value" ]; then
    echo "$2"
  elif [[ $value =~ ^[0-9]+$ ]] && [ $((10#$value)) -gt 0 ]; then
    echo $((10#$value))
  else
    echo "run_wine_test: $1=$value is not a whole number of seconds above 0: left out" >&2
    echo "$2"
  fi
}
grace=$(setting KVR_TEST_EXIT_GRACE 30)
silence=$(setting KVR_TEST_SILENCE 600)
limit_at=
report_by=
# CTest's time-out comes as KVR_CTEST_TIMEOUT, so a user's KVR_TEST_TIMEOUT can bring it forward.
test_timeout=$(setting KVR_CTEST_TIMEOUT "")
user_timeout=$(setting KVR_TEST_TIMEOUT "")
if [ -n "$user_timeout" ] && { [ -z "$test_timeout" ] || [ "$user_timeout" -lt "$test_timeout" ]; }; then
  test_timeout=$user_timeout
fi
if [ -n "$test_timeout" ]; then
  # The report starts Wine programs (winedbg), which take tens of seconds on a busy
  # emulated machine; a short time-out keeps half of it for the program.
  reserve=$((test_timeout / 3))
  [ "$reserve" -ge 40 ] || reserve=40
  [ "$reserve" -le 120 ] || reserve=120
  [ "$reserve" -le $((test_timeout / 2)) ] || reserve=$((test_timeout / 2))
  limit_at=$((test_timeout - reserve))
  report_by=$((test_timeout - 10))
  limit_at=$(setting KVR_TEST_LIMIT "$limit_at")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/out" "$work/pid"
: >"$work/err"
exec 4<"$work/err"
end_mark="[ run_wine_test $$.$RANDOM$RANDOM: the program ended ]"
runner=$$

# A Wine process inherits its starter's Unix descriptors, and the desktop process outlives
# the program that started it, so neither CTest's pipe nor the end of the output can tell
# when the program ended. Its error stream goes to a file; the watcher waits for the program
# and then ends its output with end_mark, through the runner's own descriptor of the fifo
# (its path is gone by then). It opens it read-write: a plain open would block for ever once
# the reader had seen the end of the output and gone.
(
  # The error file first: once the runner's open of the fifo returns, both are open.
  wine "$exe" "$@" 2>"$work/err" >"$work/out" &
  echo $! >"$work/pid"
  wait $! 2>/dev/null
  status=$?
  printf '%s\n' "$end_mark" 2>/dev/null 1<>"/proc/$runner/fd/3"
  exit "$status"
) &
watcher=$!
read -r pid <"$work/pid"
exec 3<"$work/out"
# Nothing stays in the temporary folder, even when CTest kills the runner outright.
rm -rf "$work"

stopped() {
  kill -KILL "$pid" 2>/dev/null
  echo "[ TIMED OUT ] $name: the test runner was stopped; the program's standard error so far:"
  cat <&4 >&2
  exit 143
}
trap stopped TERM INT HUP

# winedbg_plain SHARE ARGS...: winedbg's output without the terminal sequences Wine's console
# adds to it. A call starts a Wine program, slow on a busy emulated machine: it may take up to
# three minutes, but no more than its SHARE (1 for all, 2 for half) of the time left before the
# report has to end, ahead of CTest's time-out; with less than 3 s left it is not made.
winedbg_plain() {
  local wait=180
  if [ -n "$report_by" ]; then
    wait=$(((report_by - SECONDS) / $1))
    [ "$wait" -le 180 ] || wait=180
    [ "$wait" -ge 3 ] || { echo "(no time left for winedbg before the test's time-out)"; return; }
  fi
  # Through a file, not a pipe: a console process winedbg started may outlive it, holding the
  # pipe open for ever. The file is read through the descriptor, its name gone at once.
  local out rc=0
  out=$(mktemp)
  exec 5<>"$out"
  rm -f "$out"
  timeout -k 5 "$wait" winedbg "${@:2}" >&5 2>&1 || rc=$?
  sed -e 's/\x1b\][^\x07]*\x07//g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' "/proc/$BASHPID/fd/5"
  exec 5>&-
  # An empty list must not read as "no such process" when winedbg never answered.
  [ "$rc" -ne 124 ] && [ "$rc" -ne 137 ] || echo "(winedbg had not answered after $wait s)"
}

# The Windows threads of the process running `name`, each as "pid tid", from winedbg's thread
# list on standard input. Wine lists a process by its image's file name; matched without case
# and with or without a folder in front, as a program started by its full path may be shown.
windows_threads() {
  awk -v exe="$name.exe" '
    BEGIN { exe = tolower(exe); n = length(exe) }
    /^[0-9a-f]+ / {
      image = tolower($NF); wpid = $1
      mine = image == exe || substr(image, length(image) - n) == "\\" exe
      next
    }
    mine && /^[ \t]+[0-9a-f]+/ { print wpid, $1 }'
}

# Standard input's lines, each behind TAG.
tagged() {
  local line
  while IFS= read -r line; do printf '%s %s\n' "$1" "$line"; done
}

# report_hang TAG HEADLINE: the headline, the stacks of the program's Windows threads and the
# states of its Unix threads, every line starting with TAG.
report_hang() {
  local tag=$1 list threads wpid tid cmds
  echo "$tag $2"
  list=$(winedbg_plain 2 --command "info thread")
  threads=$(windows_threads <<<"$list")
  if [ -n "$threads" ]; then
    for wpid in $(echo "$threads" | awk '{print $1}' | sort -u); do
      # winedbg reads its commands through the runner's descriptor of a file already gone, so
      # a runner killed outright leaves no file behind, as with winedbg's output.
      cmds=$(mktemp)
      exec 6<>"$cmds"
      rm -f "$cmds"
      for tid in $(echo "$threads" | awk -v p="$wpid" '$1 == p {print $2}'); do
        echo "bt 0x$tid" >&6
      done
      echo "detach" >&6
      echo "$tag $name (Windows process 0x$wpid): the stacks of its threads"
      winedbg_plain 1 --file "/proc/$BASHPID/fd/6" "0x$wpid" | tagged "$tag"
      exec 6>&-
    done
  else
    # What winedbg listed instead, so a report that found nothing shows why.
    echo "$tag $name: winedbg lists no process of that name; its list:"
    printf '%s\n' "$list" | tagged "$tag"
  fi
  echo "$tag $name (Unix process $pid): its threads (name, state, kernel wait)"
  # Read without starting a process per thread: on a starved machine each start takes long.
  local task comm stat wchan
  for task in /proc/"$pid"/task/*; do
    comm= stat= wchan=
    { read -r comm <"$task/comm" && read -r stat <"$task/stat" && read -r wchan <"$task/wchan"; } 2>/dev/null
    [ -n "$stat" ] || continue
    stat=${stat##*) }
    printf '%s   %s %s %s %s\n' "$tag" "${task##*/}" "$comm" "${stat%% *}" "$wchan"
  done
}

# True while the program's Unix process runs (its watcher has not yet collected it).
running() {
  local stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Lines pass through as they come; each read waits at most until the nearest of the runner's
# limit, the silence limit after the last line and the grace time after the summary or the
# end of the output. The output ends at end_mark.
summary_at=
exit_by=
heard_at=$SECONDS
watching=1
hung=
while :; do
  line=
  next=
  if [ -n "$watching" ]; then
    # The silence limit holds until the summary or the end of the output; the grace after it.
    next=${exit_by:-$((heard_at + silence))}
    if [ -n "$limit_at" ] && [ "$limit_at" -lt "$next" ]; then next=$limit_at; fi
  fi
  if [ -n "$next" ]; then
    left=$((next - SECONDS))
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
    heard_at=$SECONDS
    case $line in
      "[==========] "*" ran."*)
        if [ -z "$summary_at" ]; then
          summary_at=$SECONDS
          [ -n "$exit_by" ] || exit_by=$((SECONDS + grace))
        fi ;;
      # GTEST_REPEAT: that summary was not the last; the program works on.
      "Repeating all tests (iteration "*)
        summary_at= exit_by= ;;
    esac
    continue
  fi
  printf '%s' "$line"
  if [ "$status" -le 128 ]; then
    # Every writer has closed the output, yet the program may still run: wait for end_mark
    # with a writer of our own, so reads wait again instead of seeing the end at once.
    [ -n "$exit_by" ] || exit_by=$((SECONDS + grace))
    exec 3<>"/proc/$runner/fd/3"
    continue
  fi
  # Ended by now: its watcher's mark follows.
  if ! running; then
    watching=
    continue
  fi
  [ -n "$line" ] && echo
  if [ -n "$limit_at" ] && [ "$SECONDS" -ge "$limit_at" ]; then
    tag="[ TIMED OUT ]"
    report_hang "$tag" "$name was still running $SECONDS s after it started, \
$((test_timeout - SECONDS)) s before its test's time-out of $test_timeout s: the test runner ends it."
  elif [ -n "$summary_at" ]; then
    tag="[ HUNG ATEXIT ]"
    report_hang "$tag" "$name printed its result but had not ended $grace s later: it hung at exit."
  elif [ -n "$exit_by" ]; then
    tag="[ HUNG ATEXIT ]"
    report_hang "$tag" "$name closed its output but had not ended $grace s later: it hung."
  else
    tag="[ HUNG ]"
    report_hang "$tag" "$name has written no line for $((SECONDS - heard_at)) s \
($SECONDS s after it started, silence limit $silence s): it hung; the test runner ends it."
  fi
  # A slow program may end on its own while the report is made; the lines it wrote meanwhile
  # follow.
  if running; then
    kill -KILL "$pid" 2>/dev/null
    echo "$tag $name was ended by the test runner: the test fails; its standard error follows."
  else
    echo "$tag $name ended on its own during the report: the test fails; its standard error follows."
  fi
  hung=1
  watching=
done
exec 3<&-
wait "$watcher"
status=$?
cat <&4 >&2
[ -n "$hung" ] && exit 124
# Said outright: a program whose summary says it passed fails its test on this status alone.
[ "$status" -eq 0 ] || echo "$name exited with status $status."
# KVR_TEST_EXIT_LOG names a file that collects how long each program took to end after its
# summary (whole seconds), to check the grace time against.
if [ -n "${KVR_TEST_EXIT_LOG:-}" ] && [ -n "$summary_at" ]; then
  echo "$name $((SECONDS - summary_at))" >>"$KVR_TEST_EXIT_LOG"
fi
exit "$status"
