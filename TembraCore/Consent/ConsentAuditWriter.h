#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TembraCore/Consent/ConsentModel.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Models/ConsentRecords.h"

namespace TembraCore {

class ConsentAuditRepository;

// The JSON detail of a consent audit row: which level decided, who, how many attendees and what
// the user was told. Stored with its keys sorted and no white space.
struct ConsentAuditDescriptor {
    std::string scope;  // "meeting-override", "per-person-rule", "global-default", "system-default"
    std::string source;  // a ConsentAuditSource raw value
    std::int64_t attendeeCount = 0;
    std::string message;

    bool operator==(const ConsentAuditDescriptor&) const = default;
};

// The audit trail of recording consent ("consent_audit"): one row per gate decision and one per
// answered prompt. Messages are redacted of e-mail addresses before they are stored, whatever the
// user's redaction switch says.
struct ConsentAuditWriter {
    std::shared_ptr<ConsentAuditRepository> repository;
    std::function<std::int64_t()> now;  // ms since 1970 UTC, rounded down
    TembraLogger log;

    // Throws TembraDatabaseError; no row exists then.
    ConsentAuditEntry recordDecision(const ConsentResolution& resolution,
                                     const MeetingConsentContext& context) const;
    ConsentAuditEntry recordPromptAnswer(bool record, const MeetingConsentContext& context) const;
    // At most `limit` rows, newest first.
    std::vector<ConsentAuditEntry> recent(std::int64_t limit) const;

    // The descriptor of a stored detail; nothing for a missing, malformed or incomplete one.
    static std::optional<ConsentAuditDescriptor> descriptor(
        const std::optional<std::string>& detail);
    // The descriptor word of a scope; a person's id is never written.
    static std::string_view scopeWord(const ConsentScope& scope);
    // The detail text of a descriptor, or "{}" when it cannot be encoded.
    static std::string encode(const ConsentAuditDescriptor& descriptor);
    // Every space-separated piece holding "@" becomes "[redacted]"; runs of spaces collapse.
    std::string redacted(const std::string& message) const;

  private:
    struct AuditRecord {
        ConsentAuditEventType eventType;
        ConsentAuditDecision decision;
        ConsentScope scope;
        ConsentAuditSource source;
        std::optional<std::string> eventId;
        std::int64_t attendeeCount = 0;
        std::string message;
    };

    ConsentAuditEntry write(const AuditRecord& record) const;
};

}  // namespace TembraCore
