#!/usr/bin/env bash
# Installs the Debian packages ZUMI needs, and only those that are missing.
# Safe to run again and again.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: scripts/deps.sh [--run] [--build] [--test] [--fuzz] [--list] [--help]

Installs the Debian packages of the sets named (all three when none is):
  --run     what the running application needs besides its shared libraries:
            the fonts its font aliases resolve to, the time zone rules, the
            desktop's hand-off of links and mail (xdg-utils)
  --build   the compiler, CMake, Ninja and the development packages of the
            libraries the build finds (these bring the shared libraries the
            application runs on)
  --test    GoogleTest, Google Benchmark, the X server and the programs the
            tests start (Xvfb, xdotool, sqlite3), and fontconfig's fc-match
            for scripts/check-deps
  --fuzz    clang and its runtime (libFuzzer, the sanitizers) for
            scripts/fuzz; only when named

  --list    print the packages of the sets named, one a line; install nothing
  --help    this text

scripts/run installs --run and --build; scripts/test installs all three.
Installing needs root: as another user the script uses sudo, and without sudo
it prints the apt-get command to run as root and exits with status 1.
scripts/check-deps checks that these sets hold everything the sources need.
EOF
}

run_packages=(
  # the fonts the application's font aliases (Resources/fonts) resolve to
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-nanum fonts-nanum-extra
  # emoji in colour
  fonts-noto-color-emoji
  # time zone rules the dates read (/usr/share/zoneinfo)
  tzdata
  # the desktop hand-off of mail and links (xdg-open, xdg-email)
  xdg-utils
)
build_packages=(
  g++ cmake ninja-build pkgconf
  libsqlite3-dev libicu-dev libplist-dev libssl-dev
  libcairo2-dev libpango1.0-dev libfontconfig-dev libglib2.0-dev
  libsdl2-dev libx11-dev libturbojpeg0-dev nlohmann-json3-dev
  libcurl4-openssl-dev
  # the desktop's keyring (Secret Service) for the keychain
  libsecret-1-dev
  # the allocator the program runs on
  libmimalloc-dev
  # CAF files, and the M4A export and decoding of the voice memos
  libsndfile1-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  # the local HTTP server the network clients' tests talk to
  libcpp-httplib-dev
  # the tests' own X server, real clicks into it, the store read from outside
  xvfb xdotool sqlite3
  # fc-match, for scripts/check-deps
  fontconfig
  # a private session bus for the notification agent's and the keychain's
  # tests, and a keyring (Secret Service) on it for the keychain's
  dbus-daemon gnome-keyring
  # scripts/format-recipes, which the tests run, and the modules it reads
  python3-minimal python3
)

fuzz_packages=(
  # the fuzz targets build with clang; libFuzzer is in its runtime
  clang libclang-rt-14-dev
)

want_run=0 want_build=0 want_test=0 want_fuzz=0 list=0
for arg in "$@"; do
  case $arg in
    --run) want_run=1 ;;
    --build) want_build=1 ;;
    --test) want_test=1 ;;
    --fuzz) want_fuzz=1 ;;
    --list) list=1 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "scripts/deps.sh: unknown argument '$arg'" >&2; usage >&2; exit 2 ;;
  esac
done
if (( !want_run && !want_build && !want_test && !want_fuzz )); then
  want_run=1 want_build=1 want_test=1
fi

packages=()
if (( want_run )); then packages+=("${run_packages[@]}"); fi
if (( want_build )); then packages+=("${build_packages[@]}"); fi
if (( want_test )); then packages+=("${test_packages[@]}"); fi
if (( want_fuzz )); then packages+=("${fuzz_packages[@]}"); fi

if (( list )); then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

install=(apt-get install -y --no-install-recommends "${missing[@]}")
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "scripts/deps.sh: these packages are missing: ${missing[*]}" >&2
    echo "Installing them needs root, and sudo is not installed. Run as root:" >&2
    echo "  apt-get update && ${install[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
# Through env: sudo does not pass the caller's environment on.
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive "${install[@]}" -qq
