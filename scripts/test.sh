#!/usr/bin/env bash
# The README's test command, and what CI runs: installs what is needed, builds
# the sanitizer configuration and runs every test. Tests start and stop their
# own peers (the unit emulator, X servers, daemons in private namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build_dir=$(scripts/build.sh --ci | tail -n 1)

cd "$build_dir"
# Two job slots more than processors: a test that runs the whole program
# mostly waits for it, its X server and its units, and takes two slots, so on
# two processors two of them run at once without loading a larger machine
# twice over.
ctest --output-on-failure -j "$(($(nproc) + 2))" --timeout 900
