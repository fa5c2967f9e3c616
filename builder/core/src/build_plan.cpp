#include "harpwell/build_plan.h"

#include "harpwell/archive_format.h"
#include "harpwell/platform_files.h"

namespace harpwell {
namespace {

// The tracks of the list in its order, each with what the writer shows of it.
BuildPlan copyOfList(const TrackList &list)
{
    BuildPlan plan;
    const std::vector<const Node *> nodes = list.preOrder();
    plan.listLength = nodes.size();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (const std::string *path = nodes[i]->path())
            plan.tracks.push_back(PlannedTrack{*path, nodes[i]->text(), i});
    return plan;
}

} // namespace

std::string playerPathIn(const std::string &programDirectory)
{
    return withTrailingSeparator(programDirectory) + kPlayerFileName;
}

std::string findPlayerImage(const std::string &programDirectory)
{
    const std::string beside = playerPathIn(programDirectory);
    if (isExistingFile(beside))
        return beside;
    const std::string installed = absoluteNormalPath(
        withTrailingSeparator(withTrailingSeparator(programDirectory) + kInstalledPlayerFolder) + kPlayerFileName);
    return isExistingFile(installed) ? installed : beside;
}

PlanOutcome planRom(const TrackList &list, const RomBuildOptions &options,
                    const std::function<std::optional<std::string>()> &chooseOutputFile)
{
    using Reason = PlanRefusal::Reason;
    const std::string playerName = fileNamePart(options.playerPath);

    if (!isExistingFile(options.playerPath)) {
        // Beside the program, the second line says where that is, for a user who has to put it there.
        return PlanRefusal{Reason::NoPlayer,
                           options.playerBesideProgram
                               ? playerName + " was not found in the program's directory, ROM creation aborted.\n" +
                                     directoryPart(options.playerPath)
                               : options.playerPath + " was not found, ROM creation aborted."};
    }

    BuildPlan plan = copyOfList(list);
    plan.options = options;
    if (plan.tracks.empty())
        return PlanRefusal{Reason::NoTracks,
                           "There are no files in the list! Do you want to download some from Quaverly?"};
    // entry_count is 16 bits wide: a longer list would be written with a wrapped count.
    if (plan.tracks.size() > kMaxArchiveEntries)
        return PlanRefusal{Reason::TooManyTracks, "The list holds " + std::to_string(plan.tracks.size()) +
                                                      " tracks, but a ROM can hold at most " +
                                                      std::to_string(kMaxArchiveEntries) + ". ROM creation aborted."};

    std::optional<std::string> chosen = chooseOutputFile();
    if (!chosen)
        return PlanRefusal{Reason::Cancelled, ""};
    if (sameFile(*chosen, options.playerPath))
        return PlanRefusal{Reason::OutputIsPlayer,
                           playerName +
                               " is the player, if you save over that you'll break everything! File not saved."};
    plan.outputPath = std::move(*chosen);
    return plan;
}

} // namespace harpwell
