#include "TembraDesignSystem/Wording/ConferenceTitle.h"

#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

std::string conferenceTitle(TembraCore::ConferenceLabel label) {
    return Strings::localized({std::string(label.titleKey()), {}});
}

}  // namespace TembraDesignSystem
