#pragma once

// The ROM writer: from a plan alone (build_plan.h), the player image, copied unchanged, followed by
// the track archive (archive_format.h) holding every planned track in order.

#include "harpwell/archive_format.h"
#include "harpwell/build_plan.h"
#include "harpwell/build_progress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harpwell {

// What a build produced: everything a front end decides its status, boxes and warnings from.
struct RomBuildResult
{
    // True when the ROM was written and success reported.
    bool created = false;
    // The ROM's length in bytes, when created.
    std::uint64_t romBytes = 0;
    // The tracks whose data could not be read completely, each as "path (reason)"; they are in
    // the ROM with what could be read of them.
    std::vector<std::string> incompleteTracks;
    // Why the build made no ROM, when it refused to (the tracks do not fit in one archive); every
    // file is as it was then.
    std::string refusal;

    // True when the ROM is larger than a cartridge holds (kCartridgeSize).
    bool exceedsCartridge() const { return romBytes > kCartridgeSize; }
    // True when the ROM was created with every track whole.
    bool complete() const { return created && incompleteTracks.empty(); }
};

// Writes the ROM `plan` describes to a temporary file beside its output and moves it over the
// output only once it is complete, showing its steps on `progress`; success ends with the status
// text "ROM created: ..." and progress.reportSuccess. A refusal comes back in the result, with
// every file as it was. Throws FileError when the output cannot be created or written, the player
// cannot be read or a track cannot be prepared; the output is then left as it was before the build.
RomBuildResult writeRom(const BuildPlan &plan, BuildProgress &progress);

// The error box a written ROM's result calls for: its refusal, or the tracks it holds incomplete;
// nothing when the build went as it should.
std::optional<std::string> resultMessage(const RomBuildResult &result);

} // namespace harpwell
