#include "TembraCore/ActionItems/ActionItemQueries.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

namespace action_item_queries_detail {

std::size_t bucketRank(UrgencyBucket bucket) {
    return static_cast<std::size_t>(
        std::find(allUrgencyBuckets.begin(), allUrgencyBuckets.end(), bucket) -
        allUrgencyBuckets.begin());
}

bool isPressing(const ActionItemView& view) {
    return !view.isCompleted() &&
           (view.urgency == UrgencyBucket::overdue || view.urgency == UrgencyBucket::dueToday);
}

std::size_t clampedLimit(std::int64_t limit) {
    return static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
}

// Live persons (merged ones too) by id, read in parts under the bound-parameter limit.
std::map<std::string, Person> livePersons(PersonRepository& persons,
                                          const std::vector<std::string>& ids) {
    return persons.read([&](SQLite::Connection& db) {
        std::map<std::string, Person> found;
        for (std::size_t start = 0; start < ids.size();
             start += PersonRepository::maxBoundValuesPerStatement) {
            const auto end =
                std::min(ids.size(), start + PersonRepository::maxBoundValuesPerStatement);
            std::vector<SQLite::Value> arguments(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                                 ids.begin() + static_cast<std::ptrdiff_t>(end));
            const auto sql = "SELECT * FROM persons WHERE deleted_at IS NULL AND id IN (" +
                             placeholders(end - start) + ")";
            for (const auto& row : db.fetchAll(sql, SQLite::Arguments(std::move(arguments)))) {
                auto person = Person::fromRow(row);
                found.insert_or_assign(person.id, std::move(person));
            }
        }
        return found;
    });
}

// Orders names as the locale does, ignoring case (secondary strength); byte order when ICU has
// no collator.
class NameOrder {
  public:
    explicit NameOrder(const std::string& locale) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale chosen = locale.empty() ? icu::Locale::getDefault()
                                                  : icu::Locale::createFromName(locale.c_str());
        collator_.reset(icu::Collator::createInstance(chosen, status));
        if (U_FAILURE(status)) {
            collator_.reset();
            return;
        }
        collator_->setStrength(icu::Collator::SECONDARY);
    }

    bool less(const std::string& a, const std::string& b) const {
        if (!collator_)
            return a < b;
        UErrorCode status = U_ZERO_ERROR;
        return collator_->compareUTF8(a, b, status) == UCOL_LESS;
    }

  private:
    std::unique_ptr<icu::Collator> collator_;
};

}  // namespace action_item_queries_detail

ActionItemView ActionItemQueries::Projector::project(const ActionItem& item) const {
    return project(item, UrgencyClassifier(nowMs, calendar));
}

ActionItemView ActionItemQueries::Projector::project(const ActionItem& item,
                                                     const UrgencyClassifier& urgency) {
    ActionItemView view;
    view.id = item.id;
    view.description = item.description.value_or("");
    view.assigneeType =
        assigneeTypeFromRawValue(item.assigneeType.value_or("")).value_or(AssigneeType::unassigned);
    view.assigneeName = item.assigneeName;
    view.personId = item.personId;
    view.dueDateMs = item.dueDateMs;
    view.dueDateText = item.dueDateText;
    view.completedAtMs = item.completedAtMs;
    view.transcriptionId = item.transcriptionId;
    view.urgency = urgency.bucket(item.dueDateMs, item.completedAtMs);
    view.displayOrder = item.displayOrder.value_or(0);
    view.isExtracted = item.summaryId.has_value();
    view.createdAtMs = item.createdAt;
    return view;
}

std::vector<ActionItemView> ActionItemQueries::Projector::project(
    const std::vector<ActionItem>& items) const {
    const UrgencyClassifier urgency(nowMs, calendar);
    std::vector<ActionItemView> views;
    views.reserve(items.size());
    for (const auto& item : items)
        views.push_back(project(item, urgency));
    return views;
}

ActionItemQueries::ActionItemQueries(std::shared_ptr<ActionItemRepository> actionItems,
                                     std::shared_ptr<PersonRepository> persons,
                                     GregorianCalendar calendar, Clock now,
                                     CalendarProvider resolveCalendar, std::string collationLocale)
    : actionItems_(std::move(actionItems)),
      persons_(std::move(persons)),
      resolveCalendar_(resolveCalendar ? std::move(resolveCalendar)
                                       : CalendarProvider([calendar] { return calendar; })),
      now_(std::move(now)),
      collationLocale_(std::move(collationLocale)) {}

