#include "usage.h"

#include <lzo/lzoconf.h>

#include <cstdio>

namespace harpwell {

void printBannerAndUsage(const char *programName)
{
    std::printf("\nLZO real-time data compression library (v%s, %s).\n", lzo_version_string(), lzo_version_date());
    // The notice of the library release this is built against (2.10).
    std::printf("Copyright (C) 1996-2017 Markus Franz Xaver Johannes Oberhumer\nAll Rights Reserved.\n");
    std::printf("MiniLZO LZO1X-999-only compressor by Orlund, based on the PRECOMP2 example.\n");
    std::printf("usage: %s file [output-file]\n", programName);
    std::printf("wildcard usage: for %%f in (*.foo) do @\"%s\" \"%%f\" [output-file]\n", programName);
}

} // namespace harpwell
