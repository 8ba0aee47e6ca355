#!/usr/bin/env bash
# The Debian package on this machine, as a user gets it: builds it (make deb),
# checks it with lintian, installs it with apt, types 你好 through the installed
# engine on an ibus-daemon that finds the system component by itself, types
# the demo lines in the installed kqedit, upgrades over it, sees apt refuse a
# downgrade, removes it, and checks that no file of it remains and that the
# user's folders were never touched by the package.
#
#   tests/package/install-and-type.sh SOURCE_DIR KQ_IBUS_CLIENT
#
# Installing needs root (CI runs as root) or sudo without a password; without
# either it skips (exit 77). Runs on this machine are serialised by a lock, so
# concurrent test runs never install over each other. A kqinput that this test
# did not install is left alone (skip). Every session has its own bus, X
# server and daemon, stopped by pid.
set -euo pipefail

if [ "${1:-}" = --ibus-session ]; then
  # ---- inside dbus-run-session: a daemon as a desktop starts it ----
  client=$2 expect=$3
  export IBUS_ADDRESS_FILE=$KQ_TEST_TMP/ibus/address
  mkdir -p "$KQ_TEST_TMP/ibus"
  rm -f "$IBUS_ADDRESS_FILE"
  unset IBUS_COMPONENT_PATH DISPLAY WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=offscreen
  ibus-daemon --panel=disable --config=disable >/dev/null 2>&1 &
  daemon=$!
  stop() {
    local engines
    engines=$(pgrep -P "$daemon" -x kqinput || true)
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
    for pid in $engines; do
      for _ in $(seq 200); do [ -d "/proc/$pid" ] || break; sleep 0.05; done
    done
  }
  trap stop EXIT
  for _ in $(seq 200); do [ -s "$IBUS_ADDRESS_FILE" ] && break; sleep 0.05; done
  out=$("$client" "context test" focus "engine kqpinyin" "type nihao " 2>&1) || {
    echo "$out"
    exit 1
  }
  if ! grep -q "\"signal\":\"commit\",\"text\":\"$expect\"" <<<"$out"; then
    echo "$out"
    echo "no commit of $expect" >&2
    exit 1
  fi
  # The daemon started the installed program, found in the system folder.
  pgrep -P "$daemon" -x kqinput >/dev/null || { echo "the daemon runs no kqinput" >&2; exit 1; }
  [ "$(readlink "/proc/$(pgrep -P "$daemon" -x kqinput | head -1)/exe")" = /usr/bin/kqinput ] || {
    echo "the engine is not /usr/bin/kqinput" >&2
    exit 1
  }
  exit 0
fi

src=$(cd "${1:?usage: install-and-type.sh SOURCE_DIR KQ_IBUS_CLIENT}" && pwd)
client=${2:?usage: install-and-type.sh SOURCE_DIR KQ_IBUS_CLIENT}
here=$src/tests/package
bus_conf=$src/tests/support/private-session-bus.conf
lock=/var/lock/kqinput-package-test.lock
# Set while this test's own kqinput is installed, so that a run killed
# half-way is cleaned up by the next one instead of being taken for a user's.
marker=/var/lock/kqinput-package-test.installed

say() { echo "package test: $*"; }
fail() {
  echo "package test: FAILED: $*" >&2
  exit 1
}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then
    sudo=(sudo -n)
  else
    say "skipped: installing a package needs root or sudo without a password"
    exit 77
  fi
fi
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=900)
# Installs a local package file, after apt's dry run has shown that it
# installs nothing else: no package is fetched from outside.
apt_install() {
  local file=$1 others
  others=$(cd "$tmp" && apt-get install -s -q "./$file" 2>&1 | awk '/^Inst / && $2 != "kqinput" {print $2}')
  if [ -n "$others" ]; then
    fail "installing $file would fetch $(echo $others) (run scripts/setup)"
  fi
  (cd "$tmp" && "${apt[@]}" install "./$file" >"$tmp/apt.log" 2>&1)
}

