# Sourced by ./run and ./test: installs the Debian packages the build and the tests need,
# through sudo when not root, and only those that are missing.
FENDASH_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libpng-dev libgtest-dev libbenchmark-dev
  libsdl2-dev libgif-dev libx11-dev libxext-dev libxfixes-dev libxrandr-dev libxinerama-dev
  xvfb xdotool x11-utils x11-apps openbox
  xscreensaver libxml2-utils python3
  dpkg-dev lintian xautolock
  # The Windows build: MinGW-w64 with zlib, and Wine to run its tests (util-linux: flock).
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64
  util-linux
)
# What ./test adds: the web build's compiler, Node to run the program headless, and a browser
# for the page; and the nested X server of the display tests (several monitors, a display that
# changes size). Kept apart so that ./run does not install them.
FENDASH_WEB_PACKAGES=(emscripten nodejs chromium xserver-xephyr)

fendash_ensure_packages() {
  local missing=() pkg
  for pkg in "${FENDASH_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

fendash_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}
