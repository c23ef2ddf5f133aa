# Sourced by env.sh and setup.sh. Where the kernel runs no 32-bit programs (wineserver32 fails
# with "Exec format error"), the Wine part runs in a Debian 12 guest under qemu-system-x86_64
# (software emulation) with the host's source and build folders shared at the same paths.
# Wine under qemu-user hangs, so a whole guest it is. guest_image.sh makes its disk image;
# guest_job.sh is what a run's guest does.

GUEST_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$GUEST_SCRIPTS/lib.sh"
source "$GUEST_SCRIPTS/guest_image.sh"
GUEST_CACHE=${KVR_GUEST_CACHE:-/var/cache/kvr-opos-guest}
GUEST_BOOT_LIMIT=${KVR_GUEST_BOOT_LIMIT:-300}
# Only a guard against a guest that stops: a hung test program is ended by the test runner.
GUEST_RUN_LIMIT=${KVR_GUEST_TIMEOUT:-4200}
# How long a stopped run's guest has to end its command and hand back what it wrote.
GUEST_STOP_WAIT=${KVR_GUEST_STOP_WAIT:-20}
# The guest's Wine prefix, made once in the image; each run's copy starts from it.
GUEST_PREFIX=/var/lib/kvr-wineprefix

# True where this kernel runs i386 programs: try one (a 96-byte static ELF doing exit(42)).
runs_i386() {
  local f rc
  f=$(mktemp)
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$f"
  chmod +x "$f"
  rc=0
  "$f" 2>/dev/null || rc=$?
  rm -f "$f"
  [ "$rc" -eq 42 ]
}

# KVR_GUEST=1 forces the guest path; otherwise it is taken only where i386 cannot run.
use_guest() {
  case "${KVR_GUEST:-}" in
    1 | yes | true) return 0 ;;
    0 | no | false) return 1 ;;
  esac
  ! runs_i386
}

# The guest's CPUs and memory (MiB): KVR_GUEST_CPUS (every core) and KVR_GUEST_MEM (half the
# memory, up to 8192).
guest_cpus() { echo "${KVR_GUEST_CPUS:-$(nproc)}"; }
guest_mem() {
  local mem
  mem=$(($(awk '/MemTotal/ {print $2}' /proc/meminfo) / 1024 / 2))
  [ "$mem" -gt 8192 ] && mem=8192
  echo "${KVR_GUEST_MEM:-$mem}"
}

# A value for one of qemu's comma-separated options: a comma in it is written twice.
qemu_value() { printf '%s' "${1//,/,,}"; }

