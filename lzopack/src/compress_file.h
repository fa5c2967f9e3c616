#pragma once

namespace harpwell {

// Compresses the file inputName with compress_best and, when outputName is neither null nor empty, writes the
// stream to that file. Reports progress, the sizes and every failure on standard output, each failure message
// beginning with programName. Returns the exit status: 0 on success, 1 after a failure.
int compressFile(const char *programName, const char *inputName, const char *outputName);

} // namespace harpwell
