#pragma once

// Find in a transcript: the bar above the turn list, the counter through which the window's find
// command (Ctrl+F) asks the transcript on screen to open and focus its field, the preference by
// which a screen offers that counter to the window, and the matcher of one line. The match list
// itself belongs to the detail model. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UI/Observable.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/SelectableText/SelectableDocument.h"

namespace TembraDesignSystem {

class TranscriptFindFocus {
  public:
    // Observers react to each change of the counter, not to its value: every call is a request.
    void requestFocus() { focusRequests_.set(focusRequests_.peek() + 1); }
    std::int64_t focusRequests() const { return focusRequests_.get(); }
    void setFocusRequests(std::int64_t value) { focusRequests_.set(value); }
    std::size_t changeCount() const { return focusRequests_.changeCount(); }

  private:
    UI::Published<std::int64_t> focusRequests_{0};
};

// The focused scene's find target: the window shell reads it to enable its find command and
// calls `requestFocus()` on it. Empty while no screen offers find.
struct FocusedTranscriptFindFocusKey {
    using Value = std::shared_ptr<TranscriptFindFocus>;
    static Value defaultValue() { return nullptr; }
    static void reduce(Value& value, Value next) {
        if (next) {
            value = std::move(next);
        }
    }
};

// Offers `focus` to the window while `isActive`; otherwise the content is left as it is.
struct TranscriptFindPublisher {
    bool isActive = false;
    std::shared_ptr<TranscriptFindFocus> focus;

    UI::View body(UI::View content) const;
};

namespace TranscriptHighlighter {
// Where the trimmed query occurs in the text, left to right; none for a blank query.
std::vector<SelectableRange> ranges(std::string_view text, std::string_view query);
bool hasMatch(std::string_view text, std::string_view query);
}  // namespace TranscriptHighlighter

// The find row: icon, field, match position, previous and next, and close when given. It keeps no
// state: query, counts and focus are the caller's.
struct TranscriptFindBar final : UI::CompositeView {
    UI::Binding<std::string> query;
    std::size_t matchCount = 0;
    std::size_t currentMatchIndex = 0;  // zero-based
    std::function<void()> onNext;
    std::function<void()> onPrevious;
    std::function<void()> onClose;  // none: no close button
    UI::Binding<bool> isFocused;

    // "3/12" while there are matches.
    static std::string matchPosition(std::size_t currentMatchIndex, std::size_t matchCount);
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
