#!/usr/bin/env bash
# Builds harpwell and makes a ROM from the built-in example: a few short VGM tracks (one of them
# .vgz), an .m3u playlist naming some of them, and a stand-in player image that plays nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

# HARPWELL_BUILD_DIR names another build folder than build/.
build="${HARPWELL_BUILD_DIR:-build}"

bash scripts/setup.sh
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --parallel "$(nproc)"

example="$build/example"
rm -rf "$example"
"$build/builder/example/harpwell-example" "$example"

playlist="$example/music/Example Soundtrack.m3u"
bonus="$example/music/bonus"
rom="$example/example.gba"
echo
echo "harpwell build -o $rom --player $example/harpwell.gba \"$playlist\" $bonus"
"$build/builder/cli/harpwell" build -o "$rom" --player "$example/harpwell.gba" "$playlist" "$bonus"

echo
echo "ROM: $(realpath "$rom") ($(stat -c %s "$rom") bytes): the stand-in player image, which plays nothing,"
echo "followed by the track archive that harpwell list reads back:"
echo
echo "harpwell list $rom"
"$build/builder/cli/harpwell" list "$rom"
