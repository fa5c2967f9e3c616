#pragma once

// A front end that drives the whole build, from the question of the output file to the last box:
// the window, and the tests that stand in for it.

#include "harpwell/build_dialogue.h"
#include "harpwell/build_progress.h"

namespace harpwell {

class BuildHost : public BuildProgress, public BuildDialogue
{
};

} // namespace harpwell