# guest_boot CTL IMAGE MODE KERNEL INITRD: boots IMAGE and runs CTL/job, a file of the control
# folder CTL, shared as kvrctl, with the folders of GUEST_SHARES shared as kvr0, kvr1, ...
# MODE run: a clean copy of the image; the job's standard output and error come to this
# command's as written; a signal (Ctrl-C, SIGTERM, SIGHUP) asks the job to end its command and
# hand back what it wrote, and the guest is ended after GUEST_STOP_WAIT seconds or at a second
# signal. MODE prepare: the image keeps the job's changes; its output goes to standard error;
# a signal ends the guest at once. The status is the job's, or 128 + a signal's number. A
# boot that never reaches the job is killed and tried again: about one boot in fifteen hangs
# early under software emulation. If this shell is killed outright, the guest is ended too.
guest_boot() {
  local ctl=$1 image=$2 mode=$3 kernel=$4 initrd=$5 args=() n=0 dir tries fd
  for dir in ${GUEST_SHARES[@]+"${GUEST_SHARES[@]}"}; do
    args+=(-virtfs "local,path=$(qemu_value "$dir"),mount_tag=kvr$n,security_model=none,id=kvr$n")
    n=$((n + 1))
  done
  args+=(-virtfs "local,path=$(qemu_value "$ctl"),mount_tag=kvrctl,security_model=none,id=kvrctl")
  args+=(-device virtio-serial-pci,id=vs)
  local p
  for p in say out err; do
    args+=(-chardev "file,id=$p,path=$(qemu_value "$ctl/$p")"
      -device "virtserialport,bus=vs.0,chardev=$p,name=kvr.$p")
  done
  rm -f "$ctl/stop"
  mkfifo "$ctl/stop" || return 1
  # qemu opens the fifo for reading and writing, so neither side's open waits for the other.
  args+=(-chardev "pipe,id=stop,path=$(qemu_value "$ctl/stop")"
    -device "virtserialport,bus=vs.0,chardev=stop,name=kvr.stop")
  args+=(-chardev "file,id=con,path=$(qemu_value "$ctl/console")" -serial chardev:con)
  local snap=(-snapshot) out=1
  [ "$mode" = run ] || { snap=() out=2; }
  GUEST_GRACEFUL=
  [ "$mode" != run ] || GUEST_GRACEFUL=1
  local cpus mem
  cpus=$(guest_cpus)
  mem=$(guest_mem)
  echo "guest: booting (${cpus} CPUs, ${mem} MiB); Wine starts there before the command runs" >&2
  GUEST_SIGNAL= GUEST_STOP_FD= GUEST_QEMU=
  trap 'guest_signal 130' INT
  trap 'guest_signal 143' TERM
  trap 'guest_signal 129' HUP
  local rc=
  for tries in 1 2 3; do
    rm -f "$ctl/say" "$ctl/out" "$ctl/err" "$ctl/console" "$ctl/rc"
    # qemu in a process group of its own: a terminal's Ctrl-C reaches this shell, which asks
    # the job to stop, and not qemu, which would end at once. It is ended with its timeout
    # when this shell dies however it dies (the parent-death signal).
    setpriv --pdeathsig TERM -- timeout -k 10 "$GUEST_RUN_LIMIT" qemu-system-x86_64 \
      -accel tcg,thread=multi -cpu max,smap=off -smp "$cpus" -m "$mem" \
      -nodefaults -display none -no-reboot "${snap[@]}" \
      -drive "file=$(qemu_value "$image"),format=raw,if=virtio" -kernel "$kernel" -initrd "$initrd" \
      -append "root=/dev/vda rw rootfstype=ext4 console=ttyS0 quiet loglevel=0 panic=1 init=/sbin/kvr-guest-init" \
      "${args[@]}" </dev/null >"$ctl/qemu.log" 2>&1 &
    GUEST_QEMU=$!
    exec {fd}<>"$ctl/stop"
    GUEST_STOP_FD=$fd
    local began=$SECONDS
    until grep -q '^started' "$ctl/say" 2>/dev/null; do
      guest_alive && [ $((SECONDS - began)) -lt "$GUEST_BOOT_LIMIT" ] && [ -z "$GUEST_SIGNAL" ] ||
        break
      sleep 1 &
      wait $! 2>/dev/null
    done
    if [ -n "$GUEST_SIGNAL" ] || ! grep -q '^started' "$ctl/say" 2>/dev/null; then
      guest_end
      exec {fd}>&-
      GUEST_STOP_FD=
      [ -z "$GUEST_SIGNAL" ] || break
      echo "guest: boot $tries did not reach its job in ${GUEST_BOOT_LIMIT} s; last lines:" >&2
      tail -n 5 "$ctl/console" 2>/dev/null | tr -d '\r' >&2
      cat "$ctl/qemu.log" >&2
      continue
    fi
    # The job's output, as the guest writes it; each reader ends once qemu has. Neither minds
    # a signal: a stopping job still has lines to show.
    local readers=()
    (trap '' INT TERM HUP && exec tail -c +1 -f --pid="$GUEST_QEMU" "$ctl/out" >&"$out") &
    readers+=($!)
    (trap '' INT TERM HUP && exec tail -c +1 -f --pid="$GUEST_QEMU" "$ctl/err" >&2) &
    readers+=($!)
    guest_wait
    wait "${readers[@]}" 2>/dev/null
    exec {fd}>&-
    GUEST_STOP_FD=
    if [ -n "$GUEST_SIGNAL" ]; then
      :
    elif [ "$rc" -eq 124 ]; then
      echo "guest: stopped after ${GUEST_RUN_LIMIT} s (KVR_GUEST_TIMEOUT)" >&2
    elif [ -s "$ctl/rc" ]; then
      rc=$(cat "$ctl/rc")
    else
      echo "guest: the job left no result (qemu exit $rc); the guest's last lines:" >&2
      tail -n 5 "$ctl/console" 2>/dev/null | tr -d '\r' >&2
      cat "$ctl/qemu.log" >&2
      rc=1
    fi
    break
  done
  trap - INT TERM HUP
  [ -z "$GUEST_SIGNAL" ] || return "$GUEST_SIGNAL"
  [ -n "$rc" ] || { echo "guest: no boot reached its job in 3 tries" >&2; return 1; }
  return "$rc"
}

guest_alive() { kill -0 "$GUEST_QEMU" 2>/dev/null; }

