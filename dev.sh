#!/usr/bin/env bash
# Set up, build and start Velmora, or build and run every test.
#   ./dev.sh start                      build and start the program
#   ./dev.sh test                       build and run every test
#   ./dev.sh test --sanitize=address    the same under AddressSanitizer + UBSan
#   ./dev.sh test --sanitize=thread     the threaded tests under ThreadSanitizer
#   ./dev.sh test --sanitize=fuzz       each fuzz target for 20 s (clang, libFuzzer,
#                                       AddressSanitizer + UBSan); --seconds=N for longer
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-}
shift || true
sanitize=""
seconds=""
for arg in "$@"; do
  case "$arg" in
    --sanitize=address|--sanitize=thread|--sanitize=fuzz) sanitize=${arg#--sanitize=} ;;
    --seconds=*) seconds=${arg#--seconds=} ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done
usage="usage: ./dev.sh start | ./dev.sh test [--sanitize=address|thread|fuzz [--seconds=N]]"
case "$mode" in
  start|test) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
if [ "$mode" = start ] && [ "$sanitize" = fuzz ]; then
  echo "$usage" >&2; exit 2
fi
if [ -n "$seconds" ]; then
  if [ "$sanitize" != fuzz ] || ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "$usage" >&2; exit 2
  fi
fi

# What a fresh Debian 12 machine lacks for building; the tests need a little more.
pkgs=(build-essential cmake ninja-build pkg-config locales qtbase5-dev qtbase5-dev-tools
      libgtest-dev libgmock-dev libbenchmark-dev libcurl4-openssl-dev libpulse-dev
      xvfb xauth)
if [ "$mode" = test ]; then
  pkgs+=(python3 openssl pulseaudio pulseaudio-utils x11-apps imagemagick dbus python3-dbus python3-gi
            desktop-file-utils appstream)
fi
if [ "$sanitize" = fuzz ]; then
  pkgs+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  line="apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" = 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    $line
  else
    echo "Missing packages. Run as root:" >&2
    echo "  sudo apt-get update && sudo $line" >&2
    exit 1
  fi
fi

build=build
[ -n "$sanitize" ] && build="build-$sanitize"
werror=OFF
[ "${CI:-}" = true ] && werror=ON
if [ "$sanitize" = fuzz ]; then
  # libFuzzer comes with clang; the fuzz build holds the fuzz targets only.
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVL_WERROR="$werror" -DVL_SANITIZE=fuzz >/dev/null
  cmake --build "$build" -j "$(nproc)" --target vl_fuzzers
  exec tests/fuzz/run.sh "$build" "${seconds:-20}" "$(nproc)"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVL_WERROR="$werror" -DVL_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ "$mode" = start ]; then
  exec "$build/ui/velmora"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
filter=()
# ThreadSanitizer runs the tests whose subject is threads: mailbox, writer, sampler, service.
[ "$sanitize" = thread ] && filter=(-L threaded --no-tests=ignore)
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "${filter[@]}"
