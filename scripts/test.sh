#!/usr/bin/env bash
# The README's test command, and what CI runs: installs what is needed, builds
# the sanitizer configuration and runs every test. Tests start and stop their
# own peers (the unit emulator, X servers, daemons in private namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build_dir=$(scripts/build.sh --ci | tail -n 1)

cd "$build_dir"
# Twice as many job slots as processors: a test that runs the program mostly
# waits for it, its X server and its units, and is marked to take two slots.
ctest --output-on-failure -j "$((2 * $(nproc)))" --timeout 900