# A signal's trap: the first asks the job to stop, a second ends the guest at once.
guest_signal() {
  if [ -z "$GUEST_SIGNAL" ]; then
    GUEST_SIGNAL=$1
    GUEST_STOP_BY=$SECONDS
    [ -z "$GUEST_GRACEFUL" ] || GUEST_STOP_BY=$((SECONDS + GUEST_STOP_WAIT))
    # Once started the job hears it on its stop port.
    [ -z "$GUEST_STOP_FD" ] || printf 'stop\n' 2>/dev/null >&"$GUEST_STOP_FD"
  else
    GUEST_STOP_BY=$SECONDS
  fi
}

# Waits for the guest to end, setting rc to qemu's status; after a signal, for at most
# GUEST_STOP_WAIT seconds (the job ends its command and hands back what it wrote).
guest_wait() {
  local told=
  while guest_alive; do
    if [ -n "$GUEST_SIGNAL" ]; then
      [ -n "$told" ] || [ -z "$GUEST_GRACEFUL" ] || { told=1; echo "guest: stopping: the command is ended and what it wrote \
handed back (at most ${GUEST_STOP_WAIT} s; another Ctrl-C ends the guest at once)" >&2; }
      [ "$SECONDS" -lt "$GUEST_STOP_BY" ] || { guest_end; break; }
    fi
    sleep 1 &
    wait $! 2>/dev/null
  done
  rc=0
  wait "$GUEST_QEMU" 2>/dev/null || rc=$?
}

# Ends the guest now: qemu's timeout passes the signal on to it.
guest_end() {
  local n
  kill -TERM "$GUEST_QEMU" 2>/dev/null
  for n in $(seq 20); do guest_alive || break; sleep 0.5; done
  kill -KILL "$GUEST_QEMU" 2>/dev/null
  pkill -KILL -g "$GUEST_QEMU" 2>/dev/null
  wait "$GUEST_QEMU" 2>/dev/null
}

# The entries of a prefix copy, one a line, as both sides list it: a copy whose list differs
# from the one the guest made is not whole.
guest_prefix_list() {
  (cd "$1" && find . \( -type f -printf 'f %s %p\n' \) -o \( ! -type f -printf '%y %p\n' \) |
    LC_ALL=C sort)
}

# A folder that can be mounted at its own path in the guest: not / nor one holding or inside
# what the guest itself runs on.
guest_shareable() {
  local d=$1 c
  [ "$d" != / ] || return 1
  for c in /proc /sys /dev /run /kvr /etc /bin /sbin /lib /lib32 /lib64 /libx32 /boot /usr/bin \
    /usr/sbin /usr/lib /usr/lib32 /usr/libexec /usr/share /usr/local /var/lib/dpkg "$GUEST_PREFIX" \
    /tmp/.X11-unix /tmp/.wine-0; do
    case "$c/" in "$d"/*) return 1 ;; esac
    case "$d/" in "$c"/*) return 1 ;; esac
  done
}

# The variables a user sets for the guest's programs: the test runner's and GoogleTest's
# settings, the wait for Wine's desktop, the simulated printer's copy of its bytes and
# varnhold's record.
guest_env_names() {
  compgen -e | grep -E '^(KVR_TEST_|GTEST_)|^(KVR_DESKTOP_WAIT|TBXQD_SIM_OUTPUT|VARNHOLD_RECORD)$' ||
    true
}

# The host path that PATH names as a program sees it (WINDOWS 1: a Windows path, Z: the
# host's root, C: the prefix's drive_c), made absolute; nothing for a drive the guest's Wine
# has no counterpart of. A relative path is left to the program's own folder, which the guest
# shares, unless it climbs out of it: then it is read from the command's folder.
guest_host_path() {
  local v=$1 windows=$2
  if [ "$windows" = 1 ]; then
    case $v in
      [Zz]:[\\/]*) v=/${v:3} ;;
      [Cc]:[\\/]*) v=$BUILD/wineprefix/drive_c/${v:3} ;;
      [A-Za-z]:* | \\\\* | //*) return 0 ;;
    esac
    v=${v//\\//}
  fi
  case $v in
    # This command's own streams, as they stand when the run ends: through copies of its
    # descriptors (guest_run), which the copy's own redirections leave alone.
    /dev/stdout) printf '/proc/%s/fd/%s' "$$" "$GUEST_OUT_FD"; return 0 ;;
    /dev/stderr) printf '/proc/%s/fd/%s' "$$" "$GUEST_ERR_FD"; return 0 ;;
    /dev/fd/* | /proc/self/fd/*) printf '/proc/%s/fd/%s' "$$" "${v##*/}"; return 0 ;;
    /*) ;;
    .. | ../* | */../* | */..) v=$PWD/$v ;;
    *) printf '%s' "$1"; return 0 ;;
  esac
  realpath -m -- "$v"
}

