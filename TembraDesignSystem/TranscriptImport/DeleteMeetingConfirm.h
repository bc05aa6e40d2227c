#pragma once

// The confirmation before a meeting is deleted. When the meeting has action items the card also
// asks whether they stay or go with it; the answer belongs to the caller and outlives the card.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

enum class DeleteActionItemsChoice { keep, discard };

struct DeleteMeetingConfirm final : UI::CompositeView {
    DeleteMeetingConfirm(std::int64_t actionItemCount, UI::Binding<DeleteActionItemsChoice> choice,
                         std::function<void()> onCancel, std::function<void(bool keep)> onConfirm)
        : actionItemCount(actionItemCount),
          choice(std::move(choice)),
          onCancel(std::move(onCancel)),
          onConfirm(std::move(onConfirm)) {}

    std::int64_t actionItemCount;  // the choice is offered from 1 on
    UI::Binding<DeleteActionItemsChoice> choice;
    std::function<void()> onCancel;
    std::function<void(bool keep)> onConfirm;

    // "3 action items · what happens to them", or the question alone without a count.
    static std::string choicePrompt(std::int64_t actionItemCount);
    // The delete button: true while the choice is to keep the items.
    void confirm() const;

    UI::View body(UI::Context& context) const override;
};

// Shows the card through the modal host while `candidate` holds a meeting; cancelling or the
// host's dismissal clears it (animated unless motion is reduced), confirming reports the keep
// flag and then clears it at once.
template <class Candidate>
struct DeleteMeetingConfirmPresentation final : UI::CompositeView {
    DeleteMeetingConfirmPresentation(UI::View content,
                                     UI::Binding<std::optional<Candidate>> candidate,
                                     UI::Binding<DeleteActionItemsChoice> choice,
                                     std::function<std::int64_t(const Candidate&)> actionItemCount,
                                     std::function<void(const Candidate&, bool keep)> onConfirm)
        : content(std::move(content)),
          candidate(std::move(candidate)),
          choice(std::move(choice)),
          actionItemCount(std::move(actionItemCount)),
          onConfirm(std::move(onConfirm)) {}

    UI::View content;
    UI::Binding<std::optional<Candidate>> candidate;
    UI::Binding<DeleteActionItemsChoice> choice;
    std::function<std::int64_t(const Candidate&)> actionItemCount;
    std::function<void(const Candidate&, bool keep)> onConfirm;

    UI::View body(UI::Context& context) const override;
};

// The presentation's body, apart from the candidate's type: `card` is empty without a candidate.
UI::View deleteMeetingConfirmBody(UI::Context& context, UI::View content, bool isPresented,
                                  std::function<void()> clear, std::function<UI::View()> card);
std::function<void()> animatedDismissal(UI::Context& context, std::function<void()> clear);

template <class Candidate>
UI::View DeleteMeetingConfirmPresentation<Candidate>::body(UI::Context& context) const {
    const auto binding = candidate;
    const auto clear = [binding] { binding.set(std::nullopt); };
    const auto dismiss = animatedDismissal(context, clear);
    const std::optional<Candidate> current = candidate.get();
    std::function<UI::View()> card;
    if (current) {
        card = [current, clear, dismiss, choice = choice, count = actionItemCount,
                confirmed = onConfirm]() -> UI::View {
            return DeleteMeetingConfirm(count(*current), choice, dismiss,
                                        [current, clear, confirmed](bool keep) {
                                            confirmed(*current, keep);
                                            clear();
                                        });
        };
    }
    return deleteMeetingConfirmBody(context, content, current.has_value(), dismiss,
                                    std::move(card));
}

}  // namespace TembraDesignSystem
