#!/usr/bin/env bash
# Configures and builds one of the project's build trees.
#   scripts/build.sh            the program, optimised with debug info (build/run)
#   scripts/build.sh --ci       the test build with AddressSanitizer and UBSan (build/ci)
#   scripts/build.sh --bench    the benchmarks, in Release (build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-run}
case "$mode" in
    --ci|ci)
        dir=build/ci
        # Line tables are enough for sanitizer reports and keep objects small.
        flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTESSIV_SANITIZE=ON -DTESSIV_BUILD_TESTS=ON)
        ;;
    --bench|bench)
        dir=build/bench
        flags=(-DCMAKE_BUILD_TYPE=Release -DTESSIV_BUILD_TESTS=OFF -DTESSIV_BUILD_BENCH=ON)
        ;;
    *)
        dir=build/run
        flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIV_BUILD_TESTS=OFF)
        ;;
esac

# Progress goes to stderr; the last line on stdout is the build folder.
# A tree configured with the same options is not configured again: the
# build itself runs CMake again when a CMakeLists.txt or a globbed folder
# changed, and a start of the program needs no more than that.
stamp="$dir/.configured-with"
wanted="${flags[*]}"
if [[ ! -f "$dir/build.ninja" || ! -f "$stamp" || "$(<"$stamp")" != "$wanted" ]]; then
    rm -f "$stamp"
    cmake -S . -B "$dir" -G Ninja "${flags[@]}" >&2
    printf '%s\n' "$wanted" >"$stamp"
fi
cmake --build "$dir" -- -j"$(nproc)" >&2
echo "$dir"
