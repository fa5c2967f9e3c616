#pragma once

// What the command line asks the system itself, beyond the core's platform layer: about its
// console, and where the program lies. These are its only system calls.

#include <string>

namespace harpwell::cli {

// Sets the standard streams up before anything is written: on Windows they take bytes as they are,
// so that a line ends with a line feed there too. POSIX streams need nothing.
void prepareConsole();

// True when standard error is a terminal, where a progress bar can redraw itself.
bool standardErrorIsTerminal();

// The width of the terminal standard error shows on, in columns; 80 when it cannot be told.
int terminalWidth();

// The folder that holds the running program, with its trailing separator, or "" when it cannot
// be found.
std::string programDirectory();

} // namespace harpwell::cli
