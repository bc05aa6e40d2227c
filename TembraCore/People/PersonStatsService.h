#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TembraCore/People/PersonLedgerService.h"
#include "TembraCore/Repositories/PersonParticipationRepository.h"

namespace TembraCore {

// The headline of a person page: how many meetings, how regularly, when last, what is open.
class PersonStatsService {
  public:
    enum class Cadence { weekly, biweekly, monthly, occasional };

    struct LastMet {
        std::int64_t atMs = 0;    // ms since 1970 UTC
        bool isOneOnOne = false;  // no rule tells one-on-one meetings yet: always false

        bool operator==(const LastMet&) const = default;
    };

    struct PersonStats {
        std::int64_t meetingCount = 0;
        Cadence cadence = Cadence::occasional;
        std::optional<LastMet> lastMet;
        OpenItemsCount openItems;

        bool operator==(const PersonStats&) const = default;
    };

    // The history entries the cadence and the last meeting are taken from.
    static constexpr std::int64_t historyEntriesRead = 1000;

    PersonStatsService(std::shared_ptr<PersonParticipationRepository> participations,
                       std::shared_ptr<const PersonLedgerService> ledger,
                       std::function<std::int64_t()> now);  // now: ms since 1970 UTC

    // Throws TembraDatabaseError when a read fails; there are no partial statistics.
    PersonStats stats(const std::string& personId) const;

    // Weekly below a median gap of 10.5 days, biweekly below 21.5, monthly below 45; fewer than
    // three meetings are occasional. The median of an even number of gaps is the upper one.
    static Cadence cadence(std::vector<std::int64_t> sortedStartsMs);

  private:
    std::shared_ptr<PersonParticipationRepository> participations_;
    std::shared_ptr<const PersonLedgerService> ledger_;
    std::function<std::int64_t()> now_;
};

std::string_view rawValue(PersonStatsService::Cadence cadence);
std::optional<PersonStatsService::Cadence> cadenceFromRawValue(std::string_view text);

// Topics of a thread row: read from the summary, or still to be had.
struct TopicHydration {
    struct Pending {
        bool operator==(const Pending&) const = default;
    };
    std::variant<Pending, std::vector<std::string>> state;  // the vector: loaded topics

    static TopicHydration loaded(std::vector<std::string> topics) { return {std::move(topics)}; }
    static TopicHydration pending() { return {Pending{}}; }
    bool isPending() const { return std::holds_alternative<Pending>(state); }

    bool operator==(const TopicHydration&) const = default;
};

struct PersonThreadRow {
    enum class RowStatus { summary, transcript, noRecording, sourceDisconnected };

    std::string id;  // the recording's id, else the participation's
    std::optional<std::string> transcriptionId;
    std::string title;
    std::optional<std::int64_t> startMs;  // ms since 1970 UTC
    bool isSelfOneOnOne = false;          // no rule tells one-on-one meetings yet: always false
    RowStatus status = RowStatus::noRecording;
    TopicHydration topics;

    bool operator==(const PersonThreadRow&) const = default;
};

// The status of one history entry: a summary first (decodable or not), then a recording, then
// an event that still resolves, else a disconnected source.
PersonThreadRow::RowStatus rowStatus(const PersonHistoryEntry& entry);

std::string_view rawValue(PersonThreadRow::RowStatus status);
std::optional<PersonThreadRow::RowStatus> rowStatusFromRawValue(std::string_view text);

struct PersonThreadPage {
    std::vector<PersonThreadRow> rows;
    std::optional<PersonHistoryCursor> nextCursor;
    bool hasMore = false;

    bool operator==(const PersonThreadPage&) const = default;
};

// A person's meetings, newest first, a page at a time.
class PersonThreadService {
  public:
    PersonThreadService(std::shared_ptr<PersonParticipationRepository> participations,
                        std::function<std::int64_t()> now);  // now: ms since 1970 UTC

    // Throws TembraDatabaseError when the read fails.
    PersonThreadPage page(const std::string& personId,
                          const std::optional<PersonHistoryCursor>& cursor,
                          std::int64_t limit) const;

  private:
    std::shared_ptr<PersonParticipationRepository> participations_;
    std::function<std::int64_t()> now_;
};

}  // namespace TembraCore
