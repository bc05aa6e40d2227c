#include "TembraDesignSystem/Meetings/MeetingListValues.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <vector>

#include "TembraCore/Presentation/DeterministicTint.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

std::string label(MeetingListStatus status) {
    switch (status) {
        case MeetingListStatus::recording:
            return Strings::localized(LocalizedKey{"meetings.status.recording", {}});
        case MeetingListStatus::summarizing:
            return Strings::localized(LocalizedKey{"meetings.status.summarizing", {}});
        case MeetingListStatus::summaryReady:
            return Strings::localized(LocalizedKey{"meetings.status.summaryReady", {}});
        case MeetingListStatus::transcriptOnly:
            break;
    }
    return Strings::localized(LocalizedKey{"meetings.status.transcriptOnly", {}});
}

std::string_view rawValue(MeetingFilter filter) {
    switch (filter) {
        case MeetingFilter::all:
            return "all";
        case MeetingFilter::justMe:
            return "justMe";
        case MeetingFilter::withPerson:
            break;
    }
    return "withPerson";
}

std::optional<MeetingFilter> meetingFilterFromRawValue(std::string_view raw) {
    for (const auto filter : allMeetingFilters) {
        if (rawValue(filter) == raw) {
            return filter;
        }
    }
    return std::nullopt;
}

MeetingListItem MeetingListItem::retitled(std::string newTitle) const {
    MeetingListItem copy = *this;
    copy.title = std::move(newTitle);
    return copy;
}

std::string MeetingFilterPerson::firstName() const {
    const auto start = displayName.find_first_not_of(' ');
    if (start == std::string::npos) {
        return displayName;
    }
    const auto end = displayName.find(' ', start);
    return displayName.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string MeetingFilterPerson::monogram() const {
    // A display name that is only the address says nothing the address does not.
    const bool nameIsEmail = email.has_value() && *email == displayName;
    return TembraCore::DeterministicTint::monogram(
        nameIsEmail ? std::nullopt : std::optional<std::string>(displayName), email);
}

int MeetingFilterPerson::tintIndex() const {
    return TembraCore::DeterministicTint::tintIndex(id);
}

bool MeetingFilterPerson::byDisplayName(const MeetingFilterPerson& a,
                                        const MeetingFilterPerson& b) {
    return MeetingText::lessIgnoringCase(a.displayName, b.displayName);
}

MeetingActionItemRow MeetingActionItemRow::withCompleted(bool completed) const {
    MeetingActionItemRow copy = *this;
    copy.isCompleted = completed;
    return copy;
}

MeetingActionItemRow MeetingActionItemRow::withDue(std::optional<std::int64_t> newDueDateMs,
                                                   std::optional<std::string> newDueText,
                                                   DueTone newDueTone) const {
    MeetingActionItemRow copy = *this;
    copy.dueDateMs = newDueDateMs;
    copy.dueText = std::move(newDueText);
    copy.dueTone = newDueTone;
    return copy;
}

std::string MeetingActionOwnerWords::label(const MeetingActionItemRow& row) {
    if (row.isSelfOwned) {
        return Strings::localized(LocalizedKey{"meetings.detail.item.owner.you", {}});
    }
    if (row.assigneeName && !row.assigneeName->empty()) {
        return Strings::localized(
            LocalizedKey{"meetings.detail.item.owner.waiting %@", {*row.assigneeName}});
    }
    return Strings::localized(LocalizedKey{"meetings.detail.item.owner.unassigned", {}});
}

namespace meeting_text_detail {

icu::UnicodeString folded(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.foldCase();
    return unicode;
}

// One collator per thread: ICU collators are not safe to share while comparing.
icu::Collator* userCollator() {
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = icu::Locale::createCanonical(UserLocale::identifier().c_str());
        // A process without a locale reads as en_US_POSIX, whose order puts every capital before
        // every small letter: people are sorted as in the language itself.
        if (std::string_view(locale.getVariant()) == "POSIX") {
            locale = icu::Locale(locale.getLanguage(), locale.getCountry());
        }
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) {
            return std::unique_ptr<icu::Collator>();
        }
        made->setStrength(icu::Collator::SECONDARY);
        return made;
    }();
    return collator.get();
}

}  // namespace meeting_text_detail

namespace MeetingText {

bool containsIgnoringCase(std::string_view text, std::string_view query) {
    if (query.empty()) {
        return false;
    }
    return meeting_text_detail::folded(text).indexOf(meeting_text_detail::folded(query)) >= 0;
}

bool lessIgnoringCase(std::string_view a, std::string_view b) {
    icu::Collator* collator = meeting_text_detail::userCollator();
    if (collator == nullptr) {
        return meeting_text_detail::folded(a) < meeting_text_detail::folded(b);
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto order = collator->compareUTF8(
        icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
        icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
    return U_SUCCESS(status) && order == UCOL_LESS;
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

}  // namespace MeetingText

}  // namespace TembraDesignSystem
