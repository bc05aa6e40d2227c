#pragma once

// The engine's view of the model runtime's tensors and compute units: the runtime's own types under
// the engine's names, plus the text forms of the compute-unit choices.

#include <string>

#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/ML/MLMultiArray.h"

namespace TessaronCore {

using ML::dataTypeName;
using ML::dataTypeOf;
using ML::Float16;
using ML::IndexRange;
using ML::isMLElement;
using ML::MLComputeUnits;
using ML::MLElementValue;
using ML::MLMultiArray;
using ML::MLMultiArrayDataType;
using ML::MLMultiArrayError;

std::string description(MLComputeUnits units);
std::string displayName(MLComputeUnits units);

}  // namespace TessaronCore
