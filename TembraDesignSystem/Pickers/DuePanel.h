#pragma once

// Due dates: the tone of a due label and its ink, the cell that shows it, and the panel that
// edits a due date around the month grid, in its own chrome or inside a caller's layout. Nothing
// reaches the item until a commit (Done or clear); cancelling leaves the due date as it was.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraCore/ActionItems/ActionItemBuckets.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

enum class DueTone { overdue, today, plain };
DueTone dueTone(TembraCore::UrgencyBucket bucket);

struct DueInk {
    DueInk() = delete;
    static TokenColor color(DueTone tone, bool isCompleted, const Palette& palette);
};

struct DueCell final : UI::CompositeView {
    DueCell(std::string label, DueTone tone, bool isCompleted, double size, bool emphasized)
        : label(std::move(label)),
          tone(tone),
          isCompleted(isCompleted),
          size(size),
          emphasized(emphasized) {}
    std::string label;  // shown as is
    DueTone tone;
    bool isCompleted;
    double size;  // design point size, before the user's text size
    bool emphasized;
    UI::View body(UI::Context& context) const override;
};

struct DuePanelClearRow final : UI::CompositeView {
    DuePanelClearRow(std::optional<LocalizedKey> label, std::function<void()> onClear)
        : label(std::move(label)), onClear(std::move(onClear)) {}
    std::optional<LocalizedKey> label;  // none: the row draws nothing
    std::function<void()> onClear;
    UI::View body(UI::Context& context) const override;
};

struct DuePanelParts {
    UI::View month;            // the embedded month grid
    std::int64_t working = 0;  // ms since 1970 UTC
    std::function<void(std::int64_t)> select;
    std::function<void()> done;
    std::function<void()> clear;  // empty when the item has no due date to clear
    std::function<void()> cancel;
};

struct DuePanel final : UI::CompositeView {
    DuePanel(std::int64_t initialMs, bool hasDate, UI::Binding<bool> presented,
             std::function<void(std::optional<std::int64_t>)> onSetDue,
             std::function<UI::View(const DuePanelParts&)> host = {})
        : initialMs(initialMs),
          hasDate(hasDate),
          presented(std::move(presented)),
          onSetDue(std::move(onSetDue)),
          host(std::move(host)) {}

    std::int64_t initialMs;  // seeds the working value; ms since 1970 UTC
    bool hasDate;
    std::optional<LocalizedKey> clearLabel;  // caption of the own-chrome clear row
    UI::Binding<bool> presented;
    std::function<void(std::optional<std::int64_t>)> onSetDue;  // none clears the due date
    std::function<UI::View(const DuePanelParts&)> host;         // empty: the panel's own chrome

    UI::View body(UI::Context& context) const override;
};

// The month grid handed to a phone layout: the due panel's embedded grid, shown unchanged.
struct PhoneDuePanelMonth final : UI::CompositeView {
    explicit PhoneDuePanelMonth(UI::View panel) : panel(std::move(panel)) {}
    UI::View panel;
    UI::View body(UI::Context&) const override { return panel; }
};

struct PhoneDuePanelParts {
    PhoneDuePanelMonth month;
    std::int64_t selected = 0;  // the working value, ms since 1970 UTC
    std::function<void(std::int64_t)> select;
    std::function<void()> done;
    std::function<void()> clear;  // empty when the item has no due date to clear
    std::function<void()> cancel;
};

// The compact due panel: always the caller's layout around an embedded grid, so clear, done and
// cancel are offered only through the parts and the grid never draws a clear row of its own.
struct PhoneDuePanel final : UI::CompositeView {
    PhoneDuePanel(std::int64_t initialMs, bool hasDate, UI::Binding<bool> presented,
                  std::function<void(std::optional<std::int64_t>)> onSetDue,
                  std::function<UI::View(const PhoneDuePanelParts&)> content)
        : initialMs(initialMs),
          hasDate(hasDate),
          presented(std::move(presented)),
          onSetDue(std::move(onSetDue)),
          content(std::move(content)) {}

    std::int64_t initialMs;  // ms since 1970 UTC
    bool hasDate;
    UI::Binding<bool> presented;
    std::function<void(std::optional<std::int64_t>)> onSetDue;  // none clears the due date
    std::function<UI::View(const PhoneDuePanelParts&)> content;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
