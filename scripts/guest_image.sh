# Sourced by guest.sh: the guest's disk image, made once from Debian's packages and kept in
# GUEST_CACHE. Every step is safe to cut anywhere: the next command takes it up or begins it
# again, and nothing the build mounts outlives it.
#
# In GUEST_CACHE: root.tmp/ (the root folder being made; .root-stage says how far it got),
# base.img with base.vmlinuz and base.initrd (the root folder made into an image), and once a
# boot of a copy of it has made the Wine prefix: root.img, vmlinuz, initrd.img and .ready.
# Each step's result is written under a temporary name and renamed when whole, and carries the
# recipe it was made by, so an image made by another recipe is never taken for this one's.

# The first process of every boot. Everything a run does comes from its control folder (shared
# as kvrctl): the job, run with its standard output, its standard error, status lines and stop
# requests on virtio ports of their own, so nothing is parsed out of the kernel's console.
guest_init_script() {
  cat <<'EOF'
#!/bin/sh
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev
mount -o remount,rw /
echo 1 >/proc/sys/kernel/sysrq
modprobe 9pnet_virtio; modprobe 9p; modprobe virtio_console
# A port's name arrives from the host after the device: wait for it.
port() {
  for _ in $(seq 300); do
    for p in /sys/class/virtio-ports/*; do
      [ "$(cat "$p/name" 2>/dev/null)" = "$1" ] && { echo "/dev/${p##*/}"; return; }
    done
    sleep 0.1
  done
  echo /dev/null
}
mkdir -p /kvr
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 kvrctl /kvr; then
  say=$(port kvr.say)
  echo started >"$say"
  bash /kvr/job </dev/null >"$(port kvr.out)" 2>"$(port kvr.err)" 3>"$say" 4<"$(port kvr.stop)"
  echo "$?" >/kvr/rc
fi
sync
echo o >/proc/sysrq-trigger
sleep 30
EOF
}

# The job of the one boot that keeps its changes: a Wine prefix made once, reused by every run.
guest_prepare_job() {
  cat <<'EOF'
export WINEPREFIX=/var/lib/kvr-wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=" LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX" && wineboot -i && wineserver -w
EOF
}

# Makes GUEST_CACHE/root.tmp a Debian 12 root folder with Wine, in a mount namespace of its
# own (run through unshare): the mounts of debootstrap and of the chroot end with it, however
# it ends. Taken up where .root-stage says an earlier one stopped.
guest_make_root() {
  set -e
  local root=$GUEST_CACHE/root.tmp recipe=$1 stage
  stage=$(cat "$GUEST_CACHE/.root-stage" 2>/dev/null || true)
  if [ "$stage" != "$recipe debootstrap" ]; then
    rm -rf --one-file-system "$root"
    debootstrap --include=linux-image-amd64,initramfs-tools,kmod bookworm "$root" \
      "${KVR_GUEST_MIRROR:-http://deb.debian.org/debian}" >"$GUEST_CACHE/debootstrap.log" 2>&1 ||
      { tail -n 20 "$GUEST_CACHE/debootstrap.log" >&2; return 1; }
    echo "$recipe debootstrap" >"$GUEST_CACHE/.root-stage"
  fi
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount -t proc proc "$root/proc"
  mount --bind /dev "$root/dev"
  # A cut earlier run of this step left dpkg half done: apt_get_waiting finishes it first.
  chroot "$root" /bin/bash -ec "$(declare -f apt_get_waiting apt_lock_held)"'
    export DEBIAN_FRONTEND=noninteractive APT_WAIT_SAY=3
    dpkg --add-architecture i386
    apt_get_waiting guest update -q
    apt_get_waiting guest install -y -q --no-install-recommends wine wine32:i386 xvfb \
      xauth cmake locales
    sed -i "s/^# *en_US.UTF-8/en_US.UTF-8/" /etc/locale.gen && locale-gen
    apt-get clean' 3>&2 >"$GUEST_CACHE/packages.log" 2>&1 ||
    { tail -n 20 "$GUEST_CACHE/packages.log" >&2; return 1; }
  guest_init_script >"$root/sbin/kvr-guest-init"
  chmod +x "$root/sbin/kvr-guest-init"
}

# What makes the image: a change to any of it makes the next command build a new one.
guest_recipe() {
  declare -f guest_init_script guest_prepare_job guest_make_root | sha256sum | cut -c1-16
}

