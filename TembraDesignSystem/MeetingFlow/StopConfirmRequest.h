#pragma once

// The confirmation asked before a recording stops.

#include <string>

namespace TembraDesignSystem {

// Whose wording a capture surface uses: a meeting or a lecture.
enum class CaptureRegister { meeting, lecture };

struct StopConfirmRequest {
    std::string id;
    CaptureRegister captureRegister = CaptureRegister::meeting;  // `register` is a C++ keyword
    bool summaryWillGenerate = false;
    friend bool operator==(const StopConfirmRequest&, const StopConfirmRequest&) = default;
};

}  // namespace TembraDesignSystem
