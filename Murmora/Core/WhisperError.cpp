#include "Murmora/Core/WhisperError.h"

#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

std::string WhisperError::errorDescription() const {
    TessaronCore::Logging::error(message_);
    return message_;
}

}  // namespace Murmora
