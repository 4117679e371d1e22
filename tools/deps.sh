# Sourced by ./run and ./test: installs the Debian packages the build and the tests need,
# through sudo when not root, and only those that are missing.

# What building and running the saver needs (./run): the compiler and build tools, and the
# libraries of the screenshots and the display backends.
FENDASH_PACKAGES=(
  g++ cmake ninja-build pkg-config
  zlib1g-dev libpng-dev
  libsdl2-dev libx11-dev libxext-dev libxfixes-dev libxrandr-dev libxinerama-dev
)
# What every test adds (./test), so that none is skipped for a missing package: the test and
# benchmark libraries (XTEST for the benchmark that presses keys); giflib, which plays the
# recordings back; X servers (Xvfb, Xephyr for
# two monitors and resizing), a window manager, weston for Wayland and the tools that drive them;
# D-Bus's X11 launcher (dbus-x11), which a saver must not set off; the XScreenSaver daemon;
# libXtst, whose RECORD client counts what a backend asks of the X server; the package checks;
# clang for the fuzz harnesses; the Windows build (MinGW-w64 with zlib) and Wine to run it
# (util-linux: flock); the web build (emscripten, Node) and the browsers that load the page.
FENDASH_TEST_PACKAGES=(
  libgtest-dev libbenchmark-dev libxtst-dev python3 libgif-dev
  xvfb xserver-xephyr xdotool x11-utils x11-apps x11-xserver-utils openbox weston dbus-x11
  xscreensaver xautolock libxml2-utils
  libxtst-dev
  dpkg-dev lintian desktop-file-utils
  clang
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 util-linux
  emscripten nodejs chromium firefox-esr
)

# How long an install waits for another apt or dpkg (an unattended upgrade) to let go of its
# lock, in seconds, before it gives up.
FENDASH_APT_LOCK_WAIT=${FENDASH_APT_LOCK_WAIT:-60}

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
  local wait=(-o "DPkg::Lock::Timeout=$FENDASH_APT_LOCK_WAIT")
  "${sudo[@]}" apt-get "${wait[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}"
}

fendash_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}
