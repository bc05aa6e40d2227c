#include "TembraDesignSystem/Select/TembraMultiSelect.h"

namespace TembraDesignSystem {

std::string multiSelectCountText(std::size_t count) {
    return Strings::localized({"select.multi.selectedCount %lld", {std::to_string(count)}});
}

}  // namespace TembraDesignSystem
