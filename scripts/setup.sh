# Shared set-up for the README's two commands: Debian packages, configure, build.
# Sourced, not run.

KELVARIN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libplist-dev nlohmann-json3-dev libutf8proc-dev libre2-dev libssl-dev
  qt6-base-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  googletest libgtest-dev libgmock-dev
  zip unzip sqlite3 util-linux xvfb xauth x11-utils xdotool imagemagick
  clang-format
)

kelvarin_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

ensure_packages() {
  local missing=()
  for p in "${KELVARIN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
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
}

configure_and_build() {
  local preset=$1
  cmake --preset "$preset" >&2 && cmake --build --preset "$preset" >&2
}
