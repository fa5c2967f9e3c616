#include "usage.h"

#include "console_output.h"

#include <lzo/lzoconf.h>

namespace harpwell {

void printBannerAndUsage(const char *programName)
{
    printMessage("\nLZO real-time data compression library (v%s, %s).\n", lzo_version_string(), lzo_version_date());
    // The notice of the library release this is built against (2.10).
    printMessage("Copyright (C) 1996-2017 Markus Franz Xaver Johannes Oberhumer\nAll Rights Reserved.\n");
    printMessage("MiniLZO LZO1X-999-only compressor by Orlund, based on the PRECOMP2 example.\n");
    printMessage("usage: %s file [output-file]\n", programName);
    printMessage("wildcard usage: for %%f in (*.foo) do @\"%s\" \"%%f\" [output-file]\n", programName);
}

} // namespace harpwell
