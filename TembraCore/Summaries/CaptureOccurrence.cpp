#include "TembraCore/Summaries/CaptureOccurrence.h"

#include <memory>
#include <stdexcept>

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace TembraCore {

std::string CaptureOccurrence::promptLine() const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale posix("en_US_POSIX");
    icu::SimpleDateFormat format(icu::UnicodeString("EEEE, yyyy-MM-dd"), posix, status);
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)), posix, status);
    if (U_FAILURE(status))
        throw std::runtime_error("capture occurrence: date formatting is not available");
    format.adoptCalendar(calendar.release());
    icu::UnicodeString date;
    format.format(static_cast<UDate>(startMs), date);
    std::string line = "Recorded: ";
    date.toUTF8String(line);
    return line + " (" + timeZone + ")";
}

}  // namespace TembraCore
