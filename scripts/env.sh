# Sourced: the build folder and the private Wine prefix every run uses.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
export WINEPREFIX=$BUILD/wineprefix WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko installer; no winemenubuilder, which at Wine's start would make the first
# window and, on a starved machine, give up on the desktop before the keeper's explorer is up.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
source "$ROOT/scripts/guest.sh"

# One command at a time in a build folder: a second one (scripts/test.sh beside
# scripts/demo.sh, or the same in two terminals) waits for the first, saying so. The lock is
# held until this command and whatever it started have ended.
lock_build() {
  [ "${KVR_BUILD_LOCKED:-}" != "$BUILD" ] || return 0
  mkdir -p "$BUILD" || return 1
  hold_lock KVR_BUILD_LOCK_FD "$BUILD/.lock" "${0##*/}" "the build folder $BUILD" || return 1
  export KVR_BUILD_LOCKED=$BUILD
}

# Replaces this (sub)shell with "$@", without the build folder's lock: for what may outlive
# this command. Run it in a background job or a subshell.
exec_unlocked() {
  if [ -n "${KVR_BUILD_LOCK_FD:-}" ]; then exec "$@" {KVR_BUILD_LOCK_FD}>&-; else exec "$@"; fi
}

build_all() {
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" >/dev/null
  cmake --build "$BUILD" -j "$(nproc)"
}

# One Xvfb and one persistent wineserver for the whole run: each program then starts in
# a fraction of a second instead of seconds.
start_wine() {
  # The locale pins the ANSI code page (1252) for Wine; set only now, once it exists.
  export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
  # First: however what follows fails or is stopped, nothing it started stays running.
  trap stop_wine EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  local log
  log=$(mktemp)
  if [ -z "${DISPLAY:-}" ]; then
    # Xvfb picks a free display itself and writes its number to fd 3.
    exec_unlocked Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$log" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 200); do [ -s "$log" ] && break; sleep 0.05; done
    [ -s "$log" ] || { echo "Xvfb did not start" >&2; rm -f "$log"; return 1; }
    export DISPLAY=":$(head -n1 "$log")"
  fi
  mkdir -p "$WINEPREFIX"
  (exec_unlocked wineserver -p)
  if ! wineboot -i >"$log" 2>&1; then
    echo "wineboot failed for $WINEPREFIX:" >&2
    tail -n 20 "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  start_desktop
}

# Wine's desktop, made once and kept for the whole run by tests/desktop_keeper: a program that
# would otherwise start it waits only 10 s for it, and on a starved machine cannot make a window.
# A try that fails (another process gave up on explorer and left a desktop window that no
# driver comes with) is made again in a fresh process: that window goes once no process uses
# the desktop. KVR_DESKTOP_WAIT (600) bounds all tries, in seconds.
start_desktop() {
  local keeper=$BUILD/bin/desktop_keeper.exe
  [ -e "$keeper" ] || return 0
  local limit=${KVR_DESKTOP_WAIT:-600} said err pid try=0 began rc line left tries=
  local until=$((SECONDS + limit))
  said=$(mktemp) err=$(mktemp)
  while :; do
    try=$((try + 1)) began=$SECONDS
    # The keeper's own limit ends earlier (its start takes seconds on a starved machine), so
    # that it still says what it saw.
    left=$((until - SECONDS - 20))
    [ "$left" -ge 1 ] || left=1
    # Wine's own errors say why a window could not be made (nodrv_CreateWindow).
    WINEDEBUG=-all,err+win,err+winstation,err+winediag wine "$keeper" "$left" >"$said" 2>"$err" &
    pid=$!
    while ! grep -q '^desktop ready' "$said" && kill -0 "$pid" 2>/dev/null &&
      [ "$SECONDS" -lt "$until" ]; do
      sleep 0.2
    done
    if grep -q '^desktop ready' "$said"; then
      [ "$try" -eq 1 ] || echo "Wine's desktop: try $try: $(cat "$said")" >&2
      rm -f "$said" "$err"
      return 0
    fi
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      line="try $try: no answer after $((SECONDS - began)) s"
    else
      rc=0
      wait "$pid" || rc=$?
      line=$(tr '\n' ' ' <"$said")
      line="try $try ended with status $rc after $((SECONDS - began)) s: \
${line:-it printed nothing}"
    fi
    echo "Wine's desktop: $line" >&2
    tries+="  $line"$'\n'
    if [ -s "$err" ]; then
      tries+="    its standard error:"$'\n'$(tail -n 5 "$err" | sed 's/^/      /')$'\n'
    else
      tries+="    its standard error was empty"$'\n'
    fi
    [ "$SECONDS" -lt "$until" ] || break
    sleep 1
  done
  printf "Wine's desktop did not come up in %s s, %s tries:\n%s" "$limit" "$try" "$tries" >&2
  rm -f "$said" "$err"
  return 1
}

stop_wine() {
  wineserver -k 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}

# CTest's parallel jobs for the machine that runs the tests (the guest on the guest path):
# one per CPU, as far as its memory gives each 768 MiB (a Wine test program with its share of
# the wineserver and Xvfb, and the GUI programs' desktop).
test_jobs() {
  local cpus mem
  if [ -z "${KVR_IN_GUEST:-}" ] && use_guest; then
    cpus=$(guest_cpus) mem=$(guest_mem)
  else
    cpus=$(nproc) mem=$(($(awk '/MemTotal/ {print $2}' /proc/meminfo) / 1024))
  fi
  local jobs=$((mem / 768))
  [ "$jobs" -le "$cpus" ] || jobs=$cpus
  [ "$jobs" -ge 1 ] || jobs=1
  echo "$jobs"
}

# Runs "$@" with Wine ready: here, or in the guest where this kernel runs no 32-bit programs
# (or KVR_GUEST=1 asks for it). The exit status is the command's. Hold the build folder's lock
# (lock_build) first.
run_with_wine() {
  if [ -z "${KVR_IN_GUEST:-}" ] && use_guest; then
    echo "This machine runs no 32-bit programs (or KVR_GUEST=1): running under Wine in a qemu guest." >&2
    # Off the caller's set -e: the run's own steps say what failed and end it.
    local rc=0
    guest_run "$@" || rc=$?
    return "$rc"
  else
    start_wine && "$@"
  fi
}
