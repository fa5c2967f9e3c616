#pragma once

// The first steps of a ROM build, taken before anything is written: the player image is there, the
// list holds tracks and not too many, the output file is chosen and is not the player. What they
// find is either a refusal with its message or a plan that owns everything the writer needs, so
// that nothing of the list is used once the writer lets events run (a dialog does too: the list
// is copied before the output file is asked for).

#include "harpwell/track_list.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace harpwell {

// The name of the player image that the builder expects beside itself.
inline constexpr const char *kPlayerFileName = "harpwell.gba";

// A public page listing VGM music packs, offered when the list holds no tracks.
inline constexpr const char *kVgmDownloadUrl = "https://vgmrips.net/packs/";

// Where an installed player image lies, relative to the program's directory: the data folder of
// the installation the program is part of (/usr/share/harpwell for /usr/bin).
inline constexpr const char *kInstalledPlayerFolder = "../share/harpwell";

// The player image's path in the program's directory.
std::string playerPathIn(const std::string &programDirectory);

// The player image a build uses by default: the one beside the program when it is there, else the
// installed one (kInstalledPlayerFolder) when that is there, else the path beside the program,
// whose absence the build then reports as a missing player in the program's directory.
std::string findPlayerImage(const std::string &programDirectory);

struct RomBuildOptions
{
    // The player image copied to the start of every ROM.
    std::string playerPath;
    // True when playerPath is the image beside the program (the window's case); the messages
    // then speak of the program's directory.
    bool playerBesideProgram = true;
    // The largest archive the build writes; archive_size and every offset are 32 bits wide.
    // Lowered only by tests.
    std::uint64_t maxArchiveSize = 0xFFFFFFFFu;
    // How many workers read and compress the tracks ahead of the writer; 0 for one per processor
    // the program may run on. Every number gives the same ROM and the same messages.
    unsigned jobs = 0;
};

// One listed track, as the list showed it when the build began.
struct PlannedTrack
{
    // The track's file.
    std::string path;
    // The list's text for it, for the status text "Adding TEXT...".
    std::string text;
    // Its place in the list's walk (folders and playlists counted), where the progress bar stands
    // while it is added.
    std::size_t listPosition = 0;
};

// Everything the ROM writer works from.
struct BuildPlan
{
    RomBuildOptions options;
    // The ROM file to write; it is replaced once the ROM is complete.
    std::string outputPath;
    // The tracks in list order, one archive slot each.
    std::vector<PlannedTrack> tracks;
    // How many nodes the list's walk met; the progress bar runs up to the last one's place.
    std::size_t listLength = 0;
};

// Why a build made no plan, and so wrote nothing.
struct PlanRefusal
{
    enum class Reason
    {
        // The player image is missing.
        NoPlayer,
        // The list holds no track; `message` is the question whether to download some.
        NoTracks,
        // More tracks than an archive holds.
        TooManyTracks,
        // The user chose no output file; `message` is empty.
        Cancelled,
        // The output file is the player image.
        OutputIsPlayer,
    };
    Reason reason;
    std::string message;
};

using PlanOutcome = std::variant<BuildPlan, PlanRefusal>;

// Takes the build's first steps with `list` as it stands now; `chooseOutputFile` names the ROM to
// write, or nothing when the user cancels, and is asked only once the list is copied and found
// fit. Shows nothing itself.
PlanOutcome planRom(const TrackList &list, const RomBuildOptions &options,
                    const std::function<std::optional<std::string>()> &chooseOutputFile);

} // namespace harpwell
