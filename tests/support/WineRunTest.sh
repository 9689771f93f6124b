#!/usr/bin/env bash
# scripts/wine-run with a state folder of its own, next to the suite's shared one: exit codes pass
# through, everything runs inside the Debian 13 root with its mounts private to those processes,
# and --stop, also after failed and killed runs, ends every process of its own prefix and nothing
# of the other one.
#   WineRunTest.sh WINE_RUN SHARED_STATE SCRATCH_PARENT
set -u
wine_run="$1"
shared="$2"
scratch="$(mktemp -d "$3/wine-run.XXXXXX")"
root="${ZUNO_WINE_ROOT:-/var/lib/zuno/debian13}"
state="$scratch/state"

fail=0
bad() {
  echo "FAIL $*"
  fail=1
}

# Process ids whose environment names this prefix.
prefix_pids() {
  local want="WINEPREFIX=$1/prefix" p
  for p in /proc/[0-9]*; do
    if tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qxF "$want"; then
      echo "${p#/proc/}"
    fi
  done
}
host_mounts_in_root() {
  grep -c " $root[/ ]" /proc/self/mountinfo
}

cleanup() {
  "$wine_run" --state "$state" --stop >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT

"$wine_run" --state "$state" --start || bad "--start failed"
read -r _ xvfb <"$state/xvfb.info" || bad "--start wrote no display"
own="$(prefix_pids "$state")"
[ -n "$own" ] || bad "no Wine process is left running after --start"
# Alive, and not a zombie left for a parent that does not reap.
alive() {
  [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat")" != Z ]
}
for p in $xvfb $(pgrep -x wineserver64) $(pgrep -x wineserver); do
  tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$state/prefix" || continue
  [ "$(readlink "/proc/$p/root")" = "$root" ] || bad "process $p runs outside the root"
  # Its mounts (proc and the folders bound in) are its namespace's alone.
  [ "$(readlink "/proc/$p/ns/mnt")" != "$(readlink /proc/self/ns/mnt)" ] ||
    bad "process $p shares this machine's mounts"
  grep -q " /proc .* - proc " "/proc/$p/mountinfo" || bad "process $p has no proc"
  grep -q " /tmp " "/proc/$p/mountinfo" || bad "process $p has no /tmp bound in"
done
[ "$(host_mounts_in_root)" -eq 0 ] || bad "mounts inside the root are visible on the machine"

"$wine_run" --state "$state" cmd /c exit 3
rc=$?
[ $rc -eq 3 ] || bad "cmd /c exit 3 gave $rc"
out="$("$wine_run" --state "$state" cmd /c echo through 2>/dev/null)"
[ "$(tr -d '\r' <<<"$out")" = "through" ] || bad "output is [$out]"
"$wine_run" --state "$state" "$scratch/missing.exe" 2>/dev/null && bad "a missing program succeeded"
# A run killed midway, as ctest does at a timeout.
"$wine_run" --state "$state" cmd /c exit 0 &
kill -9 $!
wait $! 2>/dev/null

"$wine_run" --state "$state" --stop || bad "--stop failed"
# The processes told to end take their moment to go; only ones still there after 30 s count.
for _ in $(seq 1 300); do
  [ -z "$(prefix_pids "$state")" ] && ! alive "$xvfb" && break
  sleep 0.1
done
left="$(prefix_pids "$state")"
[ -z "$left" ] && ! alive "$xvfb" ||
  bad "processes left after --stop: ${left//$'\n'/ } (display $xvfb)"
[ "$(host_mounts_in_root)" -eq 0 ] || bad "mounts inside the root are left on the machine"

# The suite's own prefix, used by other tests right now, still serves.
[ -n "$(prefix_pids "$shared")" ] || bad "--stop ended the shared prefix's processes"
"$wine_run" --state "$shared" cmd /c exit 4
rc=$?
[ $rc -eq 4 ] || bad "the shared prefix gave $rc after the other --stop"

[ $fail -eq 0 ] && echo "ok   exit codes, output, the root's private mounts, --stop of its own prefix only"
exit $fail
