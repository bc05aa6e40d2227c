#include "TembraCore/Diagnostics/OperatingSystemVersion.h"

#include <sys/utsname.h>

namespace TembraCore {

std::string operatingSystemVersionText() {
    struct utsname names {};
    if (::uname(&names) != 0)
        return "unknown";
    return std::string(names.sysname) + " " + names.release + " " + names.version;
}

}  // namespace TembraCore
