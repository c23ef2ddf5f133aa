#!/usr/bin/env bash
# The host's side of a guest run, without a guest: where the files a user names end up, how a
# run's copy of the Wine prefix is taken or refused, and what a run that was killed left.
# Each case is one line of its table; a failure names it.
set -u
source "$(dirname "$0")/../../scripts/guest.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# --- the host path a program's file name stands for ---
BUILD=/b PWD=/w/sub
exec {GUEST_OUT_FD}>&1 {GUEST_ERR_FD}>&2
#  value                     windows  host path
paths=(
  '/tmp/x.bin'               1        '/tmp/x.bin'
  'Z:\tmp\a b,c\x.bin'       1        '/tmp/a b,c/x.bin'
  'z:/tmp/x.bin'             1        '/tmp/x.bin'
  'C:\out\x.bin'             1        '/b/wineprefix/drive_c/out/x.bin'
  'D:\x.bin'                 1        ''
  '\\server\share\x'         1        ''
  'x.bin'                    1        'x.bin'
  'out\x.bin'                1        'out\x.bin'
  '../x.bin'                 1        '/w/x.bin'
  'a\..\..\..\x.bin'         1        '/x.bin'
  '/b/../outside/x'          0        '/outside/x'
  '/dev/stdout'              0        "/proc/$$/fd/$GUEST_OUT_FD"
  '/dev/stderr'              1        "/proc/$$/fd/$GUEST_ERR_FD"
)
for ((i = 0; i < ${#paths[@]}; i += 3)); do
  got=$(guest_host_path "${paths[i]}" "${paths[i + 1]}")
  [ "$got" = "${paths[i + 2]}" ] || fail "host path of '${paths[i]}': '$got', not '${paths[i + 2]}'"
done

# --- which files the guest writes itself ---
GUEST_SHARES=(/r /b)
#  host path                                   written by the guest
through=(
  /r/out/x.bin                                 yes
  /b/bin/x.bin                                 yes
  /b/wineprefix/drive_c/ProgramData/KVR/x.log  yes
  /b/wineprefix/drive_c/users/root/x           yes
  /b/wineprefix/drive_c/windows/x              no
  /b/wineprefix/x.reg                          no
  /rr/x                                        no
  /tmp/x.bin                                   no
)
for ((i = 0; i < ${#through[@]}; i += 2)); do
  got=no
  guest_writes_through "${through[i]}" && got=yes
  [ "$got" = "${through[i + 1]}" ] || fail "written by the guest, ${through[i]}: $got"
done

# --- the variables given a stand-in, and what the program is told ---
BUILD=$tmp/build PWD=$tmp
GUEST_SHARES=("$tmp/build")
ctl=$tmp/build/.guest/run-1
mkdir -p "$ctl"
#  name               value                           stand-in (in ctl/files)  told
vars=(
  TBXQD_SIM_OUTPUT    "$tmp/out/sim.bin"              TBXQD_SIM_OUTPUT/sim.bin  "TBXQD_SIM_OUTPUT=/kvr/files/TBXQD_SIM_OUTPUT/sim.bin"
  VARNHOLD_RECORD     "Z:${tmp//\//\\}\\rec.txt"      VARNHOLD_RECORD/rec.txt   "VARNHOLD_RECORD=/kvr/files/VARNHOLD_RECORD/rec.txt"
  KVR_TEST_EXIT_LOG   "$tmp/exit.log"                 KVR_TEST_EXIT_LOG/exit.log "KVR_TEST_EXIT_LOG=/kvr/files/KVR_TEST_EXIT_LOG/exit.log"
  GTEST_OUTPUT        "xml:$tmp/reports/"             GTEST_OUTPUT              "GTEST_OUTPUT=xml:/kvr/files/GTEST_OUTPUT/"
  GTEST_OUTPUT        "json:$tmp/one.json"            GTEST_OUTPUT/one.json     "GTEST_OUTPUT=json:/kvr/files/GTEST_OUTPUT/one.json"
  TBXQD_SIM_OUTPUT    "$tmp/build/sim.bin"            ''                        ''
  GTEST_OUTPUT        "xml"                           ''                        ''
  KVR_TEST_SILENCE    "60"                            ''                        ''
)
for ((i = 0; i < ${#vars[@]}; i += 4)); do
  GUEST_FILES=() GUEST_EXPORTS=()
  if guest_file_variable "$ctl" "${vars[i]}" "${vars[i + 1]}"; then
    [ "${GUEST_FILES[2]}" = "$ctl/files/${vars[i + 2]}" ] ||
      fail "${vars[i]}=${vars[i + 1]}: stand-in ${GUEST_FILES[2]}"
    [ "${GUEST_EXPORTS[0]}" = "${vars[i + 3]}" ] ||
      fail "${vars[i]}=${vars[i + 1]}: told ${GUEST_EXPORTS[0]}"
  else
    [ -z "${vars[i + 2]}" ] || fail "${vars[i]}=${vars[i + 1]}: no stand-in"
  fi
done

# --- the stand-ins copied to their files when the run ends ---
printf 'before\n' >"$tmp/kept-before.bin"
mkdir -p "$ctl/files/a" "$ctl/files/b" "$ctl/files/c/sub" "$ctl/files/d"
printf 'after\n' >"$ctl/files/a/kept-before.bin"
printf 'lost?\n' >"$ctl/files/b/sim.bin"
printf '<xml/>\n' >"$ctl/files/c/sub/report.xml"
printf 'to the stream\n' >"$ctl/files/d/out"
exec {GUEST_OUT_FD}>"$tmp/stream.out"
GUEST_FILES=(
  append "$tmp/kept-before.bin" "$ctl/files/a/kept-before.bin"
  append "$tmp/no such folder/sim.bin" "$ctl/files/b/sim.bin"
  dir "$tmp/reports" "$ctl/files/c"
  append "$(guest_host_path /dev/stdout 0)" "$ctl/files/d/out"
  append "$tmp/never-written.bin" "$ctl/files/e/never-written.bin"
)
declare -p GUEST_FILES >"$ctl/files.sh"
guest_finish_files "$ctl" >"$tmp/finish.out" 2>"$tmp/finish.err"
[ "$(cat "$tmp/kept-before.bin")" = $'before\nafter' ] || fail "appended: $(cat "$tmp/kept-before.bin")"
[ "$(cat "$tmp/reports/sub/report.xml" 2>/dev/null)" = "<xml/>" ] || fail "a report folder's file not copied"
[ "$(cat "$tmp/stream.out")" = "to the stream" ] && [ ! -s "$tmp/finish.out" ] ||
  fail "not to this command's own output: '$(cat "$tmp/stream.out")'"
[ ! -e "$tmp/never-written.bin" ] || fail "a file the program never wrote was made"
kept=$(ls "$tmp/build/.guest/kept/" 2>/dev/null)
[ "$(cat "$tmp/build/.guest/kept/$kept" 2>/dev/null)" = "lost?" ] ||
  fail "what could not be written is not kept: '$kept'"
said=$(cat "$tmp/finish.err")
[[ $said == "guest: could not write $tmp/no such folder/sim.bin (status "[1-9]*": "*"); what the run wrote there is kept in $tmp/build/.guest/kept/$kept" ]] ||
  fail "the kept file is not said: $said"

# --- a run's copy of the prefix: taken only when whole, the host's never emptied first ---
host=$BUILD/wineprefix
fresh_host() {
  rm -rf "$host" "$host.old"
  mkdir -p "$host/drive_c/ProgramData/KVR" "$host/drive_c/windows" "$host/dosdevices"
  echo old >"$host/system.reg"
  echo "old log" >"$host/drive_c/ProgramData/KVR/x.log"
  echo kernel32 >"$host/drive_c/windows/kernel32.dll"
  ln -s ../drive_c "$host/dosdevices/c:"
}
run_copy() {
  ctl=$BUILD/.guest/run-$1
  rm -rf "$ctl"
  mkdir -p "$ctl/prefix/drive_c/ProgramData/KVR" "$ctl/prefix/drive_c/users/root"
  echo new >"$ctl/prefix/system.reg"
  printf 'old log\nnew line\n' >"$ctl/prefix/drive_c/ProgramData/KVR/x.log"
}
fresh_host
run_copy 2
guest_finish "$ctl" 2>"$tmp/err"
[ "$(cat "$host/system.reg")" = old ] || fail "a copy with no list was taken"
grep -q "not whole" "$tmp/err" || fail "a copy with no list is not said"
[ ! -e "$ctl" ] || fail "the run's folder stays"

fresh_host
run_copy 3
guest_prefix_list "$ctl/prefix" >"$ctl/prefix.list"
truncate -s 3 "$ctl/prefix/drive_c/ProgramData/KVR/x.log"
guest_finish "$ctl" 2>"$tmp/err"
[ "$(cat "$host/system.reg")" = old ] || fail "a copy cut short was taken"
grep -q "differs" "$tmp/err" || fail "a copy cut short is not said"

fresh_host
run_copy 4
guest_prefix_list "$ctl/prefix" >"$ctl/prefix.list"
guest_finish "$ctl" 2>"$tmp/err"
[ "$(cat "$host/system.reg")" = new ] || fail "a whole copy was not taken: $(cat "$tmp/err")"
[ "$(tail -n1 "$host/drive_c/ProgramData/KVR/x.log")" = "new line" ] || fail "the run's log not taken"
[ -d "$host/drive_c/users/root" ] || fail "the run's users folder not taken"
[ "$(cat "$host/drive_c/windows/kernel32.dll" 2>/dev/null)" = kernel32 ] ||
  fail "what the host's copy held beyond a run's parts was lost"
[ "$(readlink "$host/dosdevices/c:")" = ../drive_c ] || fail "the host's drive links were lost"
[ ! -e "$host.old" ] || fail "the earlier copy stays beside it"

# A run killed between the two renames of the swap: the next one puts the earlier copy back
# before it reads it.
fresh_host
mv "$host" "$host.old"
run_copy 5
guest_prefix_list "$ctl/prefix" >"$ctl/prefix.list"
guest_recover 2>"$tmp/err"
[ "$(cat "$host/system.reg")" = new ] || fail "the killed run's whole copy was not taken"
[ "$(cat "$host/drive_c/windows/kernel32.dll" 2>/dev/null)" = kernel32 ] ||
  fail "the earlier copy was not put back before the killed run's was taken"
[ ! -e "$ctl" ] || fail "the killed run's folder stays"

# --- an image build's leftovers: what a stopped one left mounted is let go, and nothing is
# removed across a mount (here a tmpfs stands in for the host's /dev) ---
said=$(unshare --mount --propagation private -- bash -c '
  source "$1"; c=$2 dev=$3
  mkdir -p "$c/root.tmp/dev" "$dev"
  mount -t tmpfs none "$dev" && echo node >"$dev/null" && mount --bind "$dev" "$c/root.tmp/dev" ||
    { echo "could not mount"; exit; }
  guest_remove "$c/root.tmp" 2>/dev/null && echo "removed across a mount"
  [ -e "$dev/null" ] || echo "a removal reached into the mounted folder"
  guest_unmount_left "$c" 2>/dev/null
  guest_remove "$c/root.tmp" || echo "not removed once unmounted"
  [ -e "$dev/null" ] || echo "the mounted folder lost its files"' _ \
  "$(dirname "$0")/../../scripts/guest.sh" "$tmp/cache" "$tmp/dev" 2>&1)
[ -z "$said" ] || fail "an image build's leftovers: $said"

# --- the build folder's lock: a second command waits, saying for whom ---
lockfile=$tmp/lock
mkfifo "$tmp/hold" "$tmp/got"
(hold_lock fd "$lockfile" first "the build folder" && echo held >"$tmp/got" && read -r _ <"$tmp/hold") &
first=$!
read -r _ <"$tmp/got"
(hold_lock fd "$lockfile" second "the build folder" 2>"$tmp/second.err" && echo second >"$tmp/got") &
# The second says it waits before it waits; only then is the first let go.
until grep -q waiting "$tmp/second.err" 2>/dev/null; do sleep 0.1; done
grep -qx "second: waiting for pid $$ (first) to finish with the build folder" "$tmp/second.err" ||
  fail "the waiting line: $(cat "$tmp/second.err")"
echo go >"$tmp/hold"
read -r got <"$tmp/got"
[ "$got" = second ] || fail "the second did not get the lock once the first let it go"
wait

[ "$failed" -eq 0 ] || exit 1
echo "PASS: files reach their paths or are kept, the prefix is taken only whole, the lock is waited for"
