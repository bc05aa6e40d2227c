#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/People/PersonLedgerSQL.h"
#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Repositories/PersonRepository.h"

namespace TembraCore {

// What a person owes the user and what the user owes a person, over open action items. Items of
// a merged person count for the person it was merged into. Read-only; every call reads the clock
// and the calendar once. Database failures are thrown as TembraDatabaseError.
class PersonLedgerService {
  public:
    using Clock = std::function<std::int64_t()>;  // now, ms since 1970 UTC
    using CalendarProvider = std::function<GregorianCalendar()>;

    // (what the person owes the user, what the user owes the person)
    using PersonLedger = std::pair<std::vector<LedgerItem>, std::vector<LedgerItem>>;

    PersonLedgerService(std::shared_ptr<ActionItemRepository> actionItems,
                        std::shared_ptr<PersonRepository> persons, Clock now,
                        CalendarProvider calendar);

    Async::Task<CorpusLedger> corpusLedger() const;
    Async::Task<PersonLedger> ledger(std::string personId) const;
    std::vector<LedgerItem> theyOweYou(const std::string& personId) const;
    std::vector<LedgerItem> youOweThem(const std::string& personId) const;
    OpenItemsCount openItemsCount(const std::string& personId) const;

    // The two person statements inside an open read. The person statements keep self persons:
    // asked for one of the user's own persons, the owed-by-user list shows the user's own items.
    static std::vector<LedgerItem> owedByPerson(SQLite::Connection& db, const std::string& personId,
                                                std::int64_t nowMs,
                                                const GregorianCalendar& calendar);
    // `selfIds` must not be empty.
    static std::vector<LedgerItem> owedByUser(SQLite::Connection& db, const std::string& personId,
                                              const std::set<std::string>& selfIds,
                                              std::int64_t nowMs,
                                              const GregorianCalendar& calendar);

  private:
    std::vector<LedgerItem> youOweThem(const std::string& personId, std::int64_t nowMs,
                                       const GregorianCalendar& calendar) const;

    std::shared_ptr<ActionItemRepository> actionItems_;
    std::shared_ptr<PersonRepository> persons_;
    Clock now_;
    CalendarProvider calendar_;
};

}  // namespace TembraCore
