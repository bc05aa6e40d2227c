#include "TembraDesignSystem/MeetingFlow/StopConfirmPresentation.h"

#include <utility>

#include "TembraDesignSystem/MeetingFlow/StopConfirmModal.h"
#include "TembraDesignSystem/Overlays/Overlays.h"

namespace TembraDesignSystem {

UI::View StopConfirmPresentation::body(UI::Context& context) const {
    const auto binding = request;
    const auto clear = animatedUnlessReduced(themeReducesMotion(context),
                                             [binding] { binding.set(std::nullopt); });
    const auto stop = onStop;
    return noticePresentationBody(
        context, content, request.get().has_value(), clear, [binding, clear, stop]() -> UI::View {
            const std::optional<StopConfirmRequest> current = binding.get();
            if (!current) {
                return UI::EmptyView();
            }
            return StopConfirmModal(current->summaryWillGenerate, current->captureRegister, clear,
                                    [clear, stop] {
                                        clear();
                                        if (stop) {
                                            stop();
                                        }
                                    });
        });
}

UI::View stopConfirm(UI::View content, UI::Binding<std::optional<StopConfirmRequest>> request,
                     std::function<void()> onStop) {
    return StopConfirmPresentation(std::move(content), std::move(request), std::move(onStop));
}

}  // namespace TembraDesignSystem