ActionItemQueries::Projector ActionItemQueries::projector() const {
    auto calendar = resolveCalendar_();
    return Projector{std::move(calendar), now_()};
}

std::vector<ActionItemView> ActionItemQueries::filtered(std::vector<ActionItemView> views,
                                                        const std::set<std::string>& selfIds,
                                                        Filter filter) {
    const auto keep = [&](const ActionItemView& view) {
        switch (filter) {
            case Filter::all:
                return true;
            case Filter::justMe:
                return view.personId && selfIds.contains(*view.personId);
            case Filter::others:
                return view.personId && !selfIds.contains(*view.personId);
            case Filter::overdue:
                return !view.isCompleted() && view.isOverdue();
        }
        return false;
    };
    std::erase_if(views, [&](const ActionItemView& view) { return !keep(view); });
    return views;
}

void ActionItemQueries::sort(std::vector<ActionItemView>& views, Sort sort) {
    using action_item_queries_detail::bucketRank;
    switch (sort) {
        case Sort::urgency:
            std::stable_sort(views.begin(), views.end(), [](const auto& a, const auto& b) {
                const auto rankA = bucketRank(a.urgency);
                const auto rankB = bucketRank(b.urgency);
                if (rankA != rankB)
                    return rankA < rankB;
                if (a.dueDateMs.has_value() != b.dueDateMs.has_value())
                    return a.dueDateMs.has_value();
                return a.dueDateMs && *a.dueDateMs < *b.dueDateMs;
            });
            return;
        case Sort::dueDate:
            std::stable_sort(views.begin(), views.end(), [](const auto& a, const auto& b) {
                constexpr auto latest = std::numeric_limits<std::int64_t>::max();
                return a.dueDateMs.value_or(latest) < b.dueDateMs.value_or(latest);
            });
            return;
        case Sort::createdAt:
            std::stable_sort(views.begin(), views.end(), [](const auto& a, const auto& b) {
                return a.displayOrder < b.displayOrder;
            });
            return;
    }
}

Async::Task<ActionItemQueries::Snapshot> ActionItemQueries::snapshotAsync() const {
    const auto stored = co_await actionItems_->openItemsSnapshotAsync();
    const auto projection = projector();
    Snapshot snapshot;
    snapshot.views = projection.project(stored.items);
    snapshot.selfIds = stored.selfIds;
    snapshot.hasCompletedItems = stored.hasCompletedItems;
    co_return snapshot;
}

std::vector<ActionItemView> ActionItemQueries::items(const Snapshot& snapshot, Filter filter,
                                                     Sort sort) {
    auto views = filtered(snapshot.views, snapshot.selfIds, filter);
    ActionItemQueries::sort(views, sort);
    return views;
}

std::vector<ActionItemView> ActionItemQueries::items(Filter filter, Sort sort) const {
    const auto selfIds = persons_->selfPersonIds();
    const auto live = actionItems_->allLive();
    auto views = filtered(projector().project(live), selfIds, filter);
    ActionItemQueries::sort(views, sort);
    return views;
}

