#!/usr/bin/env bash
# A virtual LAN for demos: N hosts as network namespaces on one bridge
# (10.231.0.2 and up, own MAC and QUORLUX_HOME each), nothing touching the
# machine's own network. Needs root.
#
#   tools/vlan.sh up N            build hosts 0..N-1 (prefix $VLAN, default "qxdemo")
#   tools/vlan.sh peer I          run quorl-peer on host I (stdin/stdout JSON lines)
#   tools/vlan.sh exec I CMD...   run any command on host I
#   tools/vlan.sh down            remove every host, the switch and the homes
#   tools/vlan.sh demo N          up N, start a peer on each, print their
#                                 rosters after a few seconds, then down
set -euo pipefail
prefix=${VLAN:-qxdemo}
root=/tmp/$prefix-homes
here=$(cd "$(dirname "$0")/.." && pwd)
peer=${QUORL_PEER:-$here/build/tools/quorl-peer}

need_root() { [ "$(id -u)" -eq 0 ] || { echo "the virtual LAN needs root (network namespaces)" >&2; exit 1; }; }

up() {
  need_root
  local n=$1
  ip netns add "${prefix}sw"
  ip netns exec "${prefix}sw" ip link add br0 type bridge
  ip netns exec "${prefix}sw" ip link set br0 up
  for ((i = 0; i < n; i++)); do
    local ns=${prefix}h$i outer=${prefix}p$i addr=10.231.0.$((i + 2))
    ip netns add "$ns"
    ip link add "$outer" netns "${prefix}sw" type veth peer name eth0 netns "$ns"
    ip netns exec "${prefix}sw" ip link set "$outer" master br0 up
    ip netns exec "$ns" ip link set eth0 address "$(printf '02:51:de:00:%02x:%02x' $(((i + 2) >> 8)) $(((i + 2) & 255)))"
    ip netns exec "$ns" ip addr add "$addr/24" broadcast 10.231.0.255 dev eth0
    ip netns exec "$ns" ip link set eth0 up
    ip netns exec "$ns" ip link set lo up
    ip netns exec "$ns" ip route add default dev eth0
    mkdir -p "$root/host$i"
    echo "host $i: namespace $ns address $addr home $root/host$i"
  done
  # Permanent neighbour entries: the kernel's shared ARP table would
  # overflow past about 32 hosts (docs/virtual-lan.md).
  for ((i = 0; i < n; i++)); do
    for ((j = 0; j < n; j++)); do
      [ "$i" -eq "$j" ] && continue
      printf 'neigh replace 10.231.0.%d lladdr 02:51:de:00:%02x:%02x dev eth0 nud permanent\n' \
        $((j + 2)) $(((j + 2) >> 8)) $(((j + 2) & 255))
    done | ip -n "${prefix}h$i" -batch -
  done
}

down() {
  need_root
  for ns in $(ip netns list | awk '{print $1}' | grep -E "^${prefix}(h[0-9]+|sw)$" || true); do
    ip netns delete "$ns"
  done
  rm -rf "$root"
}

case ${1:-} in
  up) up "${2:?number of hosts}" ;;
  down) down ;;
  peer) need_root; exec ip netns exec "${prefix}h$2" env QUORLUX_HOME="$root/host$2" "$peer" ;;
  exec) need_root; i=$2; shift 2; exec ip netns exec "${prefix}h$i" env QUORLUX_HOME="$root/host$i" "$@" ;;
  demo)
    n=${2:-3}
    trap down EXIT
    up "$n"
    pids=()
    for ((i = 0; i < n; i++)); do
      (sleep 4; echo '{"cmd":"roster"}'; sleep 1; echo '{"cmd":"quit"}') |
        ip netns exec "${prefix}h$i" env QUORLUX_HOME="$root/host$i" "$peer" >"$root/out$i.jsonl" &
      pids+=($!)
      sleep 0.3
    done
    for p in "${pids[@]}"; do wait "$p"; done
    for ((i = 0; i < n; i++)); do
      echo "== host $i"; grep -E '"event":"(notice|roster)"' "$root/out$i.jsonl" | tail -3
    done
    ;;
  *) sed -n '2,13p' "$0"; exit 2 ;;
esac
