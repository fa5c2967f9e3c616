#pragma once

// The subcommands that read a ROM back. Like every subcommand they take the arguments from their
// own name on and return the exit status: 0 when everything holds, 1 for a fault in the ROM or a
// file that cannot be read or written, 2 for a usage error.

namespace harpwell::cli {

// `harpwell list ROM`: the entries and totals, as a table or as JSON.
int runList(int argc, char **argv);

// `harpwell verify ROM [SOURCE...]`: every fault, and each track against its source.
int runVerify(int argc, char **argv);

// `harpwell extract ROM -d DIR`: every track as a .vgm file in DIR.
int runExtract(int argc, char **argv);

} // namespace harpwell::cli
