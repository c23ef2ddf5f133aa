# Sourced: what the set-up, the build and the guest's image share: locks and apt.

# hold_lock VAR FILE WHO WHAT: an exclusive lock on FILE for as long as this shell and its
# children keep the descriptor, whose number goes to the variable VAR. Where another command
# holds it, WHO says so on standard error, naming the holder and WHAT it is waiting for, and
# waits. The holder's pid and command are written in FILE for the next one to read.
hold_lock() {
  local var=$1 file=$2 who=$3 what=$4 fd holder
  # Appending: the holder's line stays readable until this one has the lock.
  exec {fd}>>"$file" || return 1
  if ! flock -n "$fd"; then
    holder=$(cat "$file" 2>/dev/null)
    echo "$who: waiting for ${holder:-another command} to finish with $what" >&2
    flock "$fd" || return 1
  fi
  printf 'pid %s (%s)\n' "$$" "$who" >"$file"
  printf -v "$var" %s "$fd"
}

# apt-get with its arguments after the first (the name its lines start with), waiting up to
# KVR_APT_LOCK_WAIT seconds (600) while another package run holds apt's locks, as a fresh
# cloud machine's unattended upgrades do at first boot. DPkg::Lock::Timeout makes apt wait
# for the dpkg lock; apt-get update (apt 2.6) gives up on the lists lock at once whatever it
# says, so a refused update is made again until the time is up. A package run that was cut
# short (apt then refuses everything until `dpkg --configure -a`) is finished first, once.
# The waiting line goes to fd APT_WAIT_SAY (stdout unless set: a step whose output goes to a
# log names another).
apt_get_waiting() {
  local who=$1 limit=${KVR_APT_LOCK_WAIT:-600} log rc told= refused= mended=
  shift
  local until=$((SECONDS + limit))
  log=$(mktemp)
  while :; do
    if [ -z "$told" ] && { [ -n "$refused" ] || apt_lock_held; }; then
      told=1
      echo "$who: waiting up to $limit s for another package run to release the apt lock" \
        >&"${APT_WAIT_SAY:-1}"
    fi
    if apt-get -o DPkg::Lock::Timeout=$((until > SECONDS ? until - SECONDS : 1)) "$@" 2>&1 |
      tee "$log"; rc=${PIPESTATUS[0]}; [ "$rc" -eq 0 ]; then
      rm -f "$log"
      return 0
    fi
    if [ -z "$mended" ] && grep -q "^E: dpkg was interrupted" "$log"; then
      mended=1
      echo "$who: an earlier package run was cut short: finishing it (dpkg --configure -a)" \
        >&"${APT_WAIT_SAY:-1}"
      dpkg --configure -a || { rm -f "$log"; return 1; }
      continue
    fi
    if ! grep -q '^E: Could not get lock' "$log" || [ "$SECONDS" -ge "$until" ]; then
      rm -f "$log"
      return "$rc"
    fi
    refused=1
    sleep 5
  done
}

# True while some process holds a lock on one of apt's or dpkg's lock files (by inode, in
# /proc/locks; a match on another file system only costs a needless waiting line).
apt_lock_held() {
  local f inode
  for f in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock \
    /var/cache/apt/archives/lock; do
    inode=$(stat -c %i "$f" 2>/dev/null) || continue
    grep -q ":$inode " /proc/locks 2>/dev/null && return 0
  done
  return 1
}
