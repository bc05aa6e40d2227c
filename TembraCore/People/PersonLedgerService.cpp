#include "TembraCore/People/PersonLedgerService.h"

#include <exception>

#include "Platform/Async/Spawn.h"

namespace TembraCore {

namespace person_ledger_detail {

std::vector<LedgerItem> decodeAll(const std::vector<SQLite::Row>& rows, std::int64_t nowMs,
                                  const GregorianCalendar& calendar) {
    const UrgencyClassifier urgency(nowMs, calendar);
    std::vector<LedgerItem> items;
    items.reserve(rows.size());
    for (const auto& row : rows)
        items.push_back(LedgerItem::fromRow(row, urgency));
    return items;
}

// Awaits both handles, `first` before `second`; when the first fails the second is cancelled and
// still awaited, so neither outlives the call, and the first error is thrown.
template <class First, class Second>
Async::Task<std::pair<First, Second>> awaitBoth(Async::TaskHandle<First> first,
                                                Async::TaskHandle<Second> second) {
    std::exception_ptr firstError;
    First firstValue{};
    try {
        firstValue = co_await first.value();
    } catch (...) {
        firstError = std::current_exception();
    }
    if (firstError) {
        second.cancel();
        try {
            static_cast<void>(co_await second.value());
        } catch (...) {
        }
        std::rethrow_exception(firstError);
    }
    Second secondValue = co_await second.value();
    co_return std::pair<First, Second>(std::move(firstValue), std::move(secondValue));
}

}  // namespace person_ledger_detail

PersonLedgerService::PersonLedgerService(std::shared_ptr<ActionItemRepository> actionItems,
                                         std::shared_ptr<PersonRepository> persons, Clock now,
                                         CalendarProvider calendar)
    : actionItems_(std::move(actionItems)),
      persons_(std::move(persons)),
      now_(std::move(now)),
      calendar_(std::move(calendar)) {}

std::vector<LedgerItem> PersonLedgerService::owedByPerson(SQLite::Connection& db,
                                                          const std::string& personId,
                                                          std::int64_t nowMs,
                                                          const GregorianCalendar& calendar) {
    using namespace PersonLedgerSQL;
    const std::string sql = "WITH " + ledgerAliasCTE + " SELECT " + selectColumns +
                            " FROM action_items ai " + transcriptJoin + " WHERE ai.person_id IN (" +
                            ledgerAliasIds + ") AND " + openPredicate + " ORDER BY " + orderBy;
    return person_ledger_detail::decodeAll(db.fetchAll(sql, {personId}), nowMs, calendar);
}

std::vector<LedgerItem> PersonLedgerService::owedByUser(SQLite::Connection& db,
                                                        const std::string& personId,
                                                        const std::set<std::string>& selfIds,
                                                        std::int64_t nowMs,
                                                        const GregorianCalendar& calendar) {
    using namespace PersonLedgerSQL;
    std::vector<SQLite::Value> arguments{SQLite::Value(personId)};
    const std::string sql = "WITH " + ledgerAliasCTE + " SELECT " + selectColumns +
                            " FROM action_items ai " + transcriptJoin + " WHERE ai.person_id IN (" +
                            idList(selfIds, arguments) + ") AND " + openPredicate + " AND " +
                            owedToClause(ledgerAliasIds) + " ORDER BY " + orderBy;
    return person_ledger_detail::decodeAll(db.fetchAll(sql, SQLite::Arguments(arguments)), nowMs,
                                           calendar);
}

Async::Task<PersonLedgerService::PersonLedger> PersonLedgerService::ledger(
    std::string personId) const {
    const auto nowMs = now_();
    const auto calendar = calendar_();
    const auto selfIds = co_await persons_->selfPersonIdsAsync();
    auto items = actionItems_;
    auto owedByThem = Async::spawn(Async::ThreadPool::shared(), [items, personId, nowMs, calendar] {
        return items->readAsync([personId, nowMs, calendar](SQLite::Connection& db) {
            return owedByPerson(db, personId, nowMs, calendar);
        });
    });
    auto owedByUs =
        Async::spawn(Async::ThreadPool::shared(), [items, personId, selfIds, nowMs, calendar] {
            return items->readAsync([personId, selfIds, nowMs, calendar](SQLite::Connection& db) {
                if (selfIds.empty())
                    return std::vector<LedgerItem>();
                return owedByUser(db, personId, selfIds, nowMs, calendar);
            });
        });
    auto both = person_ledger_detail::awaitBoth(std::move(owedByThem), std::move(owedByUs));
    co_return co_await std::move(both);
}

Async::Task<CorpusLedger> PersonLedgerService::corpusLedger() const {
    const auto nowMs = now_();
    const auto calendar = calendar_();
    const auto selfIds = co_await persons_->selfPersonIdsAsync();
    auto items = actionItems_;
    auto assigned = Async::spawn(Async::ThreadPool::shared(), [items, selfIds, nowMs, calendar] {
        return items->assignedLedgerByPersonAsync(selfIds, nowMs, calendar);
    });
    auto owed = Async::spawn(Async::ThreadPool::shared(), [items, selfIds, nowMs, calendar] {
        return items->owedLedgerByPersonAsync(selfIds, nowMs, calendar);
    });
    auto bothTask = person_ledger_detail::awaitBoth(std::move(assigned), std::move(owed));
    auto both = co_await std::move(bothTask);
    CorpusLedger ledger;
    ledger.theyOweYou = std::move(both.first);
    ledger.youOweThem = std::move(both.second);
    co_return ledger;
}

std::vector<LedgerItem> PersonLedgerService::theyOweYou(const std::string& personId) const {
    const auto nowMs = now_();
    const auto calendar = calendar_();
    return actionItems_->read(
        [&](SQLite::Connection& db) { return owedByPerson(db, personId, nowMs, calendar); });
}

std::vector<LedgerItem> PersonLedgerService::youOweThem(const std::string& personId) const {
    return youOweThem(personId, now_(), calendar_());
}

std::vector<LedgerItem> PersonLedgerService::youOweThem(const std::string& personId,
                                                        std::int64_t nowMs,
                                                        const GregorianCalendar& calendar) const {
    const auto selfIds = persons_->selfPersonIds();
    if (selfIds.empty())
        return {};
    return actionItems_->read(
        [&](SQLite::Connection& db) { return owedByUser(db, personId, selfIds, nowMs, calendar); });
}

OpenItemsCount PersonLedgerService::openItemsCount(const std::string& personId) const {
    const auto nowMs = now_();
    const auto calendar = calendar_();
    const auto theirs = actionItems_->read(
        [&](SQLite::Connection& db) { return owedByPerson(db, personId, nowMs, calendar); });
    const auto ours = youOweThem(personId, nowMs, calendar);
    OpenItemsCount count;
    count.theyOweYou = static_cast<std::int64_t>(theirs.size());
    count.yoursForThem = static_cast<std::int64_t>(ours.size());
    count.total = count.theyOweYou + count.yoursForThem;
    return count;
}

}  // namespace TembraCore
