#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds, then starts the program or runs every test.
#   scripts/setup.sh run     build and start the program
#   scripts/setup.sh test    build and run every test, then again under ASan/UBSan with the
#                            fuzz targets replaying their corpora
#   scripts/setup.sh build   install and build only
# Safe to run again: installed packages and existing build folders are reused.
set -euo pipefail

mode=${1:-build}
shift || true
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-svg-dev libgl-dev
    libpugixml-dev libcli11-dev
    libffms2-dev libavfilter-dev libswscale-dev libavcodec-dev libavformat-dev libavutil-dev
    libfreetype-dev fonts-terminus-otb
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    xvfb xauth libx11-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)

configure_build() { # dir, extra cmake args...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$jobs"
}

case "$mode" in
build)
    configure_build build -DTOVALIS_BUILD_TESTS=ON -DTOVALIS_BUILD_BENCH=ON
    ;;
run)
    configure_build build -DTOVALIS_BUILD_TESTS=OFF -DTOVALIS_BUILD_BENCH=OFF
    if [ -x build/src/ui/tovalis ] &&
        { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; }; then
        exec build/src/ui/tovalis "$@"
    fi
    # No display to show windows on: show what the model does through the command-line tool.
    echo "No display found; printing the script of the sample graph with tovalis-cli instead." >&2
    exec build/src/cli/tovalis-cli --dir "$root/data" script "$root/data/samples/tovGRF - Sample.xml"
    ;;
test)
    # Formatting is part of the tests: every tracked source as .clang-format has it.
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files '*.c' '*.cpp' '*.h'
    else
        find src tests bench fuzz -name '*.c' -o -name '*.cpp' -o -name '*.h'
    fi | xargs -r clang-format --dry-run --Werror
    # The layout: includes run one way between the folders of src/.
    scripts/check-includes.sh
    # Options are given every time: a cached choice of an earlier `run` must not hide tests.
    configure_build build -DTOVALIS_BUILD_TESTS=ON -DTOVALIS_BUILD_BENCH=ON
    (cd build && ctest --output-on-failure -j "$jobs")
    CC=clang CXX=clang++ configure_build build-asan -DCMAKE_BUILD_TYPE=Debug \
        -DTOVALIS_SANITIZE=ON -DTOVALIS_FUZZ=ON -DTOVALIS_BUILD_TESTS=ON -DTOVALIS_BUILD_BENCH=OFF
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs")
    ;;
*)
    echo "usage: scripts/setup.sh run|test|build" >&2
    exit 1
    ;;
esac
