#include "Murmora/Core/TranscriptionRecords.h"

namespace Murmora {

std::string_view description(TranscriptionState state) {
    switch (state) {
        case TranscriptionState::convertingAudio:
            return "Converting Audio";
        case TranscriptionState::transcribing:
            return "Transcribing";
        case TranscriptionState::finished:
            return "Finished";
    }
    return "Finished";
}

}  // namespace Murmora
