#include "harpwell/rom_builder.h"

namespace harpwell {

RomBuildResult createRom(const TrackList &list, BuildProgress &progress, BuildDialogue &dialogue,
                         const RomBuildOptions &options)
{
    const PlanOutcome outcome = planRom(list, options, [&dialogue] { return dialogue.chooseOutputFile(); });
    if (const PlanRefusal *refusal = std::get_if<PlanRefusal>(&outcome)) {
        switch (refusal->reason) {
        case PlanRefusal::Reason::NoTracks:
            if (dialogue.askYesNo(refusal->message))
                dialogue.openUrl(kVgmDownloadUrl);
            break;
        case PlanRefusal::Reason::Cancelled:
            break;
        case PlanRefusal::Reason::NoPlayer:
        case PlanRefusal::Reason::TooManyTracks:
        case PlanRefusal::Reason::OutputIsPlayer:
            dialogue.showError(refusal->message);
            break;
        }
        RomBuildResult result;
        result.refusal = refusal->message;
        return result;
    }
    const RomBuildResult result = writeRom(std::get<BuildPlan>(outcome), progress);
    if (const std::optional<std::string> message = resultMessage(result))
        dialogue.showError(*message);
    return result;
}

} // namespace harpwell
