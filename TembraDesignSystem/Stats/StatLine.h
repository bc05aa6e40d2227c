#pragma once

// A short run of statistics as one flowing line: parts of counted, plain and emphasised runs,
// middle dots between them, wrapping when the width runs out. Run strings are shown as given.

#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

enum class StatLineTone { critical, caution };

struct StatLine final : UI::CompositeView {
    struct Emphasis {
        std::string text;
        StatLineTone tone = StatLineTone::critical;
        friend bool operator==(const Emphasis&, const Emphasis&) = default;
    };
    struct Run {
        enum class Kind { count, text, emphasis };
        Kind kind = Kind::text;
        std::string text;
        StatLineTone tone = StatLineTone::critical;  // read for `emphasis` only

        static Run count(std::string text) { return {Kind::count, std::move(text)}; }
        static Run plain(std::string text) { return {Kind::text, std::move(text)}; }
        static Run emphasis(Emphasis emphasis) {
            return {Kind::emphasis, std::move(emphasis.text), emphasis.tone};
        }
        friend bool operator==(const Run& a, const Run& b) {
            return a.kind == b.kind && a.text == b.text &&
                   (a.kind != Kind::emphasis || a.tone == b.tone);
        }
    };
    struct Part {
        std::vector<Run> runs;

        Part() = default;
        explicit Part(std::vector<Run> runs) : runs(std::move(runs)) {}
        // A count when given, the text, then an emphasis when given (the tone is ignored without).
        Part(std::optional<std::string> count, std::string text,
             std::optional<std::string> emphasis, StatLineTone tone);

        // "b:" count, "t:" text, "e:" emphasis, joined by "|"; the tone is not part of it.
        std::string id() const;
        friend bool operator==(const Part&, const Part&) = default;
    };

    explicit StatLine(std::vector<Part> parts) : parts(std::move(parts)) {}
    std::vector<Part> parts;

    UI::View body(UI::Context& context) const override;
};

// The middle dot between two parts.
struct StatLineSeparator final : UI::CompositeView {
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
