// Texts the level check shows besides its help pages.
#pragma once

#include "level_check/version.h"

namespace level_check::texts {

constexpr char kBanner[] = "Moltvane for Wildcat 3.xx Version ";
constexpr char kAttribution[] = "Author and maker: Moltvane developers";
constexpr char kNoCommandLine[] = "ABORT NO COMMAND LINE";
constexpr char kTypeForHelp[] = "TYPE MOLTVANE ? FOR HELP";
constexpr char kLevelsMatch[] = "Security Levels Match";
constexpr char kLevelsDoNotMatch[] = "Security Levels Do Not Match";
constexpr char kCallerFileName[] = "USERINFO.DAT";

}  // namespace level_check::texts
