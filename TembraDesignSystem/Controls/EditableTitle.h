#pragma once

// A title renamable in place: plain text that turns into an inline field with a save button on a
// click. Return, the save button or leaving the field commit; Escape cancels; only the first of
// these counts for one field.

#include <functional>
#include <optional>
#include <string>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

// Letter spacing as an em fraction of a point size: `value` x `size` points.
struct TitleTracking {
    double value = 0;
    double size = 0;
    friend bool operator==(const TitleTracking&, const TitleTracking&) = default;
};

struct EditableTitleField final : UI::CompositeView {
    EditableTitleField(UI::Binding<std::string> text, UI::Font font, std::string fieldLabelKey,
                       std::string saveLabelKey, bool commitsOnBlur, std::function<void()> onCommit,
                       std::function<void()> onCancel)
        : text(std::move(text)),
          font(std::move(font)),
          fieldLabelKey(std::move(fieldLabelKey)),
          saveLabelKey(std::move(saveLabelKey)),
          commitsOnBlur(commitsOnBlur),
          onCommit(std::move(onCommit)),
          onCancel(std::move(onCancel)) {}

    UI::Binding<std::string> text;
    UI::Font font;
    std::string fieldLabelKey;
    std::string saveLabelKey;
    bool commitsOnBlur;  // false: losing focus cancels one main-loop turn later
    std::function<void()> onCommit;
    std::function<void()> onCancel;

    UI::View body(UI::Context& context) const override;
};

struct EditableTitle final : UI::CompositeView {
    EditableTitle(std::string title, UI::Font font, std::optional<TitleTracking> tracking,
                  std::string renameHintKey, std::string fieldLabelKey, std::string saveLabelKey,
                  std::function<void(std::string)> onCommit, bool startsEditing = false)
        : title(std::move(title)),
          font(std::move(font)),
          tracking(tracking),
          renameHintKey(std::move(renameHintKey)),
          fieldLabelKey(std::move(fieldLabelKey)),
          saveLabelKey(std::move(saveLabelKey)),
          onCommit(std::move(onCommit)),
          startsEditing(startsEditing) {}

    std::string title;  // shown verbatim; the seed of every edit
    UI::Font font;
    std::optional<TitleTracking> tracking;
    std::string renameHintKey;
    std::string fieldLabelKey;
    std::string saveLabelKey;
    std::function<void(std::string)> onCommit;  // the text exactly as typed
    bool startsEditing;                         // opens with the field shown, seeded with `title`

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
