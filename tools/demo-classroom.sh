#!/usr/bin/env bash
# Try a classroom on one machine: builds a virtual LAN of N hosts (one
# network namespace each, veth pairs on a bridge in a switch namespace,
# addresses 10.231.0.2 and up, each host with its own MAC address and its
# own QUORLUX_HOME and its own host name: "teacher", "amy", "bob", ...) and
# starts one quorlux window per host on the current display. Each copy runs
# in a UTS namespace of its own with that host name, so the roster shows one
# name per copy rather than the machine's name three times. Ctrl-C, or closing every window, stops the copies and removes
# the LAN again.
#
#   sudo -E tools/demo-classroom.sh [N]      (N = 3 by default, at most 20)
#
# Needs root (network namespaces) and iproute2. Every copy runs inside its
# own namespace and can reach only the other demo hosts; nothing is ever
# started in the machine's own network namespace. The display is passed
# through: X11 over its socket file in /tmp/.X11-unix (a TCP display such
# as "host:0" cannot be reached from inside the namespaces) or Wayland.
# When started through sudo the windows run as the calling user.
set -euo pipefail

N="${1:-3}"
if ! [[ "$N" =~ ^[0-9]+$ ]] || [ "$N" -lt 1 ] || [ "$N" -gt 20 ]; then
  echo "usage: $0 [number of hosts, 1..20]" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "the virtual LAN needs root: run it as  sudo -E $0 $N" >&2
  exit 1
fi
command -v ip >/dev/null || { echo "the virtual LAN needs iproute2 (ip)" >&2; exit 1; }
command -v unshare >/dev/null || { echo "the demo needs unshare (util-linux) for the host names" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: set DISPLAY (or WAYLAND_DISPLAY), e.g. run it from a desktop terminal with sudo -E" >&2
  exit 1
fi
case "${DISPLAY:-}" in
  ?*:*) if [[ "${DISPLAY}" != :* && "${DISPLAY}" != unix:* ]]; then
          echo "DISPLAY=$DISPLAY is a network display; the namespaces can only reach a local one (:N)" >&2
          exit 1
        fi ;;
esac

root="$(cd "$(dirname "$0")/.." && pwd)"
BIN="${QUORLUX_BIN:-$root/build/quorlux}"
[ -x "$BIN" ] || { echo "no program at $BIN: build it first (cmake --build build --target quorlux)" >&2; exit 1; }

prefix="qxd$(( $$ % 100000 ))"
switch="${prefix}sw"
tmp="$(mktemp -d /tmp/quorlux-demo-XXXXXX)"
hosts=()
pids=()

cleanup() {
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for ns in "${hosts[@]}"; do ip netns delete "$ns" 2>/dev/null || true; done
  ip netns delete "$switch" 2>/dev/null || true
  rm -rf "$tmp"
  echo "virtual LAN removed"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ip netns add "$switch"
ip netns exec "$switch" ip link add br0 type bridge
ip netns exec "$switch" ip link set br0 up

# Run the windows as the user who called sudo, when there is one.
as_user=()
if [ -n "${SUDO_UID:-}" ] && [ -n "${SUDO_GID:-}" ] && command -v setpriv >/dev/null; then
  as_user=(setpriv "--reuid=$SUDO_UID" "--regid=$SUDO_GID" --init-groups)
  chown "$SUDO_UID:$SUDO_GID" "$tmp"
fi

for i in $(seq 0 $((N - 1))); do
  ns="${prefix}h$i"
  outer="${prefix}p$i"
  ip_addr="10.231.0.$((i + 2))"
  mac="$(printf '02:51:%02x:%02x:%02x:%02x' $(( ($$ >> 8) & 255 )) $(( $$ & 255 )) $(( (i >> 8) & 255 )) $(( (i + 2) & 255 )))"
  home="$tmp/host$i"
  mkdir -p "$home"
  [ ${#as_user[@]} -gt 0 ] && chown "$SUDO_UID:$SUDO_GID" "$home"
  ip netns add "$ns"
  hosts+=("$ns")
  ip link add "$outer" netns "$switch" type veth peer name eth0 netns "$ns"
  ip netns exec "$switch" ip link set "$outer" master br0 up
  ip netns exec "$ns" ip link set eth0 address "$mac"
  ip netns exec "$ns" ip addr add "$ip_addr/24" broadcast 10.231.0.255 dev eth0
  ip netns exec "$ns" ip link set eth0 up
  ip netns exec "$ns" ip link set lo up
  # Without a route a send to 255.255.255.255 fails with "Network is unreachable".
  ip netns exec "$ns" ip route add default dev eth0
done

# One host name per copy (the copies name their users after it).
names=(teacher amy bob carol dave erin frank grace heidi ivan judy ken lily mike nora oscar peggy quinn rose sam)

for i in $(seq 0 $((N - 1))); do
  ns="${hosts[$i]}"
  name="${names[$i]}"
  # unshare --uts: a host name that only this copy sees; set as root, then
  # the program runs as the calling user.
  ip netns exec "$ns" unshare --uts -- sh -c 'hostname "$1" && shift && exec "$@"' sh "$name" \
      "${as_user[@]}" env \
      DISPLAY="${DISPLAY:-}" XAUTHORITY="${XAUTHORITY:-}" WAYLAND_DISPLAY="${WAYLAND_DISPLAY:-}" \
      XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-}" QUORLUX_HOME="$tmp/host$i" \
      "$BIN" >"$tmp/host$i.out" 2>&1 &
  pids+=("$!")
  echo "host $i: \"$name\", namespace $ns, address 10.231.0.$((i + 2)), home $tmp/host$i"
done

echo "$N windows started; close them all or press Ctrl-C to end the demo"
for pid in "${pids[@]}"; do wait "$pid" || true; done
