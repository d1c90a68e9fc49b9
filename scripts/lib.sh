# Shared by the scripts: install what is missing, fail loudly.
set -euo pipefail

TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export DEBIAN_FRONTEND=noninteractive

die() { echo "error: $*" >&2; exit 1; }
step() { echo "==> $*"; }

# Debian packages the build, the tests and the try-it script need.
# FLTK's CMake targets name the X extension libraries by their .so links,
# which only the -dev packages provide.  Its config file also stops configure
# when /usr/bin/fluid is missing (whatever FLTK_SKIP_FLUID says), and fluid
# comes from a package that libfltk1.3-dev only recommends.
PACKAGES_BUILD=(build-essential cmake g++ libfltk1.3-dev fluid libxinerama-dev libxcursor-dev
  libxfixes-dev libxrender-dev libxft-dev libfontconfig-dev libcairo2-dev libxext-dev
  libsm-dev libice-dev)
PACKAGES_TEST=(libgtest-dev googletest xvfb xauth xdotool xclip x11-apps x11-utils imagemagick
  python3 locales clang libclang-rt-14-dev libxmlrpc-c++8-dev libxmlrpc-core-c3-dev
  libbenchmark-dev procps strace libtsan2)
# The Debian package and its checks (scripts/package): CPack's DEB generator
# finds the program among the files with file(1) and works out its Depends
# with dpkg-shlibdeps (dpkg-dev, which also gives the build flags); then the
# desktop entry, the manual page, and a run of the packaged program under
# Xvfb, its windows read with xdotool and xprop.
PACKAGES_PACKAGE=(dpkg-dev file desktop-file-utils man-db xvfb xdotool x11-utils python3)

install_missing() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  step "installing ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || die "need root or sudo to install: ${missing[*]}"
    # sudo drops the caller's environment, and with it DEBIAN_FRONTEND.
    sudo="sudo -n env DEBIAN_FRONTEND=noninteractive"
  fi
  $sudo apt-get update -qq || die "apt-get update failed"
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    || die "apt-get install failed for: ${missing[*]}"
}

njobs() { nproc 2>/dev/null || echo 2; }

# A throwaway home for the program (its USERPROFILE) beside the simulated
# radio on a pseudo-terminal, with a data folder whose settings name the
# radio's port, as a first run leaves them once the operator has picked it.
# Sets SIM_HOME and SIM_PORT; the radio logs every command it hears to
# $SIM_HOME/radio.log (see tests/fixtures/sim_radio.py).  The radio reads its
# commands from a pipe held open on descriptor 7 until stop_simulated_radio,
# which takes the radio and the home away.
start_simulated_radio() {
  SIM_HOME=$(mktemp -d)
  mkfifo "$SIM_HOME/radio.in"
  python3 "$TOP/tests/fixtures/sim_radio.py" --log "$SIM_HOME/radio.log" \
    <"$SIM_HOME/radio.in" >"$SIM_HOME/radio.out" &
  SIM_RADIO_PID=$!
  exec 7>"$SIM_HOME/radio.in"
  local _
  for _ in $(seq 50); do [ -s "$SIM_HOME/radio.out" ] && break; sleep 0.1; done
  SIM_PORT=$(head -1 "$SIM_HOME/radio.out")
  [ -n "$SIM_PORT" ] || die "the simulated radio did not start"
  mkdir -p "$SIM_HOME/tavik.files"
  cat >"$SIM_HOME/tavik.files/tavik.prefs" <<PREFS
; FLTK preferences file format 1.0
; vendor: tavik.project
; application: tavik

[.]

version:0.10.00
serial_port:$SIM_PORT
PREFS
}

stop_simulated_radio() {
  exec 7>&-
  if [ -n "${SIM_RADIO_PID:-}" ]; then
    kill "$SIM_RADIO_PID" 2>/dev/null || true
    wait "$SIM_RADIO_PID" 2>/dev/null || true
  fi
  SIM_RADIO_PID=
  if [ -n "${SIM_HOME:-}" ]; then rm -rf "$SIM_HOME"; fi
  SIM_HOME=
}

# Whether the radio has been synchronised: it heard the last command of the
# start-up's synchronisation ("uDOF;") and a poll of VFO A after it.
radio_synchronised() {
  awk '/ cmd uDOF;$/ { synced = 1 } synced && / cmd uLA;$/ { polled = 1 }
       END { exit !polled }' "$SIM_HOME/radio.log" 2>/dev/null
}
