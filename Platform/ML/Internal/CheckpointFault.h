#pragma once

#include <string>

#include "Platform/ML/MLModel.h"

namespace ML::Internal {

// Refuses a checkpoint that cannot be compiled into a model bundle.
[[noreturn]] inline void failCheckpoint(const std::string& fault) {
    throw MLModelError(MLModelError::Reason::invalidCheckpoint,
                       "Cannot compile checkpoint: " + fault);
}

}  // namespace ML::Internal
