#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/People/PersonLedgerService.h"
#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Repositories/PersonRepository.h"

namespace TembraCore {

// One stored action item as the screens read it, with its urgency at the call's now.
struct ActionItemView {
    std::string id;
    std::string description;  // "" when the row has none
    AssigneeType assigneeType = AssigneeType::unassigned;
    std::optional<std::string> assigneeName;
    std::optional<std::string> personId;
    std::optional<std::int64_t> dueDateMs;  // ms since 1970 UTC
    std::optional<std::string> dueDateText;
    std::optional<std::int64_t> completedAtMs;  // ms since 1970 UTC
    std::optional<std::string> transcriptionId;
    UrgencyBucket urgency = UrgencyBucket::none;
    std::int64_t displayOrder = 0;
    bool isExtracted = false;                 // came from a summary
    std::optional<std::int64_t> createdAtMs;  // ms since 1970 UTC

    bool isCompleted() const { return completedAtMs.has_value(); }
    bool isOverdue() const { return urgency == UrgencyBucket::overdue; }

    bool operator==(const ActionItemView&) const = default;
};

// The read model of the action items: projects stored rows against one now and one calendar per
// call, then filters, sorts, limits and counts. Never writes; failed reads are thrown as
// TembraDatabaseError.
class ActionItemQueries {
  public:
    enum class Filter { all, justMe, others, overdue };
    enum class Sort { urgency, dueDate, createdAt };

    struct Projector {
        GregorianCalendar calendar;
        std::int64_t nowMs = 0;  // ms since 1970 UTC
        ActionItemView project(const ActionItem& item) const;
        std::vector<ActionItemView> project(const std::vector<ActionItem>& items) const;
        static ActionItemView project(const ActionItem& item, const UrgencyClassifier& urgency);
    };

    struct Snapshot {
        std::vector<ActionItemView> views;  // open items, newest created first
        std::set<std::string> selfIds;      // the user's own persons
        bool hasCompletedItems = false;
    };

    struct ActionItemGlance {
        std::vector<ActionItemView> items;
        std::int64_t overdueCount = 0;   // over every pressing item, not only `items`
        std::int64_t dueTodayCount = 0;  // likewise

        bool operator==(const ActionItemGlance&) const = default;
    };

    struct WaitingOnPerson {
        std::string id;  // person id
        std::string name;
        std::int64_t openCount = 0;
        std::int64_t overdueCount = 0;

        bool operator==(const WaitingOnPerson&) const = default;
    };

    using Clock = std::function<std::int64_t()>;  // now, ms since 1970 UTC
    using CalendarProvider = std::function<GregorianCalendar()>;

    // Without `resolveCalendar` every call uses `calendar`. `collationLocale` is the ICU locale
    // the waiting-on names are ordered in; empty means the process default.
    ActionItemQueries(std::shared_ptr<ActionItemRepository> actionItems,
                      std::shared_ptr<PersonRepository> persons, GregorianCalendar calendar,
                      Clock now, CalendarProvider resolveCalendar = {},
                      std::string collationLocale = {});

    Async::Task<Snapshot> snapshotAsync() const;
    static std::vector<ActionItemView> items(const Snapshot& snapshot, Filter filter, Sort sort);
    std::vector<ActionItemView> items(Filter filter, Sort sort) const;
    Async::Task<std::vector<ActionItemView>> itemsAsync(Filter filter, Sort sort) const;

    // Open items overdue or due today, most pressing first; a negative limit reads as 0.
    ActionItemGlance glance(std::int64_t limit) const;
    Async::Task<ActionItemGlance> glanceAsync(std::int64_t limit) const;
    // Open items overdue or due today, earliest due first.
    std::vector<ActionItemView> dueNowItems() const;
    // Open items in urgency order; a negative limit reads as 0.
    std::vector<ActionItemView> topOpenItems(std::int64_t limit) const;
    // People other than the user with open items, most overdue first; a negative limit reads
    // as 0.
    std::vector<WaitingOnPerson> waitingOn(std::int64_t limit) const;

    // One person's page: (what the person owes the user, what the user owes the person).
    PersonLedgerService::PersonLedger personLedger(const std::string& personId) const;
    Async::Task<PersonLedgerService::PersonLedger> personLedgerAsync(std::string personId) const;

    static std::vector<ActionItemView> filtered(std::vector<ActionItemView> views,
                                                const std::set<std::string>& selfIds,
                                                Filter filter);
    static void sort(std::vector<ActionItemView>& views, Sort sort);

  private:
    Projector projector() const;
    static ActionItemGlance glanceOf(const std::vector<ActionItemView>& views, std::int64_t limit);

    std::shared_ptr<ActionItemRepository> actionItems_;
    std::shared_ptr<PersonRepository> persons_;
    CalendarProvider resolveCalendar_;
    Clock now_;
    std::string collationLocale_;
};

}  // namespace TembraCore