# Unmounts what an earlier builder, which mounted on the host itself, left mounted under DIR
# when it was stopped: removing the folder would otherwise reach through into the host's /dev.
guest_unmount_left() {
  local dir=$1 target
  awk '{print $5}' /proc/self/mountinfo | while read -r target; do
    target=$(printf '%b' "$target")
    case $target in "$dir"/*) echo "$target" ;; esac
  done | sort -r | while read -r target; do
    echo "guest: unmounting $target, left by an image build that was stopped" >&2
    umount -l "$target"
  done
}

# Removes DIR, never crossing into another file system; says so and fails where it cannot.
guest_remove() {
  [ -e "$1" ] || [ -L "$1" ] || return 0
  rm -rf --one-file-system -- "$1" ||
    { echo "guest: could not remove $1 (something is mounted under it?)" >&2; return 1; }
}

# Makes the image by the current recipe, taking up what an earlier build left. Run holding
# the image lock.
guest_build_image() {
  local recipe c=$GUEST_CACHE
  recipe=$(guest_recipe)
  guest_unmount_left "$c"
  # What a build stopped during its prefix's boot, or an older builder, left.
  local d
  for d in "$c"/prepare-* "$c/prepare.sh" "$c/.debootstrap-done" "$c/.packages-done" \
    "$c/root.img.new"; do
    guest_remove "$d" || return 1
  done
  if [ "$(cat "$c/base.recipe" 2>/dev/null)" != "$recipe" ] || [ ! -e "$c/base.img" ] ||
    [ ! -e "$c/base.vmlinuz" ] || [ ! -e "$c/base.initrd" ]; then
    echo "guest: making the Debian 12 guest image in $c (once, about ten minutes)" >&2
    [ "$(cat "$c/.root-stage" 2>/dev/null)" = "$recipe debootstrap" ] ||
      guest_remove "$c/root.tmp" || return 1
    unshare --mount --propagation private -- bash -c \
      'source "$1/lib.sh"; source "$1/guest_image.sh"; GUEST_CACHE=$2; guest_make_root "$3"' \
      _ "$GUEST_SCRIPTS" "$c" "$recipe" || return 1
    local root=$c/root.tmp
    rm -f "$c/base.recipe"
    cp "$(ls "$root"/boot/vmlinuz-* | tail -n1)" "$c/base.vmlinuz" || return 1
    cp "$(ls "$root"/boot/initrd.img-* | tail -n1)" "$c/base.initrd" || return 1
    rm -f "$c/base.img.new"
    mkfs.ext4 -q -F -L kvr-root -d "$root" "$c/base.img.new" 6G >/dev/null || return 1
    mv "$c/base.img.new" "$c/base.img"
    echo "$recipe" >"$c/base.recipe"
    # The image holds it all: the root folder (about 2 GB) would only fill the cache.
    guest_remove "$root" || return 1
    rm -f "$c/.root-stage"
  fi
  # The prefix is made on a copy, so a boot that fails costs only itself.
  echo "guest: making the Wine prefix in the guest image" >&2
  rm -f "$c/prep.img"
  cp --sparse=always "$c/base.img" "$c/prep.img" || return 1
  local ctl rc=0
  ctl=$(mktemp -d "$c/prepare-XXXXXX")
  guest_prepare_job >"$ctl/job"
  GUEST_SHARES=()
  guest_boot "$ctl" "$c/prep.img" prepare "$c/base.vmlinuz" "$c/base.initrd" || rc=$?
  guest_remove "$ctl"
  [ "$rc" -eq 0 ] || { echo "guest: could not make the Wine prefix (status $rc)" >&2; return "$rc"; }
  # Until .ready names this recipe, the base is kept: a build stopped here prepares again.
  cp "$c/base.vmlinuz" "$c/vmlinuz.new" && cp "$c/base.initrd" "$c/initrd.img.new" || return 1
  mv "$c/vmlinuz.new" "$c/vmlinuz"
  mv "$c/initrd.img.new" "$c/initrd.img"
  mv "$c/prep.img" "$c/root.img"
  echo "$recipe" >"$c/.ready"
  rm -f "$c/base.img" "$c/base.recipe" "$c/base.vmlinuz" "$c/base.initrd"
}

# The image, made first where it is missing or was made by another recipe. A second command
# meanwhile waits for it, saying so.
guest_ensure_image() {
  local recipe
  recipe=$(guest_recipe)
  [ "$(cat "$GUEST_CACHE/.ready" 2>/dev/null)" = "$recipe" ] && return 0
  mkdir -p "$GUEST_CACHE" || return 1
  (
    hold_lock lock "$GUEST_CACHE.lock" guest "the guest image in $GUEST_CACHE" || exit 1
    [ "$(cat "$GUEST_CACHE/.ready" 2>/dev/null)" = "$recipe" ] || guest_build_image
  )
}
