#include "TessaronCore/Concurrency/ConcurrencyUtilities.h"

#include <unistd.h>

namespace TessaronCore::ConcurrencyUtilities {

int activeProcessorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

}  // namespace TessaronCore::ConcurrencyUtilities
