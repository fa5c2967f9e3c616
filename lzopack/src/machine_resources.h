#pragma once

#include <cstdint>

namespace harpwell {

// What this machine offers the compressor's concurrent trials. Every platform query of lzopack lives in
// machine_resources.cpp.

// Processors this process may run on: those of its processor affinity where the platform has one, else all of
// them. At least 1.
unsigned usableProcessors();

// Bytes of physical memory, or 0 when the platform does not tell. On Windows no more than the process's
// address space, which bounds a 32-bit process well below the machine's memory.
std::uint64_t physicalMemoryBytes();

} // namespace harpwell
