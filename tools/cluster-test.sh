#!/usr/bin/env bash
# cluster-test: the booth files on a real network file system. Starts
# GlusterFS on this host (one brick, the client caches off), mounts the volume
# twice as two machines would, runs `pollwick fscheck` across the two mounts,
# then the soak with its nodes split over both while one client's FUSE daemon
# is killed mid-run and its mount made again. Passes when fscheck passes, the
# soak finds no problem, the nodes on the new mount went on voting, and both
# mounts show the same bytes after. Everything it started is stopped and
# removed on every exit, a failed one too.
#
#   tools/cluster-test.sh [BUILD_DIR]     default build; `make cluster-test`
#
# CLUSTER_TIME (seconds of soak, default 40) and CLUSTER_NODES (default 8).
# Needs root and /dev/fuse; without them it says so and exits 0. Installs
# Debian's glusterfs-server and glusterfs-client when they are missing.
set -uo pipefail

build=$(realpath "${1:-build}")
soak_time=${CLUSTER_TIME:-40}
nodes=${CLUSTER_NODES:-8}
mount_options=attribute-timeout=0,entry-timeout=0,negative-timeout=0,direct-io-mode=enable
caches_off="quick-read io-cache read-ahead write-behind stat-prefetch open-behind readdir-ahead client-io-threads"
started=$SECONDS

say() { echo "cluster-test: $*"; }
skip() {
    say "skipped: $*"
    exit 0
}
fail() {
    say "FAILED: $*"
    exit 1
}

[ "$(id -u)" = 0 ] || skip "needs root (GlusterFS's daemons and FUSE mounts)"
[ -c /dev/fuse ] || skip "needs /dev/fuse (no FUSE in this system)"
[ -x "$build/pollwick" ] && [ -x "$build/soak" ] || fail "$build/pollwick or $build/soak not built"
if ! command -v glusterd >/dev/null || ! command -v mount.glusterfs >/dev/null; then
    say "installing glusterfs-server and glusterfs-client"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q glusterfs-server glusterfs-client >/dev/null 2>&1 ||
        { apt-get update -q >/dev/null 2>&1 &&
            apt-get install -y -q glusterfs-server glusterfs-client >/dev/null 2>&1; } ||
        skip "glusterfs-server and glusterfs-client cannot be installed here (apt-get failed)"
fi

scratch=$(mktemp -d /tmp/pollwick-cluster.XXXXXX) || fail "no scratch directory"
volume=pollwick-$$
brick=$scratch/brick
mount_a=$scratch/a
mount_b=$scratch/b
our_glusterd=""
soak_pid=""
watchdog=""
mkdir -p "$brick" "$mount_a" "$mount_b"

gluster_cli() { timeout 60 gluster --mode=script "$@"; }

# The pid of the FUSE daemon serving MOUNT (its command line ends in it).
fuse_daemon() {
    local proc line
    for proc in /proc/[0-9]*; do
        line=$({ tr '\0' ' ' <"$proc/cmdline"; } 2>/dev/null) || continue
        case "$line" in
        */glusterfs\ *" $1 ") echo "${proc#/proc/}" ;;
        esac
    done
}

