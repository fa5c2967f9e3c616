#pragma once

// The subcommands of `harpwell`. Each takes the arguments from its own name on (argv[0] is the
// subcommand's name) and returns the exit status: 0 success, 1 failure, 2 a usage error.

namespace harpwell::cli {

int runBuild(int argc, char **argv);

} // namespace harpwell::cli
