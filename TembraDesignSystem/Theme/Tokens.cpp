#include "TembraDesignSystem/Theme/Tokens.h"

namespace TembraDesignSystem {

double pointSize(NotesTextSize size) {
    switch (size) {
        case NotesTextSize::small:
            return 13;
        case NotesTextSize::medium:
            return 14;
        case NotesTextSize::large:
            return 17;
    }
    return 14;
}

std::string_view rawValue(NotesTextSize size) {
    switch (size) {
        case NotesTextSize::small:
            return "small";
        case NotesTextSize::medium:
            return "medium";
        case NotesTextSize::large:
            return "large";
    }
    return "medium";
}

std::optional<NotesTextSize> notesTextSizeFromRawValue(std::string_view raw) {
    for (auto size : {NotesTextSize::small, NotesTextSize::medium, NotesTextSize::large}) {
        if (rawValue(size) == raw) {
            return size;
        }
    }
    return std::nullopt;
}

}  // namespace TembraDesignSystem
