#include "TembraCore/Consent/LiveConsentGate.h"

#include "TembraCore/People/EmailCanonicalizer.h"
#include "TembraCore/Repositories/PersonRepository.h"

namespace TembraCore {

std::optional<std::string> LivePersonConsentResolver::personId(const std::string& email) const {
    const auto canonical = EmailCanonicalizer::canonicalize(email);
    const auto* address = canonical.address();
    if (!address)
        return std::nullopt;
    const auto person = persons_->person(*address);
    if (!person)
        return std::nullopt;
    return person->id;
}

LiveConsentGate::LiveConsentGate(ConsentEngine engine, ConsentRepository repository,
                                 ConsentAuditWriter auditWriter,
                                 std::shared_ptr<const ConsentPersonResolving> personResolver)
    : engine_(engine),
      repository_(std::move(repository)),
      auditWriter_(std::move(auditWriter)),
      personResolver_(std::move(personResolver)) {}

MeetingConsentContext LiveConsentGate::makeContext(const std::string& eventId,
                                                   const std::vector<PersonRef>& attendees) const {
    MeetingConsentContext context;
    if (!eventId.empty())
        context.sourceEventId = eventId;
    context.attendees.reserve(attendees.size());
    for (const auto& attendee : attendees) {
        ConsentAttendee resolved;
        if (attendee.canonicalEmail) {
            resolved.personId = personResolver_->personId(*attendee.canonicalEmail);
            resolved.email = attendee.canonicalEmail;
        }
        context.attendees.push_back(std::move(resolved));
    }
    return context;
}

LiveConsentGate::ResolvedConsent LiveConsentGate::resolve(
    const std::string& eventId, const std::vector<PersonRef>& attendees) const {
    try {
        auto context = makeContext(eventId, attendees);
        auto [snapshot, storedOverride] = repository_.snapshot(context.sourceEventId);
        auto auditContext = context;
        auditContext.perMeetingOverride = storedOverride;
        auto resolution = engine_.resolve(auditContext, snapshot);
        return {std::move(resolution), std::move(context), std::move(auditContext)};
    } catch (...) {
        // Policies or people unreadable: neither allow nor deny on a guess; ask.
        log_.warn("consent policy unavailable — failing safe to ask");
        MeetingConsentContext context;
        if (!eventId.empty())
            context.sourceEventId = eventId;
        for (const auto& attendee : attendees)
            context.attendees.push_back({std::nullopt, attendee.canonicalEmail});
        auto resolution = ConsentResolution::askUser(
            {ConsentScope::systemDefault(), static_cast<std::int64_t>(attendees.size()), 0,
             std::string(ConsentMessages::askToRecord)});
        return {std::move(resolution), context, context};
    }
}

ConsentDecision LiveConsentGate::decision(const ConsentResolution& resolution) {
    if (std::holds_alternative<ConsentResolution::Allow>(resolution.value))
        return ConsentDecision::allow();
    if (const auto* denied = std::get_if<ConsentResolution::Deny>(&resolution.value))
        return ConsentDecision::deny(denied->reason.scope.kind == ConsentScope::Kind::perPersonRule
                                         ? ConsentDenyReason::perPersonNeverRecord
                                         : ConsentDenyReason::globalNeverRecord);
    const auto& reason = std::get<ConsentResolution::AskUser>(resolution.value).reason;
    return ConsentDecision::ask({std::string(), reason.attendeesWithNeverRule, reason.attendeeCount,
                                 ConsentPromptTiming::unknown()});
}

Async::Task<ConsentDecision> LiveConsentGate::decide(std::string eventId,
                                                     std::vector<PersonRef> attendees) {
    co_await enter();
    auto resolved = resolve(eventId, attendees);
    try {
        auditWriter_.recordDecision(resolved.resolution, resolved.auditContext);
    } catch (...) {
        // The audit trail is best effort: the decision stands without its row.
    }
    if (std::holds_alternative<ConsentResolution::AskUser>(resolved.resolution.value))
        pendingAsk_ = resolved.context;
    co_return decision(resolved.resolution);
}

Async::Task<ConsentDecision> LiveConsentGate::preview(std::string eventId,
                                                      std::vector<PersonRef> attendees) {
    co_await enter();
    const auto resolved = resolve(eventId, attendees);
    co_return decision(resolved.resolution);
}

Async::Task<void> LiveConsentGate::recordPromptAnswer(bool record) {
    co_await enter();
    if (!pendingAsk_)
        co_return;
    const auto context = std::move(*pendingAsk_);
    pendingAsk_.reset();
    try {
        auditWriter_.recordPromptAnswer(record, context);
    } catch (...) {
        // Best effort, as for decisions; the pending ask stays cleared.
    }
}

}  // namespace TembraCore
