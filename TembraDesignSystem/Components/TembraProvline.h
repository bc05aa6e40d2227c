#pragma once

// A small provenance footer: a hairline, then one sentence in small tertiary text whose phrases
// between "**" markers are set in bold, so a localized sentence carries its own emphasis.

#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct TembraProvline final : UI::CompositeView {
    struct Segment {
        int id = 0;  // position among the kept segments
        std::string text;
        bool emphasised = false;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    // The sentence looked up in the strings table.
    explicit TembraProvline(const LocalizedKey& key) : sentence(Strings::localized(key)) {}
    // A ready sentence, used as given.
    explicit TembraProvline(std::string sentence) : sentence(std::move(sentence)) {}

    std::string sentence;

    // Emphasis follows the component's index between markers, not a pairing of them: the text
    // after an unclosed marker is bold, and empty runs vanish without flipping the alternation.
    static std::vector<Segment> segments(const std::string& sentence);
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
