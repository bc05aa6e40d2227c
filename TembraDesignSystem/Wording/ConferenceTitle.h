#pragma once

// The localized name of a conference service, for event rows and the live desk.

#include <string>

#include "TembraCore/Calendar/ConferenceLabel.h"

namespace TembraDesignSystem {

std::string conferenceTitle(TembraCore::ConferenceLabel label);

}  // namespace TembraDesignSystem
