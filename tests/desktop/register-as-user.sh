#!/usr/bin/env bash
# A user who cannot write IBus's folders follows the README: on a session
# like a desktop's (a session bus with dconf, GSettings through dconf, IBus's
# daemon started without IBUS_COMPONENT_PATH and with its registry cache, as
# desktops start it) they run `kqinput --register`, then the one command it
# names, then `ibus engine kqpinyin`, which must select the engine.
#   register-as-user.sh PREFIX
# Run as root it runs the steps as an unprivileged user (nobody) in a fresh
# home; otherwise as the user who runs it. Every process it starts is
# stopped by its pid.
set -euo pipefail
prefix=$(cd "${1:?usage: register-as-user.sh PREFIX}" && pwd)

# The machine's package test installs kqinput into the system's IBus folder
# and cache, which this daemon reads: hold that test's lock shared meanwhile.
if [ "${2:-}" != --as-user ]; then
  lock=/var/lock/kqinput-package-test.lock
  opened=1
  if [ -w "$lock" ] || { [ ! -e "$lock" ] && [ -w "$(dirname "$lock")" ]; }; then
    exec 8>>"$lock"
  elif [ -r "$lock" ]; then
    exec 8<"$lock"
  else
    opened=
  fi
  if [ -n "$opened" ]; then
    flock -s -w 420 8 || { echo "SKIP: the machine's package test keeps the system's IBus folders"; exit 77; }
  fi
fi

if [ "$(id -u)" = 0 ] && [ "${2:-}" != --as-user ]; then
  root=$(mktemp -d "${TMPDIR:-/tmp}/kqregister.XXXXXX")
  trap 'rm -rf "$root"' EXIT
  chmod 755 "$root"
  mkdir "$root/home"
  chown 65534:65534 "$root/home"
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i PATH="$PATH" HOME="$root/home" LSAN_OPTIONS="${LSAN_OPTIONS:-}" TMPDIR="$root/home" \
    bash "$0" "$prefix" --as-user
  exit $?
fi

home=${HOME:?}
mine=
if [ "${2:-}" != --as-user ]; then
  home=$(mktemp -d "${TMPDIR:-/tmp}/kqregister.XXXXXX")
  mine=$home
fi
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
       XDG_RUNTIME_DIR=$home/run GSETTINGS_BACKEND=dconf
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$home/services"
chmod 700 "$XDG_RUNTIME_DIR"
unset IBUS_COMPONENT_PATH IBUS_ADDRESS_FILE DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export IBUS_ADDRESS_FILE=$home/ibus-address XDG_SESSION_TYPE=x11

daemons=()
bus=
xserver=
stop() {
  local pid engines
  # The daemon the address file names last may be one the named command
  # started; each goes by its pid, and the engines it started with it.
  if [ -s "$IBUS_ADDRESS_FILE" ]; then
    daemons+=("$(sed -n 's/^IBUS_DAEMON_PID=//p' "$IBUS_ADDRESS_FILE")")
  fi
  for pid in "${daemons[@]}"; do
    [ -n "$pid" ] || continue
    engines=$(pgrep -P "$pid" || true)
    kill "$pid" 2>/dev/null || true
    for p in $pid $engines; do
      for _ in $(seq 200); do [ -d "/proc/$p" ] || break; sleep 0.05; done
    done
  done
  [ -z "$bus" ] || kill "$bus" 2>/dev/null || true
  [ -z "$xserver" ] || kill "$xserver" 2>/dev/null || true
}
trap 'stop; [ -z "$mine" ] || rm -rf "$mine"' EXIT

# The display (`ibus engine` sets the engine's keyboard layout on it).
exec 3>"$home/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$home/xvfb.log" 2>&1 &
xserver=$!
exec 3>&-
for _ in $(seq 200); do [ -s "$home/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n 1 "$home/display")

# The session bus: only dconf starts on demand.
printf '[D-BUS Service]\nName=ca.desrt.dconf\nExec=/usr/libexec/dconf-service\n' >"$home/services/dconf.service"
cat >"$home/bus.conf" <<EOF
<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=$home</listen><auth>EXTERNAL</auth>
<servicedir>$home/services</servicedir>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
EOF
dbus-daemon --config-file="$home/bus.conf" --fork --print-address=1 --print-pid=1 >"$home/bus.out"
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$home/bus.out")
bus=$(sed -n 2p "$home/bus.out")

# The daemon as a desktop starts it.
ibus-daemon --daemonize --xim
for _ in $(seq 200); do [ -s "$IBUS_ADDRESS_FILE" ] && break; sleep 0.05; done
daemons+=("$(sed -n 's/^IBUS_DAEMON_PID=//p' "$IBUS_ADDRESS_FILE")")
for _ in $(seq 100); do ibus engine >/dev/null 2>&1 && break; ibus list-engine >/dev/null 2>&1 && break; sleep 0.1; done

echo "== kqinput --register"
out=$("$prefix/bin/kqinput" --register 2>&1) || { echo "$out"; echo "FAIL: --register failed"; exit 1; }
echo "$out"
case "$out" in
  *"/usr/share/ibus/component cannot be written; wrote $XDG_DATA_HOME/ibus/component/kqinput.xml"*) ;;
  *"the component is in /usr/share/ibus/component"*) ;;  # an installed copy
  *) echo "FAIL: the component went nowhere a daemon reads"; exit 1 ;;
esac
command=$(printf '%s\n' "$out" | sed -n 's/.*\(run\|with\) `\([^`]*\)`.*/\2/p' | tail -n 1)
if [ -n "$command" ]; then
  echo "== $command"
  old=$(sed -n 's/^IBUS_DAEMON_PID=//p' "$IBUS_ADDRESS_FILE")
  timeout 60 sh -c "$command"
  # A new daemon writes its own address file; wait for one that answers.
  for _ in $(seq 200); do
    now=$(sed -n 's/^IBUS_DAEMON_PID=//p' "$IBUS_ADDRESS_FILE" 2>/dev/null || true)
    if [ -n "$now" ] && { [ "$now" != "$old" ] || [ "$command" != "${command#ibus restart}" ]; }; then
      ibus list-engine >/dev/null 2>&1 && break
    fi
    sleep 0.1
  done
  daemons+=("$(sed -n 's/^IBUS_DAEMON_PID=//p' "$IBUS_ADDRESS_FILE")")
fi

echo "== ibus engine kqpinyin"
ok=
for _ in $(seq 12); do
  if timeout 20 ibus engine kqpinyin 2>/dev/null && [ "$(timeout 20 ibus engine 2>/dev/null)" = kqpinyin ]; then
    ok=1
    break
  fi
  sleep 1
done
[ -n "$ok" ] || { echo "FAIL: ibus engine kqpinyin did not select it"; exit 1; }
echo "selected: $(ibus engine)"
