#pragma once

namespace TessaronCore::ConcurrencyUtilities {

// The number of processor cores the operating system currently reports as online.
int activeProcessorCount();

}  // namespace TessaronCore::ConcurrencyUtilities
