#!/usr/bin/env bash
# Runs one discovery case of a test binary inside network namespaces made
# for it, and removes them again whatever happens.
#   netns-discovery.sh TEST_BINARY broadcast   units' responder in one namespace,
#                                              the client in another, a veth pair
#                                              between them, UDP port 1010 for real
#   netns-discovery.sh TEST_BINARY changeip    the same veth pair; the unit also
#                                              takes an address change (login
#                                              admin / s3cret)
#   netns-discovery.sh TEST_BINARY dnssd       a private system bus and avahi-daemon
#                                              in one namespace; the test publishes
#                                              services there and discovers them
# Only private addresses inside the namespaces are used; nothing reaches a real
# network. Exit code 77 (skipped) when namespaces cannot be made here.
set -uo pipefail

binary=${1:?test binary}
case_name=${2:?broadcast, changeip or dnssd}
source_dir=${TESSIV_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
skip=77

if [[ $(id -u) -ne 0 ]]; then
    echo "netns-discovery: network namespaces need root; skipped"
    exit $skip
fi
for tool in ip python3; do
    command -v "$tool" >/dev/null || { echo "netns-discovery: $tool missing; skipped"; exit $skip; }
done

tag="tsd$$"
# Namespaces of an earlier run that was killed outright (no trap ran): its
# script process is gone, so its namespaces and what runs in them go now.
for stale in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^tsd[0-9]+[ucd]$'); do
    owner=${stale#tsd}
    owner=${owner%?}
    if ! kill -0 "$owner" 2>/dev/null; then
        for pid in $(ip netns pids "$stale" 2>/dev/null); do
            kill -KILL "$pid" 2>/dev/null
        done
        ip netns del "$stale" 2>/dev/null
        rm -rf "/tmp/tessiv-netns-$owner-"*
    fi
done
work=$(mktemp -d "/tmp/tessiv-netns-$$-$case_name.XXXXXX")
namespaces=()
pids=()

cleanup() {
    local pid ns
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    for ns in "${namespaces[@]}"; do
        # Whatever the test left running in its namespace (its publishers) ends with it.
        for pid in $(ip netns pids "$ns" 2>/dev/null); do
            kill -KILL "$pid" 2>/dev/null
        done
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

make_namespace() {
    local ns=$1
    if ! ip netns add "$ns" 2>"$work/netns.err"; then
        echo "netns-discovery: cannot create a network namespace: $(cat "$work/netns.err"); skipped"
        exit $skip
    fi
    namespaces+=("$ns")
    ip -n "$ns" link set lo up
}

# Waits up to $2 seconds for a line matching $3 in file $1.
wait_for_line() {
    local file=$1 seconds=$2 pattern=$3
    for _ in $(seq $((seconds * 10))); do
        grep -q -- "$pattern" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# The veth pair with the responder in the units' namespace; $1 is the test
# function to run in the client's namespace (empty: all), the rest are the
# responder's options.
run_veth() {
    local function=$1
    shift
    local units="${tag}u" client="${tag}c"
    make_namespace "$units"
    make_namespace "$client"
    ip -n "$client" link add vc type veth peer name vu netns "$units" || exit 1
    ip -n "$client" addr add 10.213.0.1/24 dev vc
    ip -n "$units" addr add 10.213.0.2/24 dev vu
    ip -n "$client" link set vc up
    ip -n "$units" link set vu up
    # The limited broadcast 255.255.255.255 needs a route; it stays on the veth.
    ip -n "$client" route add default dev vc
    ip -n "$units" route add default dev vu

    ip netns exec "$units" python3 -u "$source_dir/tools/unit-emulator/discovery.py" \
        --bind 0.0.0.0 --port 1010 --reply-address 255.255.255.255 "$@" \
        >"$work/responder.out" 2>"$work/responder.log" &
    pids+=($!)
    if ! wait_for_line "$work/responder.out" 15 '"ready": true'; then
        echo "netns-discovery: responder not ready"; cat "$work/responder.log"; exit 1
    fi

    ip netns exec "$client" env TESSIV_NETNS_CASE="$case_name" \
        TESSIV_RESPONDER_READY="$(head -n 1 "$work/responder.out")" \
        DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus-here" AVAHI_COMPAT_NOWARN=1 \
        "$binary" $function
    local rc=$?
    echo "--- responder log"; cat "$work/responder.log"
    return $rc
}

run_broadcast() {
    run_veth broadcastAcrossVeth --units 2 --reply-sizes 504,760 --repeat 2 --junk-sizes 52,503,761
}

run_changeip() {
    run_veth "" --units 1 --user admin --password s3cret
}

run_dnssd() {
    local ns="${tag}d"
    for tool in dbus-daemon avahi-daemon avahi-publish unshare; do
        command -v "$tool" >/dev/null || { echo "netns-discovery: $tool missing; skipped"; exit $skip; }
    done
    make_namespace "$ns"
    ip -n "$ns" link add dv0 type veth peer name dv1 || exit 1
    ip -n "$ns" addr add 10.214.0.1/24 dev dv0
    ip -n "$ns" addr add 10.214.0.2/24 dev dv1
    ip -n "$ns" link set dv0 up
    ip -n "$ns" link set dv1 up

    # A system bus of our own: its own socket and an open policy, never the host's bus.
    local bus="$work/system_bus_socket"
    cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
    cat >"$work/avahi.conf" <<CONF
[server]
host-name=tessiv-test
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo,dv0,dv1
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
    ip netns exec "$ns" dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile \
        >"$work/dbus.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [[ -S $bus ]] && break; sleep 0.1; done
    [[ -S $bus ]] || { echo "netns-discovery: bus did not start"; cat "$work/dbus.log"; exit 1; }

    # avahi-daemon keeps its pid file and socket in /run/avahi-daemon: give it
    # a private /run in a mount namespace of its own.
    ip netns exec "$ns" unshare --mount --propagation private sh -c \
        'mount -t tmpfs tmpfs /run && mkdir -p /run/avahi-daemon &&
         exec env DBUS_SYSTEM_BUS_ADDRESS="$1" avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$2"' \
        avahi "unix:path=$bus" "$work/avahi.conf" >"$work/avahi.log" 2>&1 &
    pids+=($!)
    if ! wait_for_line "$work/avahi.log" 20 "Server startup complete"; then
        echo "netns-discovery: avahi-daemon not ready"; cat "$work/avahi.log"; exit 1
    fi

    ip netns exec "$ns" env TESSIV_NETNS_CASE=dnssd DBUS_SYSTEM_BUS_ADDRESS="unix:path=$bus" \
        AVAHI_COMPAT_NOWARN=1 "$binary" dnsSdInNamespace
    local rc=$?
    echo "--- avahi-daemon log"; cat "$work/avahi.log"
    return $rc
}

case "$case_name" in
    broadcast) run_broadcast ;;
    changeip) run_changeip ;;
    dnssd) run_dnssd ;;
    *) echo "netns-discovery: unknown case $case_name"; exit 2 ;;
esac
exit $?