# True where the guest writes the host path PATH itself: in a shared folder, outside the
# prefix's folder (the guest's own while it runs), or in the parts of the prefix a run hands
# back.
guest_writes_through() {
  local p=$1 s
  case $p in
    "$BUILD/wineprefix"/drive_c/ProgramData/* | "$BUILD/wineprefix"/drive_c/users/*) return 0 ;;
    "$BUILD/wineprefix" | "$BUILD/wineprefix"/*) return 1 ;;
  esac
  for s in "${GUEST_SHARES[@]}"; do
    case $p in "$s"/*) return 0 ;; esac
  done
  return 1
}

# Sets up CTL/files for the file-naming variables whose files the guest cannot write itself:
# the program writes a stand-in there, copied to the named path when the run ends
# (guest_finish_files), and the variable names the stand-in. Appends to GUEST_EXPORTS and
# GUEST_FILES (mode, path, stand-in).
guest_file_variable() {
  local ctl=$1 name=$2 value=$3 windows=1 mode=append kind= host rel
  case $name in
    TBXQD_SIM_OUTPUT | VARNHOLD_RECORD) ;;
    KVR_TEST_EXIT_LOG) windows=0 ;;
    GTEST_OUTPUT)
      case $value in *:*) kind=${value%%:*} value=${value#*:} ;; *) return 1 ;; esac
      mode=replace
      case $value in */ | *\\) mode=dir ;; esac ;;
    *) return 1 ;;
  esac
  host=$(guest_host_path "$value" "$windows")
  case $host in "" | [!/]*) return 1 ;; esac
  ! guest_writes_through "$host" || return 1
  rel=${host##*/}
  [ "$mode" != dir ] || rel=
  mkdir -p "$ctl/files/$name" || return 1
  GUEST_FILES+=("$mode" "$host" "$ctl/files/$name${rel:+/$rel}")
  GUEST_EXPORTS+=("$name=${kind:+$kind:}/kvr/files/$name/$rel")
}

