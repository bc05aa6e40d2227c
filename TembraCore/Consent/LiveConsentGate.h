#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "TembraCore/Consent/ConsentAuditWriter.h"
#include "TembraCore/Consent/ConsentEngine.h"
#include "TembraCore/Consent/ConsentRepository.h"
#include "TembraCore/MeetingFlow/MeetingFlowPorts.h"

namespace TembraCore {

class PersonRepository;

// Finds the person an attendee's address belongs to.
class ConsentPersonResolving {
  public:
    virtual ~ConsentPersonResolving() = default;
    // The id of the live, unmerged person holding the address; nothing when no person does (or
    // the address is no address). A failed read is thrown (TembraDatabaseError), never answered as
    // "no person": that would let a person's `never` rule fall through to a laxer global rule.
    virtual std::optional<std::string> personId(const std::string& email) const = 0;
};

// Matches the address by its canonical form against the people directory.
class LivePersonConsentResolver final : public ConsentPersonResolving {
  public:
    explicit LivePersonConsentResolver(std::shared_ptr<PersonRepository> persons)
        : persons_(std::move(persons)) {}

    std::optional<std::string> personId(const std::string& email) const override;

  private:
    std::shared_ptr<PersonRepository> persons_;
};

// Answers the meeting flow whether a meeting may be recorded: resolves the attendees to people,
// reads the policies and the meeting's override, runs the engine, audits the decision and
// remembers the last meeting it asked about, so the user's answer can be audited. No failure ever
// allows or denies by itself: unreadable policies or people make it ask.
class LiveConsentGate final : public Async::Actor, public ConsentGate {
  public:
    LiveConsentGate(ConsentEngine engine, ConsentRepository repository,
                    ConsentAuditWriter auditWriter,
                    std::shared_ptr<const ConsentPersonResolving> personResolver);

    // An empty event id is a meeting without a calendar event: no override can apply.
    Async::Task<ConsentDecision> decide(std::string eventId,
                                        std::vector<PersonRef> attendees) override;
    // The same answer without an audit row and without touching the pending ask.
    Async::Task<ConsentDecision> preview(std::string eventId,
                                         std::vector<PersonRef> attendees) override;
    // Audits the user's answer to the last ask, once; nothing without a pending ask.
    Async::Task<void> recordPromptAnswer(bool record);

    static ConsentDecision decision(const ConsentResolution& resolution);

  private:
    struct ResolvedConsent {
        ConsentResolution resolution;
        MeetingConsentContext context;       // as built from the call's arguments
        MeetingConsentContext auditContext;  // with the meeting's stored override
    };

    // Run on the gate's executor only.
    MeetingConsentContext makeContext(const std::string& eventId,
                                      const std::vector<PersonRef>& attendees) const;
    ResolvedConsent resolve(const std::string& eventId,
                            const std::vector<PersonRef>& attendees) const;

    ConsentEngine engine_;
    ConsentRepository repository_;
    ConsentAuditWriter auditWriter_;
    std::shared_ptr<const ConsentPersonResolving> personResolver_;
    TembraLogger log_{"consent"};
    std::optional<MeetingConsentContext> pendingAsk_;
};

}  // namespace TembraCore
