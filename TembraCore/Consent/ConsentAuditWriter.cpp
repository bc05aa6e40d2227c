#include "TembraCore/Consent/ConsentAuditWriter.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "TembraCore/Repositories/ConsentRepositories.h"

namespace TembraCore {

namespace consent_audit_writer_detail {

std::optional<std::string> eventIdOf(const MeetingConsentContext& context) {
    if (context.sourceEventId)
        return context.sourceEventId;
    return context.transcriptionId;
}

ConsentAuditDecision decisionOf(const ConsentResolution& resolution) {
    if (std::holds_alternative<ConsentResolution::Allow>(resolution.value))
        return ConsentAuditDecision::allow;
    if (std::holds_alternative<ConsentResolution::Deny>(resolution.value))
        return ConsentAuditDecision::deny;
    return ConsentAuditDecision::ask;
}

}  // namespace consent_audit_writer_detail

std::string_view ConsentAuditWriter::scopeWord(const ConsentScope& scope) {
    switch (scope.kind) {
        case ConsentScope::Kind::perMeetingOverride:
            return "meeting-override";
        case ConsentScope::Kind::perPersonRule:
            return "per-person-rule";
        case ConsentScope::Kind::globalDefault:
            return "global-default";
        case ConsentScope::Kind::systemDefault:
            return "system-default";
    }
    return "system-default";
}

std::string ConsentAuditWriter::encode(const ConsentAuditDescriptor& descriptor) {
    // nlohmann keeps object members in key order, which is the sorted order the detail promises.
    nlohmann::json document = {{"attendee_count", descriptor.attendeeCount},
                               {"message", descriptor.message},
                               {"scope", descriptor.scope},
                               {"source", descriptor.source}};
    try {
        return document.dump();
    } catch (const nlohmann::json::exception&) {
        return "{}";
    }
}

std::optional<ConsentAuditDescriptor> ConsentAuditWriter::descriptor(
    const std::optional<std::string>& detail) {
    if (!detail)
        return std::nullopt;
    const auto document = nlohmann::json::parse(*detail, nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    const auto scope = document.find("scope");
    const auto source = document.find("source");
    const auto count = document.find("attendee_count");
    const auto message = document.find("message");
    if (scope == document.end() || !scope->is_string() || source == document.end() ||
        !source->is_string() || count == document.end() || !count->is_number_integer() ||
        message == document.end() || !message->is_string())
        return std::nullopt;
    return ConsentAuditDescriptor{scope->get<std::string>(), source->get<std::string>(),
                                  count->get<std::int64_t>(), message->get<std::string>()};
}

std::string ConsentAuditWriter::redacted(const std::string& message) const {
    if (message.find('@') == std::string::npos)
        return message;
    log.warn("consent audit message contained '@' — redacted before persistence");
    std::string result;
    std::size_t start = 0;
    while (start <= message.size()) {
        auto end = message.find(' ', start);
        if (end == std::string::npos)
            end = message.size();
        if (end > start) {
            const auto piece = message.substr(start, end - start);
            if (!result.empty())
                result += ' ';
            result += piece.find('@') == std::string::npos ? piece : "[redacted]";
        }
        start = end + 1;
    }
    return result;
}

ConsentAuditEntry ConsentAuditWriter::write(const AuditRecord& record) const {
    const ConsentAuditDescriptor descriptor{std::string(scopeWord(record.scope)),
                                            std::string(rawValue(record.source)),
                                            record.attendeeCount, redacted(record.message)};
    ConsentAuditEntry entry;
    entry.eventType = std::string(rawValue(record.eventType));
    entry.calendarEventId = record.eventId;
    entry.decision = std::string(rawValue(record.decision));
    entry.detail = encode(descriptor);
    entry.createdAtMs = now();
    auto stored = repository->append(std::move(entry));
    log.debug("consent audit " + std::string(rawValue(record.eventType)) +
              " decision=" + std::string(rawValue(record.decision)) +
              " source=" + std::string(rawValue(record.source)));
    return stored;
}

ConsentAuditEntry ConsentAuditWriter::recordDecision(const ConsentResolution& resolution,
                                                     const MeetingConsentContext& context) const {
    const auto& scope = resolution.scope();
    const auto* reason = resolution.reason();
    return write({ConsentAuditEventType::decision,
                  consent_audit_writer_detail::decisionOf(resolution), scope,
                  scope.kind == ConsentScope::Kind::systemDefault
                      ? ConsentAuditSource::systemDefault
                      : ConsentAuditSource::ruleMatch,
                  consent_audit_writer_detail::eventIdOf(context),
                  static_cast<std::int64_t>(context.attendees.size()),
                  reason ? reason->message : std::string("Recording allowed.")});
}

ConsentAuditEntry ConsentAuditWriter::recordPromptAnswer(
    bool record, const MeetingConsentContext& context) const {
    return write({ConsentAuditEventType::promptAnswer,
                  record ? ConsentAuditDecision::allow : ConsentAuditDecision::deny,
                  ConsentScope::systemDefault(), ConsentAuditSource::user,
                  consent_audit_writer_detail::eventIdOf(context),
                  static_cast<std::int64_t>(context.attendees.size()),
                  record ? "You chose to record." : "You chose not to record."});
}

std::vector<ConsentAuditEntry> ConsentAuditWriter::recent(std::int64_t limit) const {
    return repository->recent(limit);
}

}  // namespace TembraCore
