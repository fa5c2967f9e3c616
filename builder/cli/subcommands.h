#pragma once

// The commands of `harpwell`. Each takes the arguments from its own name on (argv[0] is the
// command's name) and returns the exit status (command_line.h): 0 success, 1 failure, 2 a usage
// error. What counts as success is told by each command's --help.

namespace harpwell::cli {

// `harpwell build -o OUT.gba INPUT...`: a ROM from tracks, folders and playlists.
int runBuild(int argc, char **argv);

// `harpwell list ROM`: the entries and totals, as a table or as JSON.
int runList(int argc, char **argv);

// `harpwell verify ROM [SOURCE...]`: every fault, and each track against its source.
int runVerify(int argc, char **argv);

// `harpwell extract ROM -d DIR`: every track as a .vgm file in DIR.
int runExtract(int argc, char **argv);

} // namespace harpwell::cli