# Copies each stand-in of CTL to its path: appended (the programs append), replaced (a
# GoogleTest report), or a folder's files. One that cannot be written is kept, saying where.
guest_finish_files() {
  local ctl=$1 GUEST_FILES=() i mode path standin rc kept errs
  [ -e "$ctl/files.sh" ] || return 0
  source "$ctl/files.sh"
  errs=$(mktemp)
  for ((i = 0; i < ${#GUEST_FILES[@]}; i += 3)); do
    mode=${GUEST_FILES[i]} path=${GUEST_FILES[i + 1]} standin=${GUEST_FILES[i + 2]}
    [ -e "$standin" ] || continue
    [ "$mode" != dir ] || [ -n "$(ls -A "$standin")" ] || continue
    # A fifo with no reader would hold the copy for ever: its open is bounded too.
    rc=0
    case $mode in
      append)
        local bound=()
        [ -f "$path" ] || [ ! -e "$path" ] || bound=(timeout 30)
        ${bound[@]+"${bound[@]}"} sh -c 'cat -- "$1" >>"$2"' sh "$standin" "$path" 2>"$errs" ;;
      replace) { mkdir -p -- "$(dirname -- "$path")" && cp -- "$standin" "$path"; } 2>"$errs" ;;
      dir) { mkdir -p -- "$path" && cp -a -- "$standin/." "$path/"; } 2>"$errs" ;;
    esac || rc=$?
    if [ "$rc" -eq 0 ]; then
      rm -rf -- "$standin"
      continue
    fi
    mkdir -p "$BUILD/.guest/kept"
    kept=$BUILD/.guest/kept/$(date +%Y%m%d-%H%M%S)-${ctl##*/}-${standin##*/}
    mv -T -- "$standin" "$kept"
    echo "guest: could not write $path (status $rc: $(paste -sd ' ' "$errs")); what the run \
wrote there is kept in $kept" >&2
  done
  rm -f "$errs"
}

# Makes CTL's copy of the prefix, where the guest handed one back whole, the host's
# build/wineprefix: written beside it and swapped in, never emptied first. What the host's copy
# holds beyond a run's parts (a whole prefix of a Wine run on this host) stays.
guest_finish_prefix() {
  local ctl=$1 new=$1/prefix host=$BUILD/wineprefix e
  if [ ! -e "$ctl/prefix.list" ]; then
    [ ! -e "$new" ] || echo "guest: the run's copy of the Wine prefix is not whole; \
$host stays as it was" >&2
    return 0
  fi
  if ! guest_prefix_list "$new" | cmp -s - "$ctl/prefix.list"; then
    echo "guest: the run's copy of the Wine prefix differs from what the guest wrote; $host \
stays as it was" >&2
    return 1
  fi
  if [ -d "$host" ]; then
    while IFS= read -r -d '' e; do
      e=${e#"$host"/}
      cp -al -- "$host/$e" "$new/$e" || return 1
    done < <(find "$host" -mindepth 1 -maxdepth 1 ! -name '*.reg' ! -name drive_c -print0
      [ ! -d "$host/drive_c" ] || find "$host/drive_c" -mindepth 1 -maxdepth 1 \
        ! -name ProgramData ! -name users -print0)
    mv -T -- "$host" "$host.old" || return 1
  fi
  mv -T -- "$new" "$host" || return 1
  guest_remove "$host.old"
}

# Everything a run's control folder CTL still holds for the host: its prefix, its files; then
# the folder goes.
guest_finish() {
  guest_finish_prefix "$1"
  guest_finish_files "$1"
  guest_remove "$1"
}

# What a run on this build folder that was killed before it finished left: a prefix swap
# half done, control folders with a whole prefix copy or files still to copy. Run holding the
# build folder's lock: no other run uses them.
guest_recover() {
  local host=$BUILD/wineprefix ctl
  if [ ! -e "$host" ] && [ -e "$host.old" ]; then mv -T -- "$host.old" "$host"; fi
  guest_remove "$host.old"
  for ctl in "$BUILD"/.guest/run-*; do
    [ -d "$ctl" ] || continue
    echo "guest: finishing what an earlier run that was stopped left in $ctl" >&2
    guest_finish "$ctl"
  done
}

# Runs "$@" in the current folder, with Wine ready, inside the guest. Hold the build folder's
# lock (lock_build) first.
guest_run() {
  guest_ensure_image || return 1
  mkdir -p "$BUILD/.guest" "$BUILD/wineprefix" || return 1
  guest_recover
  GUEST_SHARES=("$ROOT")
  case "$BUILD/" in "$ROOT"/*) ;; *) GUEST_SHARES+=("$BUILD") ;; esac
  case "$PWD/" in "$ROOT"/* | "$BUILD"/*) ;; *) GUEST_SHARES+=("$PWD") ;; esac
  local dir
  for dir in "${GUEST_SHARES[@]}"; do
    guest_shareable "$dir" || {
      echo "guest: $dir cannot be shared with the guest, which runs on a folder of that name; \
run the command from another folder" >&2
      return 2
    }
  done
  local ctl a GUEST_EXPORTS=() GUEST_FILES=()
  ctl=$(mktemp -d "$BUILD/.guest/run-XXXXXX") || return 1
  exec {GUEST_OUT_FD}>&1 {GUEST_ERR_FD}>&2
  for a in $(guest_env_names); do
    guest_file_variable "$ctl" "$a" "${!a}" || GUEST_EXPORTS+=("$a=${!a}")
  done
  declare -p GUEST_FILES >"$ctl/files.sh"
  local KVR_SHARES=("${GUEST_SHARES[@]}") KVR_CMD=("$@") KVR_CWD=$PWD KVR_ROOT=$ROOT
  local KVR_EXPORTS=(${GUEST_EXPORTS[@]+"${GUEST_EXPORTS[@]}"}) KVR_BUILD=$BUILD
  declare -p KVR_SHARES KVR_CMD KVR_CWD KVR_ROOT KVR_EXPORTS KVR_BUILD >"$ctl/env"
  cp "$GUEST_SCRIPTS/guest_job.sh" "$ctl/job"
  local rc=0
  guest_boot "$ctl" "$GUEST_CACHE/root.img" run "$GUEST_CACHE/vmlinuz" \
    "$GUEST_CACHE/initrd.img" || rc=$?
  # A signal now would leave the copies half made: it is kept for when they are done.
  trap 'GUEST_SIGNAL=${GUEST_SIGNAL:-130}' INT
  trap 'GUEST_SIGNAL=${GUEST_SIGNAL:-143}' TERM
  trap 'GUEST_SIGNAL=${GUEST_SIGNAL:-129}' HUP
  guest_finish "$ctl"
  trap - INT TERM HUP
  [ -z "$GUEST_SIGNAL" ] || return "$GUEST_SIGNAL"
  return "$rc"
}
