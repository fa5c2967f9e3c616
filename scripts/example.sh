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

# The archive header follows the player: its size at offset 16, its track count at 22.
player_size=$(stat -c %s "$example/harpwell.gba")
rom_size=$(stat -c %s "$rom")
archive_size=$(od -An -t u4 -j $((player_size + 16)) -N 4 "$rom" | tr -d ' ')
tracks=$(od -An -t u2 -j $((player_size + 22)) -N 2 "$rom" | tr -d ' ')
echo
echo "ROM: $(realpath "$rom") ($rom_size bytes)"
echo "  the stand-in player image, $player_size bytes (a stand-in: this ROM plays no music)"
echo "  a track archive of $archive_size bytes holding $tracks tracks:"
echo "    playlist \"Example Soundtrack\": Opening, Forest Walk, Boss Battle (from a .vgz)"
echo "    folder bonus: Sound Test, Staff Roll"

echo
echo "harpwell list $rom"
"$build/builder/cli/harpwell" list "$rom"
