#!/bin/bash
# A run's job in the guest, started by the guest's init from the control folder /kvr: the
# host's command with Wine ready, in the folder it was started in, and afterwards what the run
# changed in the Wine prefix, handed back whole. Its standard output and error are the
# command's; fd 4 brings the host's request to stop. /kvr/env holds the run's settings
# (guest_run).
set -u
ctl=/kvr
source "$ctl/env"
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
hostname kvr-guest
n=0
for dir in "${KVR_SHARES[@]}"; do
  mkdir -p -- "$dir" &&
    mount -t 9p -o trans=virtio,version=9p2000.L,cache=loose,msize=512000 "kvr$n" "$dir" ||
    { echo "guest: could not mount the host's $dir" >&2; exit 1; }
  n=$((n + 1))
done
[ ${#KVR_EXPORTS[@]} -eq 0 ] || export "${KVR_EXPORTS[@]}"
export BUILD=$KVR_BUILD KVR_IN_GUEST=1 KVR_ROOT KVR_CWD
source "$KVR_ROOT/scripts/env.sh"

# Copies what a run changes in a Wine prefix FROM into TO: the registry and the files programs
# write (trace logs under C:\ProgramData). Windows' own folder comes from the image.
prefix_parts() {
  local from=$1 to=$2 d
  mkdir -p "$to/drive_c" || return 1
  [ -e "$from/system.reg" ] || return 0
  cp -a "$from"/*.reg "$to"/ || return 1
  for d in ProgramData users; do
    [ ! -e "$from/drive_c/$d" ] || cp -a "$from/drive_c/$d" "$to/drive_c/" || return 1
  done
}

# The prefix lives on the guest's own disk (on the 9p share it is several times slower), with
# what earlier runs left in the host's copy.
prefix=$BUILD/wineprefix
if [ -e "$prefix/system.reg" ]; then
  rm -rf "$GUEST_PREFIX"/*.reg "$GUEST_PREFIX/drive_c/ProgramData" "$GUEST_PREFIX/drive_c/users"
  prefix_parts "$prefix" "$GUEST_PREFIX" ||
    { echo "guest: could not copy the host's Wine prefix $prefix into the guest" >&2; exit 1; }
fi
mount --bind "$GUEST_PREFIX" "$prefix"

# Ends the command's session: Wine's processes first, through the wineserver, which then
# writes the registry as it ends; then the rest (the test runner, CTest, the shell).
stop_command() {
  wineserver -k 2>/dev/null
  kill -TERM -- -"$1" 2>/dev/null
}

# The host's stop request. Whichever of this and the start sees the other's file ends the
# command, so a request that comes as the command starts is not missed.
(
  read -r _ <&4 || exit 0
  : >/tmp/kvr-stop
  echo "guest: stopping the command" >&2
  pid=$(cat /tmp/kvr-command 2>/dev/null)
  [ -z "$pid" ] || stop_command "$pid"
) &
watcher=$!
exec 3>&- 4<&-

echo "guest: booted; starting Wine" >&2
rc=130
if [ ! -e /tmp/kvr-stop ]; then
  # A session of its own, so that a stop ends every process of it.
  setsid -w bash -c 'source "$KVR_ROOT/scripts/env.sh"; start_wine || exit 1
    cd -- "$KVR_CWD" || exit 1
    "$@"' _ "${KVR_CMD[@]}" &
  command=$!
  echo "$command" >/tmp/kvr-command
  [ ! -e /tmp/kvr-stop ] || stop_command "$command"
  wait "$command"
  rc=$?
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  kill -KILL -- -"$command" 2>/dev/null
fi
kill "$watcher" 2>/dev/null

# Handed back beside the host's copy, which the host replaces with it once the list that
# comes last shows it whole.
if umount -l "$prefix" && prefix_parts "$GUEST_PREFIX" "$ctl/prefix" && sync &&
  guest_prefix_list "$ctl/prefix" >"$ctl/prefix.list.new" && sync &&
  mv "$ctl/prefix.list.new" "$ctl/prefix.list"; then
  :
else
  echo "guest: could not hand back the Wine prefix; the host's copy stays as it was" >&2
fi
sync
exit "$rc"
