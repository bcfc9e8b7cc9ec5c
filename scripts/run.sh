#!/usr/bin/env bash
# The README's first command: installs what is needed, builds, and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build_dir=$(scripts/build.sh | tail -n 1)

# --no-demo: the client on the operator's own home (the demonstration with
# the unit emulator is not part of this script yet, so this is what runs).
args=()
for arg in "$@"; do
    [[ "$arg" == --no-demo ]] || args+=("$arg")
done

client="$build_dir/client/TessivPro"
if [[ -x "$client" ]]; then
    exec "$client" "${args[@]}"
fi

echo "Built in $build_dir:"
find "$build_dir" -maxdepth 3 -type f \( -name '*.a' -o -name '*.so' -o -perm -u+x \) \
    ! -path '*/CMakeFiles/*' ! -name '*.sh' -printf '  %P\n' | sort
echo "The client program TessivPro is not part of the build yet; nothing to start."
