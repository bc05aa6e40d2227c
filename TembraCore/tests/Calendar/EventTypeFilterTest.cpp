#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TembraCore/Calendar/EventTypeFilter.h"

namespace event_type_filter_test {

using namespace TembraCore;

CalendarEvent event(bool allDay, std::optional<std::string> cancellation,
                    std::optional<std::string> organizer) {
    CalendarEvent e("e", "Event");
    e.isAllDay = allDay;
    e.cancellationState = std::move(cancellation);
    e.organizerEmail = std::move(organizer);
    return e;
}

}  // namespace event_type_filter_test

TEST(EventTypeFilter, RulesDecideInOrder) {
    using namespace event_type_filter_test;
    using Scope = EventTypeFilter::OrganizerScope;
    const EventTypeFilter none = EventTypeFilter::defaultFilter();
    const EventTypeFilter hideCancelled{Scope::all, false, true, {}};
    const EventTypeFilter hideAllDay{Scope::all, true, false, {}};
    const EventTypeFilter mine{Scope::organizedByMe, false, false, {"me@example.com"}};
    const EventTypeFilter mineWithoutAddresses{Scope::organizedByMe, false, false, {}};
    struct Case {
        const char* name;
        const EventTypeFilter& filter;
        CalendarEvent event;
        bool matches;
    };
    const Case cases[] = {
        {"default all-day", none, event(true, "cancelled", std::nullopt), true},
        {"cancelled", hideCancelled, event(false, "cancelled", std::nullopt), false},
        {"Cancelled", hideCancelled, event(false, "Cancelled", std::nullopt), true},
        {"tentative", hideCancelled, event(false, "tentative", std::nullopt), true},
        {"no state", hideCancelled, event(false, std::nullopt, std::nullopt), true},
        {"all-day hidden", hideAllDay, event(true, std::nullopt, "me@example.com"), false},
        {"timed shown", hideAllDay, event(false, std::nullopt, std::nullopt), true},
        {"no organiser", mine, event(false, std::nullopt, std::nullopt), false},
        {"other case", mine, event(false, std::nullopt, "ME@Example.COM"), true},
        {"leading blank", mine, event(false, std::nullopt, " me@example.com"), false},
        {"someone else", mine, event(false, std::nullopt, "you@example.com"), false},
        {"no addresses", mineWithoutAddresses, event(false, std::nullopt, "me@example.com"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.filter.matches(c.event), c.matches) << c.name;
}

TEST(EventTypeFilter, CountsConstraintsButNeverAddresses) {
    using namespace event_type_filter_test;
    using Scope = EventTypeFilter::OrganizerScope;
    EXPECT_EQ(EventTypeFilter::defaultFilter().activeCount(), 0);
    const EventTypeFilter addressesOnly{Scope::all, false, false, {"me@example.com"}};
    EXPECT_EQ(addressesOnly.activeCount(), 0);
    EXPECT_FALSE(addressesOnly.isActive());
    const EventTypeFilter all{Scope::organizedByMe, true, true, {}};
    EXPECT_EQ(all.activeCount(), 3);
    EXPECT_TRUE(all.isActive());
}

TEST(EventTypeFilter, EncodesAndDecodesItsFourKeys) {
    using namespace event_type_filter_test;
    using Scope = EventTypeFilter::OrganizerScope;
    EXPECT_EQ(
        EventTypeFilter::defaultFilter().encoded(),
        R"({"organizerScope":"all","hideAllDay":false,"hideCancelled":false,"selfEmails":[]})");
    EXPECT_EQ(EventTypeFilter::decoded(EventTypeFilter::defaultFilter().encoded()),
              EventTypeFilter::defaultFilter());
    const EventTypeFilter filter{Scope::organizedByMe, true, false, {"b@x.com", "a@x.com"}};
    EXPECT_EQ(EventTypeFilter::decoded(filter.encoded()), filter);
    EXPECT_EQ(EventTypeFilter::decoded(
                  R"({"selfEmails":["a@x.com"],"hideCancelled":true,"hideAllDay":false,)"
                  R"("organizerScope":"organizedByMe","extra":1})"),
              (EventTypeFilter{Scope::organizedByMe, false, true, {"a@x.com"}}));

    const char* broken[] = {
        R"({"organizerScope":"all","hideAllDay":false,"hideCancelled":false})",
        R"({"organizerScope":"mine","hideAllDay":false,"hideCancelled":false,"selfEmails":[]})",
        R"({"organizerScope":"all","hideAllDay":0,"hideCancelled":false,"selfEmails":[]})",
        R"({"organizerScope":"all","hideAllDay":false,"hideCancelled":false,"selfEmails":[1]})",
        R"([])",
        "not json",
    };
    for (const char* text : broken)
        EXPECT_THROW(EventTypeFilter::decoded(text), EventTypeFilterDecodingError) << text;
}
