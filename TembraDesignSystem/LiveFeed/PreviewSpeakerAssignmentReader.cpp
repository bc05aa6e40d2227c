#include "TembraDesignSystem/LiveFeed/PreviewSpeakerAssignmentReader.h"

#include "TembraCore/Transcription/SpeakerAttributionResolver.h"
#include "TembraCore/Transcription/TranscriptText.h"

namespace TembraDesignSystem {

namespace preview_speaker_assignment_detail {

bool containsLowered(const std::optional<std::string>& text, const std::string& query) {
    return text && TembraCore::TranscriptText::lowercased(*text).find(query) != std::string::npos;
}

}  // namespace preview_speaker_assignment_detail

Async::Task<std::vector<TembraCore::ResolvedAttendee>> PreviewSpeakerAssignmentReader::attendees(
    std::string) {
    co_return TembraCore::SpeakerAssignmentRoster::assignable(fixtureAttendees);
}

Async::Task<std::vector<TembraCore::Person>> PreviewSpeakerAssignmentReader::searchPeople(
    std::string query) {
    namespace Text = TembraCore::TranscriptText;
    const std::string needle =
        Text::lowercased(Text::utf8(Text::trimmedWhiteSpace(Text::codePoints(query))));
    if (needle.empty())
        co_return fixturePersons;
    std::vector<TembraCore::Person> found;
    for (const auto& person : fixturePersons) {
        if (preview_speaker_assignment_detail::containsLowered(person.displayName, needle) ||
            preview_speaker_assignment_detail::containsLowered(person.canonicalEmail, needle)) {
            found.push_back(person);
        }
    }
    co_return found;
}

Async::Task<std::string> PreviewSpeakerAssignmentReader::createPerson(std::optional<std::string>,
                                                                      std::optional<std::string>) {
    co_return std::string("preview-person");
}

Async::Task<void> PreviewSpeakerAssignmentReader::assign(std::string, std::string,
                                                         std::optional<std::string>) {
    co_return;
}

Async::Task<std::string> PreviewSpeakerAssignmentReader::splitBlock(std::string,
                                                                    std::vector<std::int64_t>,
                                                                    std::optional<std::string>) {
    co_return std::string("preview-split");
}

Async::Task<std::map<std::string, std::string>> PreviewSpeakerAssignmentReader::assignedLabels(
    std::string) {
    co_return fixtureLabels;
}

Async::Task<std::map<std::string, std::string>> PreviewSpeakerAssignmentReader::assignedEmails(
    std::string) {
    co_return fixtureEmails;
}

Async::Task<std::map<std::string, std::string>> PreviewSpeakerAssignmentReader::assignedPersonIds(
    std::string) {
    co_return fixturePersonIds;
}

Async::Task<void> PreviewSpeakerAssignmentReader::declinePerson(std::string, std::string,
                                                                std::vector<std::string>) {
    co_return;
}

}  // namespace TembraDesignSystem