# Waits up to SECONDS for COMMAND to succeed, looking every 0.1 s.
wait_for() {
    local limit=$(($1 * 10)) i
    shift
    for ((i = 0; i < limit; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

glusterd_answers() { gluster_cli pool list >/dev/null 2>&1; }

mount_volume() {
    timeout 60 mount -t glusterfs -o "$mount_options,log-file=$scratch/client-${1##*/}.log" \
        "127.0.0.1:/$volume" "$1" && is_mounted "$1"
}

# By the kernel's table: a dead FUSE mount fails `mountpoint`'s stat.
is_mounted() { awk -v m="$1" '$5 == m { found = 1 } END { exit !found }' /proc/self/mountinfo; }

# Ends every call waiting on MOUNT's FUSE daemon, dead or hung, at once: the
# calls fail and their processes can be killed and the mount detached.
abort_fuse() {
    local device
    device=$(awk -v m="$1" '$5 == m { split($3, d, ":"); print d[2] }' /proc/self/mountinfo)
    [ -n "$device" ] || return 0
    [ -d /sys/fs/fuse/connections/"$device" ] ||
        mount -t fusectl fusectl /sys/fs/fuse/connections 2>/dev/null
    [ -w /sys/fs/fuse/connections/"$device"/abort ] &&
        echo 1 >/sys/fs/fuse/connections/"$device"/abort
}

unmount() {
    local pids
    pids=$(fuse_daemon "$1")
    if is_mounted "$1"; then timeout 30 umount "$1" 2>/dev/null || umount -l "$1"; fi
    # A lazily detached mount keeps its daemon while a process still has it open.
    [ -z "$pids" ] || kill -9 $pids 2>/dev/null
}

teardown() {
    local status=$? left=""
    trap - EXIT INT TERM
    [ -z "$watchdog" ] || kill "$watchdog" 2>/dev/null
    # The soak runs in a process group of its own: its nodes go with it,
    # once nothing holds them in a call to a FUSE daemon.
    if [ -n "$soak_pid" ]; then
        abort_fuse "$mount_b"
        abort_fuse "$mount_a"
        kill -9 -- "-$soak_pid" 2>/dev/null
    fi
    [ -z "$soak_pid" ] || wait "$soak_pid" 2>/dev/null
    unmount "$mount_b"
    unmount "$mount_a"
    if gluster_cli volume info "$volume" >/dev/null 2>&1; then
        gluster_cli volume stop "$volume" force >/dev/null 2>&1
        gluster_cli volume delete "$volume" >/dev/null 2>&1 || left+=" the volume $volume"
    fi
    if [ -n "$our_glusterd" ]; then
        kill "$our_glusterd" 2>/dev/null
        wait_for 10 eval '! kill -0 "$our_glusterd" 2>/dev/null' || kill -9 "$our_glusterd" 2>/dev/null
    fi
    brick_log="/var/log/glusterfs/bricks/$(echo "${brick#/}" | tr / -).log"
    # The logs go with the scratch directory: a failure shows their errors first.
    if [ "$status" != 0 ]; then
        grep -hE '\] C \[' "$scratch"/*.log "$brick_log" 2>/dev/null | tail -4 | cut -c1-200
        grep -hE '\] E \[' "$scratch"/*.log "$brick_log" 2>/dev/null | grep -v 'LEASE info' |
            tail -4 | cut -c1-200
    fi
    rm -f "$brick_log"
    if is_mounted "$mount_a" || is_mounted "$mount_b"; then
        left+=" the mounts under $scratch"
    else
        rm -rf "$scratch"
    fi
    if [ -n "$left" ]; then
        say "could not remove$left"
        status=1
    fi
    exit "$status"
}
trap teardown EXIT
trap 'exit 130' INT
trap 'say "FAILED: not done in $deadline s"; exit 1' TERM
# A hung server holds every call on its mounts; a shell's trap waits for the
# command it is in, so the watchdog first frees the calls, then stops us.
deadline=$((soak_time + 120))
(
    trap 'kill $sleeper 2>/dev/null; exit 0' TERM
    sleep "$deadline" &
    sleeper=$!
    wait $sleeper || exit 0
    abort_fuse "$mount_b"
    abort_fuse "$mount_a"
    kill -TERM $$
) &
watchdog=$!

# ---- GlusterFS: one server, one brick, two clients -------------------------
if ! glusterd_answers; then
    glusterd -p "$scratch/glusterd.pid" -l "$scratch/glusterd.log" ||
        fail "glusterd does not start"
    our_glusterd=$(cat "$scratch/glusterd.pid" 2>/dev/null)
    wait_for 30 glusterd_answers || fail "glusterd does not answer: $(tail -3 "$scratch/glusterd.log")"
fi
# The brick is on the root file system here, which gluster refuses without force.
out=$(gluster_cli volume create "$volume" "$(hostname):$brick" force 2>&1) || fail "volume create: $out"
for cache in $caches_off; do
    out=$(gluster_cli volume set "$volume" "performance.$cache" off 2>&1) || fail "volume set $cache: $out"
done
out=$(gluster_cli volume start "$volume" 2>&1) || fail "volume start: $out"
mount_volume "$mount_a" || fail "mounting $mount_a: $(tail -3 "$scratch/client-a.log")"
mount_volume "$mount_b" || fail "mounting $mount_b: $(tail -3 "$scratch/client-b.log")"
say "volume $volume (caches off) mounted at $mount_a and $mount_b"

# ---- fscheck across the two mounts -------------------------------------------
mkdir "$mount_a/fscheck" || fail "mkdir through $mount_a"
"$build/pollwick" fscheck "$mount_a/fscheck" "$mount_b/fscheck" || fail "fscheck"

# ---- the soak across both mounts, one client killed mid-run --------------------
mkdir "$mount_a/soak" || fail "mkdir through $mount_a"
setsid "$build/soak" "$soak_time" "$nodes" "$mount_a/soak" "$mount_b/soak/booths" \
    >"$scratch/soak.out" 2>&1 &
soak_pid=$!

# Votes acknowledged by the nodes working through mount B (the odd ones);
# their ledgers are written through mount A.
votes_through_b() {
    local node total=0 n
    for ((node = 1; node < nodes; node += 2)); do
        n=$(timeout 10 grep -c '^A ' "$mount_a/soak/node$node" 2>/dev/null) || n=0
        total=$((total + n))
    done
    echo "$total"
}
soak_running() { kill -0 "$soak_pid" 2>/dev/null; }
# GlusterFS's FUSE client can hang for good when a process waiting on it for
# a lock is killed: its network threads wait for the interrupted lock call,
# and after its ping timeout (42 s) the mount answers nothing. That is
# GlusterFS's fault, not the booth files', and is said so.
client_hung() { grep -qs 'has not responded in the last' "$scratch"/client-*.log; }
fail_if_hung() {
    client_hung || return 0
    fail "a GlusterFS client stopped answering (its lock-interrupt hang; see docs/SYSOP.md)"
}
b_has_voted() { [ "$(votes_through_b)" -ge 20 ] || ! soak_running || client_hung; }
wait_for "$soak_time" b_has_voted
fail_if_hung
soak_running || fail "the soak ended before the client was killed: $(cat "$scratch/soak.out")"
daemon=$(fuse_daemon "$mount_b")
[ -n "$daemon" ] || fail "no FUSE daemon found for $mount_b"
kill -9 $daemon
killed_at=$SECONDS
b_is_dead() { ! stat "$mount_b/soak" >/dev/null 2>&1; }
wait_for 10 b_is_dead || fail "$mount_b still answers after its daemon was killed"
say "killed the FUSE daemon of $mount_b (pid $daemon) after $(votes_through_b) votes through it"
umount -l "$mount_b" || fail "cannot detach the dead $mount_b"
mount_volume "$mount_b" || fail "mounting $mount_b again: $(tail -3 "$scratch/client-b.log")"
before=$(votes_through_b)
say "mounted $mount_b again after $((SECONDS - killed_at)) s"

soak_done() { ! soak_running || client_hung; }
wait_for "$deadline" soak_done
fail_if_hung
wait "$soak_pid"
soak_status=$?
soak_pid=""
cat "$scratch/soak.out"
# What the nodes logged, by code: the dead client's nodes fail until the
# killer starts them again on the new mount.
if [ -f "$mount_a/soak/booths/error.log" ]; then
    codes=$(sed -n 's/.*: code \([0-9]*\)\r*$/\1/p' "$mount_a/soak/booths/error.log" |
        sort | uniq -c | sort -rn | awk '{printf " %s x%s", $2, $1}')
    say "error.log by code:${codes:- none}"
fi
[ "$soak_status" = 0 ] || fail "the soak found problems"
after=$(votes_through_b)
[ "$after" -gt "$before" ] || fail "no vote went through the new mount of $mount_b"
say "$((after - before)) votes acknowledged through the new mount of $mount_b," \
    "$(cat "$mount_a"/soak/node* | grep -c '^A ') by all nodes"

# Both clients must show the same booth files, byte for byte.
(cd "$mount_a/soak/booths" && ls -A) >"$scratch/list-a" || fail "listing through $mount_a"
(cd "$mount_b/soak/booths" && ls -A) >"$scratch/list-b" || fail "listing through $mount_b"
cmp -s "$scratch/list-a" "$scratch/list-b" || fail "the two mounts list different files"
while read -r name; do
    cmp -s "$mount_a/soak/booths/$name" "$mount_b/soak/booths/$name" ||
        fail "$name differs between the two mounts"
done <"$scratch/list-a"
say "both mounts show the same $(wc -l <"$scratch/list-a") files"
say "passed in $((SECONDS - started)) s"
