#pragma once

// The ROM build as the window runs it: the plan's steps (build_plan.h), then the writer
// (rom_writer.h), with every question and box between them.

#include "harpwell/build_host.h"
#include "harpwell/build_plan.h"
#include "harpwell/build_texts.h"
#include "harpwell/rom_writer.h"
#include "harpwell/track_list.h"

namespace harpwell {

// Builds a ROM from the list: checks for the player, asks for the output file, then writes the
// ROM to a temporary file beside it and moves it over the output only once it is complete.
// Expected conditions (no player, no tracks, too many tracks, output over the player, an archive
// past 32 bits) are shown through dialogue.showError/askYesNo and leave every file as it was.
// Throws FileError when the output cannot be created or written or the player cannot be read;
// the output is then left as it was before the build.
RomBuildResult createRom(const TrackList &list, BuildProgress &progress, BuildDialogue &dialogue,
                         const RomBuildOptions &options);

inline RomBuildResult createRom(const TrackList &list, BuildHost &host, const RomBuildOptions &options)
{
    return createRom(list, host, host, options);
}

} // namespace harpwell
