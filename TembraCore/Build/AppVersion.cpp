#include "TembraCore/Build/AppVersion.h"

namespace TembraCore {

namespace {

std::string nonEmptyTextOrUnknown(const InfoDictionary* infoDictionary, std::string_view key) {
    if (infoDictionary == nullptr)
        return "unknown";
    const auto found = infoDictionary->find(key);
    if (found == infoDictionary->end())
        return "unknown";
    const auto* text = std::get_if<std::string>(&found->second);
    if (text == nullptr || text->empty())
        return "unknown";
    return *text;
}

}  // namespace

AppVersion AppVersion::fromInfoDictionary(const InfoDictionary* infoDictionary) {
    return AppVersion{
        .marketing = nonEmptyTextOrUnknown(infoDictionary, InfoPlistKey::marketing),
        .build = nonEmptyTextOrUnknown(infoDictionary, InfoPlistKey::build),
    };
}

}  // namespace TembraCore