# ---- the package, built and checked ----
version=$(sed -n 's/^project(KQInput VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
say "make deb"
build_log=$(env -u MAKEFLAGS -u MAKELEVEL make -C "$src" --no-print-directory deb JOBS="${KQ_JOBS:-5}" 2>&1) || {
  echo "$build_log"
  fail "make deb"
}
deb=$src/build/release/kqinput_${version}_amd64.deb
[ -f "$deb" ] || fail "make deb left no $deb"

# Errors and warnings fail; none is kept today. A warning kept goes into
# --suppress-tags with its reason beside it.
say "lintian"
lint_status=0
lint=$(lintian --fail-on error,warning "$deb" 2>&1) || lint_status=$?
grep -v 'running with root privileges' <<<"$lint" || true
[ "$lint_status" = 0 ] || fail "lintian reports errors or warnings"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kqinput-package.XXXXXX")
chmod 755 "$tmp"
export KQ_TEST_TMP=$tmp
cleanup_installed=
cache_existed=
cleanup() {
  if [ -n "$cleanup_installed" ]; then
    "${apt[@]}" purge kqinput >/dev/null 2>&1 || "${sudo[@]}" dpkg -P kqinput >/dev/null 2>&1 || true
    "${sudo[@]}" rm -f "$marker"
  fi
  # ibus write-cache made the system cache; a machine without one gets none back.
  if [ -z "$cache_existed" ] && [ -n "${lock_held:-}" ]; then "${sudo[@]}" rm -rf /var/cache/ibus; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# No file of the package may name the folder it was built in.
dpkg-deb -x "$deb" "$tmp/contents"
if grep -rla -F "$src" "$tmp/contents"; then fail "these files name the build folder $src"; fi
# The upgrade: the same files under a higher version.
dpkg-deb -R "$deb" "$tmp/next"
sed -i "s/^Version: .*/Version: ${version}+1/" "$tmp/next/DEBIAN/control"
next=$tmp/kqinput_${version}+1_amd64.deb
dpkg-deb --root-owner-group -Zxz -b "$tmp/next" "$next" >/dev/null
cp "$deb" "$tmp/"
deb=$tmp/$(basename "$deb")

# The test user: fresh folders, a file of their own in the data folder. apt
# runs with them too, so a maintainer script writing there would show.
for d in home data config cache run; do mkdir -p "$tmp/$d"; done
chmod 700 "$tmp/run"
export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache \
       XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_DATA_HOME/KQInput"
echo "the user's own file" >"$XDG_DATA_HOME/KQInput/notes.txt"
snapshot() { (cd "$tmp" && find home data config -printf '%p %s %m\n' | sort && find home data config -type f -exec sha256sum {} + | sort); }

# ---- on this machine, one run at a time ----
exec 9>"$lock"
say "waiting for the machine's package lock"
flock -w 1800 9 || fail "the lock $lock stays taken"
lock_held=1
status=$(dpkg-query -W -f='${db:Status-Status}' kqinput 2>/dev/null || true)
if [ "$status" = installed ] || [ "$status" = half-installed ] || [ "$status" = unpacked ] || \
   [ "$status" = half-configured ]; then
  if [ -e "$marker" ]; then
    say "removing the kqinput an interrupted run left"
    "${apt[@]}" purge kqinput >/dev/null || "${sudo[@]}" dpkg -P kqinput >/dev/null
    "${sudo[@]}" rm -f "$marker"
  else
    say "skipped: kqinput is installed on this machine, and not by this test; it is left alone"
    lock_held=
    exit 77
  fi
fi
[ -e /var/cache/ibus ] && cache_existed=1

# What of the package's paths is there before it: those stay, the rest goes.
mapfile -t paths < <(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$')
declare -A before=()
for p in "${paths[@]}"; do [ -e "$p" ] && before[$p]=1; done
before_snapshot=$(snapshot)

say "apt-get install ./$(basename "$deb")"
"${sudo[@]}" touch "$marker"
cleanup_installed=1
apt_install "$(basename "$deb")" || { cat "$tmp/apt.log"; fail "apt-get install"; }
[ "$(dpkg-query -W -f='${Version}' kqinput)" = "$version" ] || fail "not installed as $version"
mapfile -t listed < <(dpkg -L kqinput)
if command -v ibus >/dev/null 2>&1; then
  grep -qa com.moxetta.inputmethod.KQInput /var/cache/ibus/bus/registry 2>/dev/null ||
    fail "the postinst left IBus's system cache without the component"
fi
[ "$(snapshot)" = "$before_snapshot" ] || fail "installing changed the user's folders"

say "typing nihao through the installed engine"
dbus-run-session --config-file="$bus_conf" -- "$0" --ibus-session "$client" 你好 || fail "no 你好 from the installed engine"

say "kqedit from the package types the demo lines"
demo=$(env -u DISPLAY -u WAYLAND_DISPLAY "$src/scripts/run-main" /usr "$tmp/shots" 2>&1) || { echo "$demo"; fail "run-main /usr"; }
grep -q '^committed: 你好' <<<"$demo" || { echo "$demo"; fail "kqedit committed no 你好"; }
lines=$(grep -cv '^\(#\|$\)' "$src/data/demo/sentences.keys")
[ "$(grep -c '^committed: .' <<<"$demo")" = "$lines" ] || { echo "$demo"; fail "not every demo line was committed"; }

say "upgrade to ${version}+1"
typed=$(snapshot)
apt_install "$(basename "$next")" || { cat "$tmp/apt.log"; fail "the upgrade"; }
[ "$(dpkg-query -W -f='${Version}' kqinput)" = "${version}+1" ] || fail "not upgraded"
[ "$(snapshot)" = "$typed" ] || fail "the upgrade changed the user's folders"
dbus-run-session --config-file="$bus_conf" -- "$0" --ibus-session "$client" 你好 || fail "no 你好 after the upgrade"
typed=$(snapshot)

say "a downgrade is refused"
if apt_install "$(basename "$deb")"; then
  fail "apt downgraded to $version"
fi
grep -q -i downgrade "$tmp/apt.log" || { cat "$tmp/apt.log"; fail "apt failed otherwise than by refusing a downgrade"; }
[ "$(dpkg-query -W -f='${Version}' kqinput)" = "${version}+1" ] || fail "the refused downgrade changed the package"

say "apt-get remove kqinput"
"${apt[@]}" remove kqinput >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; fail "apt-get remove"; }
status=$(dpkg-query -W -f='${db:Status-Status}' kqinput 2>/dev/null || true)
[ "$status" = config-files ] || fail "after the removal dpkg says: ${status:-nothing}"
# dpkg keeps only its record and the postrm (no conffiles), for a purge.
[ -z "$(dpkg-query -L kqinput 2>/dev/null | grep '^/' | grep -v '^/\.$' || true)" ] || fail "dpkg still lists files of kqinput"
left=0
for p in "${listed[@]}" "${paths[@]}"; do
  if [ -z "${before[$p]:-}" ] && [ -e "$p" ]; then
    echo "left behind: $p" >&2
    left=1
  fi
done
[ "$left" = 0 ] || fail "files of the package remain"
if [ -e /var/cache/ibus/bus/registry ] && grep -qa com.moxetta.inputmethod.KQInput /var/cache/ibus/bus/registry; then
  fail "IBus's system cache still lists the removed component"
fi
[ "$(snapshot)" = "$typed" ] || fail "removing changed the user's folders"
# The purge drops dpkg's record too, so the machine is as before.
"${apt[@]}" purge kqinput >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; fail "apt-get purge"; }
cleanup_installed=
"${sudo[@]}" rm -f "$marker"
! dpkg-query -W kqinput >/dev/null 2>&1 || fail "dpkg still knows kqinput after the purge"
[ "$(snapshot)" = "$typed" ] || fail "purging changed the user's folders"
say "passed: ${#listed[@]} paths installed, upgraded, refused a downgrade, all removed"