Async::Task<std::vector<ActionItemView>> ActionItemQueries::itemsAsync(Filter filter,
                                                                       Sort sort) const {
    auto persons = persons_;
    auto actionItems = actionItems_;
    auto selfRead = Async::spawn(Async::ThreadPool::shared(),
                                 [persons] { return persons->selfPersonIdsAsync(); });
    auto itemsRead = Async::spawn(Async::ThreadPool::shared(),
                                  [actionItems] { return actionItems->allLiveAsync(); });
    std::exception_ptr error;
    std::set<std::string> selfIds;
    try {
        selfIds = co_await selfRead.value();
    } catch (...) {
        error = std::current_exception();
    }
    std::vector<ActionItem> live;
    try {
        live = co_await itemsRead.value();
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    if (error)
        std::rethrow_exception(error);
    auto views = filtered(projector().project(live), selfIds, filter);
    ActionItemQueries::sort(views, sort);
    co_return views;
}

ActionItemQueries::ActionItemGlance ActionItemQueries::glanceOf(
    const std::vector<ActionItemView>& views, std::int64_t limit) {
    ActionItemGlance glance;
    std::vector<ActionItemView> pressing;
    for (const auto& view : views) {
        if (!action_item_queries_detail::isPressing(view))
            continue;
        pressing.push_back(view);
        if (view.urgency == UrgencyBucket::overdue)
            ++glance.overdueCount;
        else
            ++glance.dueTodayCount;
    }
    sort(pressing, Sort::urgency);
    pressing.resize(std::min(pressing.size(), action_item_queries_detail::clampedLimit(limit)));
    glance.items = std::move(pressing);
    return glance;
}

ActionItemQueries::ActionItemGlance ActionItemQueries::glance(std::int64_t limit) const {
    const auto live = actionItems_->allLive();
    return glanceOf(projector().project(live), limit);
}

Async::Task<ActionItemQueries::ActionItemGlance> ActionItemQueries::glanceAsync(
    std::int64_t limit) const {
    const auto live = co_await actionItems_->allLiveAsync();
    co_return glanceOf(projector().project(live), limit);
}

std::vector<ActionItemView> ActionItemQueries::dueNowItems() const {
    const auto live = actionItems_->allLive();
    auto views = projector().project(live);
    std::erase_if(views,
                  [](const auto& view) { return !action_item_queries_detail::isPressing(view); });
    sort(views, Sort::dueDate);
    return views;
}

std::vector<ActionItemView> ActionItemQueries::topOpenItems(std::int64_t limit) const {
    const auto live = actionItems_->allLive();
    auto views = projector().project(live);
    std::erase_if(views, [](const auto& view) { return view.isCompleted(); });
    sort(views, Sort::urgency);
    views.resize(std::min(views.size(), action_item_queries_detail::clampedLimit(limit)));
    return views;
}

std::vector<ActionItemQueries::WaitingOnPerson> ActionItemQueries::waitingOn(
    std::int64_t limit) const {
    const auto selfIds = persons_->selfPersonIds();
    const auto projection = projector();
    const UrgencyClassifier urgency(projection.nowMs, projection.calendar);
    const auto live = actionItems_->allLive();

    std::vector<std::string> order;  // person ids by first appearance
    std::map<std::string, std::vector<ActionItemView>> groups;
    for (const auto& item : live) {
        if (item.completedAtMs || !item.personId || selfIds.contains(*item.personId))
            continue;
        auto& group = groups[*item.personId];
        if (group.empty())
            order.push_back(*item.personId);
        group.push_back(Projector::project(item, urgency));
    }
    const auto persons = action_item_queries_detail::livePersons(*persons_, order);

    std::vector<WaitingOnPerson> entries;
    for (const auto& personId : order) {
        const auto& group = groups[personId];
        std::optional<std::string> name;
        const auto person = persons.find(personId);
        if (person != persons.end() && person->second.displayName)
            name = person->second.displayName;
        for (auto view = group.begin(); !name && view != group.end(); ++view)
            name = view->assigneeName;
        if (!name)
            continue;
        auto trimmed = trimmedWhiteSpace(*name);
        if (trimmed.empty())
            continue;
        const auto overdue = std::count_if(group.begin(), group.end(),
                                           [](const auto& view) { return view.isOverdue(); });
        entries.push_back({personId, std::move(trimmed), static_cast<std::int64_t>(group.size()),
                           static_cast<std::int64_t>(overdue)});
    }

    const action_item_queries_detail::NameOrder names(collationLocale_);
    std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        if (a.overdueCount != b.overdueCount)
            return a.overdueCount > b.overdueCount;
        if (a.openCount != b.openCount)
            return a.openCount > b.openCount;
        return names.less(a.name, b.name);
    });
    entries.resize(std::min(entries.size(), action_item_queries_detail::clampedLimit(limit)));
    return entries;
}

PersonLedgerService::PersonLedger ActionItemQueries::personLedger(
    const std::string& personId) const {
    const auto projection = projector();
    auto theirs = actionItems_->read([&](SQLite::Connection& db) {
        return PersonLedgerService::owedByPerson(db, personId, projection.nowMs,
                                                 projection.calendar);
    });
    const auto selfIds = persons_->selfPersonIds();
    std::vector<LedgerItem> ours;
    if (!selfIds.empty())
        ours = actionItems_->read([&](SQLite::Connection& db) {
            return PersonLedgerService::owedByUser(db, personId, selfIds, projection.nowMs,
                                                   projection.calendar);
        });
    return {std::move(theirs), std::move(ours)};
}

Async::Task<PersonLedgerService::PersonLedger> ActionItemQueries::personLedgerAsync(
    std::string personId) const {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return personLedger(personId);
}

}  // namespace TembraCore
