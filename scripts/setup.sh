#!/usr/bin/env bash
# Installs what Vexa needs from Debian's packages (only what is missing), configures and builds.
#   scripts/setup.sh            install + configure + build everything into build/ (and the tests' npm packages)
#   scripts/setup.sh --app      install + configure + build the application only (target vexa)
#   scripts/setup.sh --sanitize install + configure + build the headless tests with AddressSanitizer and
#                               UndefinedBehaviorSanitizer into build-sanitize/ (VEXA_SANITIZE_BUILD_DIR)
#   scripts/setup.sh --deps     install only
# VEXA_WERROR=ON (the test script sets it) turns the project's warnings into errors.
set -euo pipefail
mode="${1:-all}"

PACKAGES=(
  build-essential cmake ninja-build ccache mold pkg-config git openssh-client
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-svg-dev libgl-dev
  qcoro-qt6-dev nlohmann-json3-dev libssl-dev qtkeychain-qt6-dev libsecret-1-0
  libyaml-dev libzstd-dev zlib1g-dev libqrencode-dev libvterm-dev
  googletest libgtest-dev libgmock-dev
  python3 python3-cryptography bash procps dbus-daemon
  fonts-inter fonts-jetbrains-mono fonts-material-design-icons-iconfont
  xvfb xauth openbox wmctrl xdotool xdg-utils file openssl
  openssh-server
  openssl gnome-keyring
)

# Node.js runs the reference generators some tests compare against; a machine that has its own Node.js
# keeps it (Debian's npm must not be installed over it).
command -v node >/dev/null || PACKAGES+=(nodejs npm)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi


# npm packages the tests use, pinned by the lockfile; installed again only when it changed.
npm_dir="$(cd "$(dirname "$0")/.." && pwd)/testing/npm"
if [ "$mode" != "--app" ] && [ "$mode" != "--sanitize" ] && command -v npm >/dev/null &&
   [ -f "$npm_dir/package-lock.json" ]; then
  lock_sum="$(sha256sum "$npm_dir/package-lock.json" | cut -d' ' -f1)"
  if [ ! -d "$npm_dir/node_modules" ] || [ "$(cat "$npm_dir/node_modules/.lock-sum" 2>/dev/null)" != "$lock_sum" ]; then
    (cd "$npm_dir" && npm ci --no-audit --no-fund)
    echo "$lock_sum" > "$npm_dir/node_modules/.lock-sum"
  fi
fi

[ "$mode" = "--deps" ] && exit 0

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VEXA_BUILD_DIR:-$here/build}"
options=()
targets=()
case "$mode" in
  --app) targets=(--target vexa) ;;
  --sanitize)
    build="${VEXA_SANITIZE_BUILD_DIR:-$build-sanitize}"
    options=(-DVEXA_SANITIZE=ON)
    targets=(--target vexa_headless_tests) ;;
esac
[ -n "${VEXA_WERROR:-}" ] && options+=(-DVEXA_WERROR="$VEXA_WERROR")
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the checkout, and the build folder kept out of the hash, so another clone or
  # worktree of the project reuses the same cache; the precompiled headers need the sloppiness to be cached.
  export CCACHE_BASEDIR="$here"
  export CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VEXA_BUILD_TYPE:-RelWithDebInfo}" "${launcher[@]}" \
  "${options[@]}"
cmake --build "$build" "${targets[@]}" -- -l "$(nproc)"
