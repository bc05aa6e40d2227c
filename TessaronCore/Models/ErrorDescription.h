#pragma once

// The text of a caught error for log lines and wrapping messages: its what() text, or a fixed
// text for a throw of something that is not an exception.

#include <exception>
#include <string>

namespace TessaronCore {

inline std::string errorDescription(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace TessaronCore
