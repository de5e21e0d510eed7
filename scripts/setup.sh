# Shared set-up for the README's two commands: Debian packages, configure, build.
# Sourced, not run.

KELVARIN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libplist-dev nlohmann-json3-dev libutf8proc-dev libre2-dev libssl-dev librnp-dev
  qt6-base-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  googletest libgtest-dev libgmock-dev
  zip unzip python3 sqlite3 gnupg sq rnp util-linux xvfb xauth x11-utils xdotool imagemagick openbox tmux
  clang-format clang libclang-rt-14-dev
  libcurl4-openssl-dev tinyproxy squid openssl
  locales libzip-dev chromium time bc
)

kelvarin_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

ensure_packages() {
  local missing=()
  for p in "${KELVARIN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    ensure_german_locale
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Run this, then try again:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing Debian packages: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "${missing[@]}" >&2 || {
    apt-get update >&2 && apt-get install -y --no-install-recommends "${missing[@]}" >&2
  } || { echo "apt-get failed" >&2; exit 1; }
  ensure_german_locale
}

# German runs show German number and date formats. The program formats
# through Qt's own locale data, so no test needs this; the locale is there
# so that the tools a German run starts speak German as on a German Mac.
ensure_german_locale() {
  locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "The German locale is missing. To add it:" >&2
    echo "  sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen && sudo locale-gen" >&2
    return 0
  fi
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
    sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >&2 || { echo "locale-gen failed" >&2; exit 1; }
}

# The tus server the upload tests start, pinned by its lock file.
ensure_test_node_modules() {
  local dir
  dir="$(kelvarin_root)/tests/upload/tus-server"
  if ! command -v npm >/dev/null 2>&1; then
    # Debian's own node and npm will do where no other node is installed.
    [ "$(id -u)" -eq 0 ] || { echo "Install node and npm (apt-get install -y nodejs npm)" >&2; exit 1; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends nodejs npm >&2 ||
      { echo "apt-get failed" >&2; exit 1; }
  fi
  if [ ! -d "$dir/node_modules/@tus/server" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    echo "Installing the test tus server (npm ci)" >&2
    (cd "$dir" && npm ci --no-audit --no-fund >&2) || { echo "npm ci failed" >&2; exit 1; }
  fi
}

# configure_and_build PRESET [TARGET...]: every target when none is named.
configure_and_build() {
  local preset=$1
  shift
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --preset "$preset" >&2 && cmake --build --preset "$preset" "${targets[@]}" >&2
}

# The second compiler: the whole tree built with clang (warnings are errors
# there as under GCC), and the tests that need no fake Mac run on it.
clang_build_and_unit_tests() {
  configure_and_build clang && ctest --preset clang -j "$(nproc)" "$@"
}

# ThreadSanitizer's build and the tests it runs: all but those labelled
# notsan (tests/CMakeLists.txt says which and why).
tsan_build_and_tests() {
  configure_and_build tsan && ctest --preset tsan -j "$(nproc)" "$@"
}

# The fuzz targets (clang, libFuzzer, ASan+UBSan), each run briefly over its
# seeds; tests/fuzz/run.sh runs them for longer.
fuzz_smoke() {
  configure_and_build fuzz && ctest --preset fuzz -j "$(nproc)"
}
