#pragma once

// A meeting's title renamable in place, in the type of meeting titles: the committed text is
// trimmed, and a blank one is refused without a word.

#include <functional>
#include <string>
#include <string_view>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

struct EditableMeetingTitle final : UI::CompositeView {
    EditableMeetingTitle(std::string title, std::function<void(std::string)> onCommit, bool compact,
                         bool startEditing)
        : title(std::move(title)),
          onCommit(std::move(onCommit)),
          compact(compact),
          startEditing(startEditing) {}

    std::string title;                          // as stored
    std::function<void(std::string)> onCommit;  // trimmed, never empty
    bool compact;                               // the smaller size of dense headers
    bool startEditing;

    static double designSize(bool compact) { return compact ? 17 : 22; }
    static constexpr double trackingEm = -0.02;

    // Forwards the trimmed text, even when unchanged; a blank text is dropped.
    static void commit(std::string_view text, const std::function<void(std::string)>& onCommit);

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
