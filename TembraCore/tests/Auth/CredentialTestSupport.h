#pragma once

#include <exception>
#include <optional>
#include <string>

#include "TembraCore/Errors/TembraError.h"

namespace TembraCore::Testing {

// The TembraError a call throws; nothing when it returns. Any other exception escapes.
template <class Call>
std::optional<TembraError> tembraErrorOf(Call&& call) {
    try {
        call();
    } catch (const TembraError& error) {
        return error;
    }
    return std::nullopt;
}

inline TembraError authError(TembraError::Auth::Plain value) {
    return TembraError(TembraError::Auth(value));
}

}  // namespace TembraCore::Testing
