# Shared by scripts/run and scripts/test: install what is missing, fail loudly.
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
