#pragma once

// The six-digit verification code entry: six drawn cells fed by one invisible line edit that holds
// the focus. Only decimal digits are kept, never more than six; a complete code is reported once;
// an error flag shakes the row.

#include <functional>
#include <string>
#include <string_view>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

namespace OTPCodeModel {
inline constexpr int length = 6;
// The decimal digits (Unicode general category Nd, any script, unconverted) of `text`, in order,
// cut to the first six.
std::string sanitize(std::string_view text);
// Characters (code points) in `text`.
int characterCount(std::string_view text);
bool isComplete(std::string_view text);
// The cell showing the caret for a code of `count` characters: a full code keeps it on the last.
int activeIndex(int count);
// The horizontal offset of the shake at `shakes` (three swings of 6 points per whole step).
double shakeOffset(double shakes);
}  // namespace OTPCodeModel

struct OTPCodeField final : UI::CompositeView {
    OTPCodeField(UI::Binding<std::string> code, bool isError, bool autofocuses,
                 std::function<void(const std::string&)> onComplete)
        : code(std::move(code)),
          isError(isError),
          autofocuses(autofocuses),
          onComplete(std::move(onComplete)) {}

    UI::Binding<std::string> code;  // owned by the caller, who may clear it
    bool isError;
    bool autofocuses;  // take the focus on appearance and whenever the code becomes empty
    std::function<void(const std::string&)> onComplete;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
