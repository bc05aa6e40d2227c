#include "TembraDesignSystem/Meetings/MeetingNotices.h"

#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

SummaryFailureDisplay::SummaryFailureDisplay(const TembraCore::SummaryError& error)
    : recoverable(error.isRecoverable),
      modelUnavailable(error.cause == TembraCore::SummaryError::Cause::modelUnavailable),
      tooLong(error.cause == TembraCore::SummaryError::Cause::tooLong),
      updateRequired(error.cause == TembraCore::SummaryError::Cause::updateRequired) {}

MeetingEditNotice::MeetingEditNotice(Kind kind, std::string message)
    : id(TembraCore::UUID::random()), kind(kind), message(std::move(message)) {}

MeetingEditNotice MeetingEditNotice::failure(Kind kind, const std::string& messageKey) {
    return MeetingEditNotice(kind, Strings::localized(LocalizedKey{messageKey, {}}));
}

std::string MeetingEditNotice::titleKey() const {
    return kind == Kind::attach ? "meetings.attach.failed.title" : "meetings.edit.failed.title";
}

}  // namespace TembraDesignSystem
