#pragma once

// A confirmation for destructive actions that cannot be undone: the card explains what will happen
// and the destructive button stays disabled until the user types a given word.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

struct TypedDeleteConfirmConfig {
    LocalizedKey title;
    LocalizedKey message;
    std::optional<LocalizedKey> alternatives;
    LocalizedKey actionTitle;
    std::string wordKey;  // a key whose text is the word to type
    std::vector<LocalizedKey> consequences;

    // The word, looked up each time; a missing key yields the key itself.
    std::string word() const;
    friend bool operator==(const TypedDeleteConfirmConfig&,
                           const TypedDeleteConfirmConfig&) = default;
};

// The sentence above the field that names the word.
struct TypedConfirmPrompt final : UI::CompositeView {
    explicit TypedConfirmPrompt(std::string word) : word(std::move(word)) {}
    std::string word;
    UI::View body(UI::Context& context) const override;
};

struct TypedDeleteConfirm final : UI::CompositeView {
    TypedDeleteConfirm(TypedDeleteConfirmConfig config, UI::Binding<std::string> typed,
                       std::function<void()> onCancel, std::function<void()> onConfirm)
        : config(std::move(config)),
          typed(std::move(typed)),
          onCancel(std::move(onCancel)),
          onConfirm(std::move(onConfirm)) {}

    TypedDeleteConfirmConfig config;
    UI::Binding<std::string> typed;
    std::function<void()> onCancel;
    std::function<void()> onConfirm;

    // Typed text and word match after trimming white space and line breaks at both ends, compared
    // after canonical (NFC) normalisation, case-sensitively; a blank word never matches.
    static bool matches(const std::string& typed, const std::string& word);

    UI::View body(UI::Context& context) const override;
};

// Presents a `TypedDeleteConfirm` through the modal host while `isPresented`; keeps the typed text,
// cleared on every showing, after a cancel and after a confirm.
struct TypedDeleteConfirmPresentation final : UI::CompositeView {
    TypedDeleteConfirmPresentation(UI::View content, UI::Binding<bool> isPresented,
                                   TypedDeleteConfirmConfig config, std::function<void()> onConfirm)
        : content(std::move(content)),
          isPresented(std::move(isPresented)),
          config(std::move(config)),
          onConfirm(std::move(onConfirm)) {}

    UI::View content;
    UI::Binding<bool> isPresented;
    TypedDeleteConfirmConfig config;
    std::function<void()> onConfirm;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
