#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Continuation.h"
#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Meetings/MeetingDetailCards.h"
#include "TembraDesignSystem/Meetings/MeetingHonestCard.h"
#include "TembraDesignSystem/Meetings/MeetingPeopleLink.h"
#include "TembraDesignSystem/Meetings/MeetingPlaneHead.h"
#include "TembraDesignSystem/Meetings/MeetingSummaryRegion.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/TranscriptImport/AttachEventPanel.h"
#include "TembraDesignSystem/Wording/DateWords.h"
#include "TembraDesignSystem/Wording/DurationWords.h"
#include "TembraDesignSystem/Wording/TimeWords.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace meeting_detail_views_test {

using namespace TembraDesignSystem;
using TembraDesignSystem::Testing::color;
using Events = std::vector<AttachableEvent>;

constexpr std::int64_t start = 1'772'719'200'000;  // 2026-03-05 14:00 UTC

std::string text(const std::string& key, std::vector<std::string> arguments = {}) {
    return Strings::localized(LocalizedKey{key, std::move(arguments)});
}

UI::Point centre(const UI::LaidOutNode& node) {
    return {node.frame.midX(), node.frame.midY()};
}

void run() {
    Async::MainActor::executor().runPending();
}

// Every text drawn inside `node`, in tree order.
std::vector<std::string> texts(const UI::LaidOutNode& node) {
    std::vector<std::string> out;
    for (const auto* t :
         node.findAll([](const UI::LaidOutNode& n) { return n.kind == "Text" && !n.text.empty(); }))
        out.push_back(t->text);
    return out;
}

MeetingAttendeeChip attendee(std::string id, std::optional<std::string> personId) {
    std::string initials = id.substr(0, 2);
    initials[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(initials[0])));
    return {id, std::move(personId), initials, id + " Example", 1};
}

MeetingActionItemRow item(std::string id, std::string description) {
    MeetingActionItemRow row;
    row.id = std::move(id);
    row.description = std::move(description);
    return row;
}

// A recorded meeting linked to a calendar event, with a summary, topics, people and items.
MeetingDetail fixture() {
    MeetingDetail d;
    d.id = "m1";
    d.title = "Roadmap review";
    d.startMs = start;
    d.endMs = start + 45 * 60'000;
    d.durationSeconds = 44 * 60 + 20;
    d.attendees = {attendee("ada", "p-ada"), attendee("ben", "p-ben"),
                   attendee("cy", std::nullopt)};
    d.overview = "We agreed to ship the roadmap a week later and to hire for design.";
    d.sections = {{1, "Roadmap", {{1, "The roadmap slips a week", {"QA needs the time"}}}},
                  {2, "Hiring", {{1, "Open a design role", {}}}}};
    d.keyTopics = {"Roadmap", "Hiring", "Design review"};
    MeetingActionItemRow share = item("a1", "Share the new roadmap with design");
    share.assigneeName = "Ada";
    share.assigneeInitials = "AE";
    share.dueText = "Friday";
    share.dueTone = DueTone::today;
    MeetingActionItemRow post = item("a2", "Post the design role");
    post.assigneeType = TembraCore::AssigneeType::team;
    post.assigneeInitials = "TM";
    post.isCompleted = true;
    d.actionItems = {share, post};
    d.summaryStatus = MeetingSummaryStatus::ready;
    d.sourceLabel = "Work";
    d.hue = Palette::EventHue::teal;
    d.sourceSub = "acct-1";
    d.sourceEventId = "ev-1";
    d.isStandalone = false;
    return d;
}

MeetingDetail standalone() {
    MeetingDetail d = fixture();
    d.sourceLabel.reset();
    d.hue.reset();
    d.sourceSub.reset();
    d.sourceEventId.reset();
    d.isStandalone = true;
    return d;
}

AttachableEvent event(std::string id, std::string title, std::optional<std::int64_t> startMs) {
    return {id,
            std::move(title),
            startMs,
            startMs ? std::optional<std::int64_t>(*startMs + 1'800'000) : std::nullopt,
            Palette::EventHue::amber,
            "acct-1",
            id};
}

// Loads that wait until the test answers them, in the order they were asked for.
struct Gate {
    std::vector<Async::Continuation<Events>> pending;
    int asked = 0;
};

Async::Task<Events> gatedLoad(std::shared_ptr<Gate> gate) {
    ++gate->asked;
    auto park = [gate](Async::Continuation<Events> c) { gate->pending.push_back(std::move(c)); };
    auto awaiter = Async::withContinuation<Events>(park);
    Events found = co_await awaiter;
    co_return found;
}

Async::Task<Events> immediateLoad(Events events) {
    co_return events;
}

// ---- Head ---------------------------------------------------------------------------------------

struct HeadCalls {
    std::vector<std::string> calls;
    std::vector<std::string> diagnostics;
};

MeetingPlaneHead head(MeetingDetail detail, HeadCalls& log, bool withEmail = true,
                      bool withOpenEvent = true) {
    MeetingPlaneHead h;
    h.detail = std::move(detail);
    h.onRenameCommit = [&log](std::string t) { log.calls.push_back("rename:" + t); };
    if (withOpenEvent)
        h.onOpenCalendarEvent = [&log] { log.calls.push_back("openEvent"); };
    h.onOpenPerson = [&log](const std::string& id) { log.calls.push_back("person:" + id); };
    h.onAttach = [&log](const AttachableEvent& e) { log.calls.push_back("attach:" + e.id); };
    h.attachableEvents = [] { return immediateLoad({event("e1", "Design sync", start)}); };
    h.onCopy = [&log] { log.calls.push_back("copy"); };
    if (withEmail)
        h.onEmail = [&log] { log.calls.push_back("email"); };
    h.onDelete = [&log] { log.calls.push_back("delete"); };
    h.now = [] { return start + 3'600'000; };
    return h;
}

UI::View hostedHead(const MeetingPlaneHead& h, HeadCalls& log,
                    const Theme& theme = Theme::light()) {
    auto sink =
        TembraDiagnosticsSink{[&log](const std::string& line) { log.diagnostics.push_back(line); }};
    return applyTheme(anchoredPanelHost(UI::View(h).padding(24)), theme)
        .environment<TembraDiagnosticsKey>(sink);
}

TEST(MeetingPlaneHeadTest, EyebrowJoinsDayTimeAndDurationLeavingOutWhatIsMissing) {
    const LocalizedCalendar calendar = CachedCalendar::current();
    const std::int64_t now = start + 3'600'000;
    const std::string day = meetingDayText(start, now, calendar);
    const std::string startOnly = meetingTimeRangeText(start, std::nullopt);
    ASSERT_FALSE(day.empty());
    ASSERT_FALSE(startOnly.empty());
    struct Case {
        std::string name;
        std::optional<std::int64_t> startMs, endMs, seconds;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, std::nullopt, std::nullopt, ""},
        {"durationOnlyZero", std::nullopt, std::nullopt, 0, ""},
        {"startWithoutEnd", start, std::nullopt, std::nullopt, day + " · " + startOnly},
        {"thirtySecondsIsOneMinute", start, std::nullopt, 30,
         day + " · " + startOnly + " · " + DurationWords::minutes(1)},
        {"ninetySecondsIsTwoMinutes", start, std::nullopt, 90,
         day + " · " + startOnly + " · " + DurationWords::minutes(2)},
        {"zeroSecondsNoDuration", start, std::nullopt, 0, day + " · " + startOnly},
        {"durationWithoutStart", std::nullopt, std::nullopt, 600, DurationWords::minutes(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingDetail d;
        d.startMs = c.startMs;
        d.endMs = c.endMs;
        d.durationSeconds = c.seconds;
        EXPECT_EQ(MeetingPlaneHead::eyebrowText(d, now, calendar), c.expected);
    }
}

TEST(MeetingPlaneHeadTest, FactsRowLeadsWithTheOriginOfAnImport) {
    struct Case {
        std::string name;
        TembraCore::TranscriptionOrigin origin;
        std::optional<TembraCore::ImportSource> source;
        std::string first;
    };
    using Origin = TembraCore::TranscriptionOrigin;
    using Source = TembraCore::ImportSource;
    const std::vector<Case> cases = {
        {"teams", Origin::imported, Source::teams, text("meetings.detail.importedFrom.teams")},
        {"pdf", Origin::imported, Source::pdf, text("meetings.detail.imported")},
        {"noSource", Origin::imported, std::nullopt, text("meetings.detail.imported")},
        {"recordedWithSource", Origin::recorded, Source::teams, "Work"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingDetail d = fixture();
        d.origin = c.origin;
        d.importSource = c.source;
        HeadCalls log;
        auto host = Testing::host(hostedHead(head(d, log), log), {900, 300});
        const auto tree = Testing::settled(*host);
        const auto* facts = tree.findTag("meetingHeadFacts");
        ASSERT_NE(facts, nullptr);
        const auto shown = texts(*facts);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), c.first);
        EXPECT_EQ(tree.findTag("headFactOrigin") != nullptr, c.origin == Origin::imported);
        EXPECT_EQ(shown.back(), text("meetings.status.summaryReady"));
    }
}

TEST(MeetingPlaneHeadTest, SourceLabelOpensTheEventOnlyWithACallbackAndDotFollowsTheHue) {
    for (const bool withOpen : {false, true}) {
        SCOPED_TRACE(withOpen);
        HeadCalls log;
        MeetingDetail d = fixture();
        d.hue.reset();
        auto host = Testing::host(hostedHead(head(d, log, true, withOpen), log), {900, 300});
        const auto tree = Testing::settled(*host);
        const auto* source = tree.findTag(withOpen ? "headFactSourceButton" : "headFactSource");
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(tree.findTag(withOpen ? "headFactSource" : "headFactSourceButton"), nullptr);
        const auto* dot = tree.findTag("headSourceDot")->find([](const UI::LaidOutNode& n) {
            return n.fill.has_value();
        });
        ASSERT_NE(dot, nullptr);
        EXPECT_EQ(dot->fill, color(Theme::light().palette.lineStrong));
        host->click(centre(*source));
        EXPECT_EQ(log.calls,
                  withOpen ? std::vector<std::string>{"openEvent"} : std::vector<std::string>{});
    }
}

TEST(MeetingPlaneHeadTest, AttachPanelPeopleAndEmailFollowTheDetailAndCallbacks) {
    struct Case {
        std::string name;
        MeetingDetail detail;
        bool withEmail;
        bool attach, people, email, noEvent;
    };
    MeetingDetail alone = standalone();
    MeetingDetail nobody = fixture();
    nobody.attendees.clear();
    const std::vector<Case> cases = {
        {"linked", fixture(), true, false, true, true, false},
        {"standaloneWithoutSource", alone, true, true, true, true, true},
        {"noAttendeesNoEmail", nobody, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadCalls log;
        auto host = Testing::host(hostedHead(head(c.detail, log, c.withEmail), log), {900, 300});
        const auto tree = Testing::settled(*host);
        EXPECT_EQ(tree.findTag("attachEventTrigger") != nullptr, c.attach);
        EXPECT_EQ(tree.findTag("meetingPeopleLinkButton") != nullptr, c.people);
        EXPECT_EQ(tree.findTag("headAttendeeCount") != nullptr, c.people);
        EXPECT_EQ(tree.findTag("headEmail") != nullptr, c.email);
        EXPECT_EQ(tree.findTag("headFactNoEvent") != nullptr, c.noEvent);
        ASSERT_NE(tree.findTag("headActions"), nullptr);
        for (const std::string tag : {"headCopy", "headDelete"}) {
            const auto* button = tree.findTag(tag);
            ASSERT_NE(button, nullptr) << tag;
            host->click(centre(*button));
        }
        EXPECT_EQ(log.calls, (std::vector<std::string>{"copy", "delete"}));
    }
}

void flush(UI::HostingWidget& widget) {
    QCoreApplication::processEvents();
    run();
    widget.render(1);
    QCoreApplication::processEvents();
}

TEST(MeetingPlaneHeadTest, RenamingCommitsTrimmedTitlesAndNothingForBlanks) {
    UI::Testing::ensureOffscreenApplication();
    for (const auto& [typed, expected] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"   ", {}}, {"  Roadmap v2 \n", {"rename:Roadmap v2"}}}) {
        SCOPED_TRACE(typed);
        HeadCalls log;
        const MeetingPlaneHead h = head(fixture(), log);
        UI::HostingWidget widget(hostedHead(h, log), nullptr, &Testing::clock());
        widget.resize(900, 300);
        widget.show();
        QApplication::setActiveWindow(&widget);
        flush(widget);
        const auto tree = widget.host().inspect();
        const auto* title = tree.findTag("editableTitle");
        ASSERT_NE(title, nullptr);
        widget.host().click(centre(*title));
        flush(widget);
        auto* edit = widget.findChild<QLineEdit*>("editableTitleInput");
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QKeyEvent typing(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier,
                         QString::fromStdString(typed));
        QApplication::sendEvent(edit, &typing);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(edit, &press);
        flush(widget);
        EXPECT_EQ(log.calls, expected);
        const bool committed = !expected.empty();
        EXPECT_EQ(std::count(log.diagnostics.begin(), log.diagnostics.end(),
                             "meetings.detail rename committed"),
                  committed ? 1 : 0);
    }
}

TEST(MeetingPlaneHeadTest, ANewTitleWritesADiagnosticsLineButTheFirstDisplayDoesNot) {
    HeadCalls log;
    auto host = Testing::host(hostedHead(head(fixture(), log), log), {900, 300});
    Testing::settled(*host);
    EXPECT_TRUE(log.diagnostics.empty());
    MeetingDetail renamed = fixture().withTitle("Roadmap v2");
    host->setRoot(hostedHead(head(renamed, log), log));
    Testing::settled(*host);
    EXPECT_EQ(log.diagnostics, std::vector<std::string>{"meetings.detail title prop changed"});
}

// ---- People link --------------------------------------------------------------------------------

struct PeopleScene {
    std::vector<std::string> opened;
    std::unique_ptr<UI::ViewHost> host;

    explicit PeopleScene(std::vector<MeetingAttendeeChip> attendees) {
        host = Testing::host(
            applyTheme(anchoredPanelHost(UI::View(MeetingPeopleLink(std::move(attendees),
                                                                    [this](const std::string& id) {
                                                                        opened.push_back(id);
                                                                    }))
                                             .padding(20)
                                             .frame(500, 500, UI::Alignment::topLeading())),
                       Theme::light()),
            {500, 500});
    }
    UI::LaidOutNode tree() { return Testing::settled(*host); }
    void clickLink() {
        const auto t = tree();
        const auto* link = t.findTag("meetingPeopleLinkButton");
        ASSERT_NE(link, nullptr);
        host->click(centre(*link));
    }
};

TEST(MeetingPeopleLinkTest, LinkOpensNobodyTheOnePersonOrTheRoster) {
    struct Case {
        std::string name;
        std::vector<MeetingAttendeeChip> attendees;
        std::vector<std::string> opened;
        std::size_t rosterRows;  // 0: no roster
    };
    const std::vector<Case> cases = {
        {"noProfile", {attendee("cy", std::nullopt), attendee("dee", std::nullopt)}, {}, 0},
        {"exactlyOne", {attendee("ada", "p-ada"), attendee("cy", std::nullopt)}, {"p-ada"}, 0},
        {"samePersonTwice", {attendee("ada", "p-ada"), attendee("ada2", "p-ada")}, {}, 2},
        {"several", fixture().attendees, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeopleScene scene(c.attendees);
        scene.clickLink();
        const auto tree = scene.tree();
        EXPECT_EQ(scene.opened, c.opened);
        const auto* roster = tree.findTag("meetingPeoplePopout");
        EXPECT_EQ(roster != nullptr, c.rosterRows > 0);
        if (roster == nullptr)
            continue;
        const auto rows = roster->findAll([](const UI::LaidOutNode& n) {
            return n.tag == "peopleRosterRow" || n.tag == "peopleRosterPlainRow";
        });
        EXPECT_EQ(rows.size(), c.rosterRows);
    }
}

TEST(MeetingPeopleLinkTest, RosterRowsWithoutProfileDoNothingAndAPickClosesFirst) {
    PeopleScene scene(fixture().attendees);
    scene.clickLink();
    auto tree = scene.tree();
    const auto* plain = tree.findTag("peopleRosterPlainRow");
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(std::find(texts(*plain).begin(), texts(*plain).end(),
                        text("meetings.people.pick.noProfile")),
              texts(*plain).end());
    scene.host->click(centre(*plain));
    tree = scene.tree();
    EXPECT_TRUE(scene.opened.empty());
    ASSERT_NE(tree.findTag("meetingPeoplePopout"), nullptr) << "the roster stays open";
    const auto rows =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "peopleRosterRow"; });
    ASSERT_EQ(rows.size(), 2u);
    scene.host->click(centre(*rows[1]));
    EXPECT_EQ(scene.opened, std::vector<std::string>{"p-ben"});
    EXPECT_EQ(scene.tree().findTag("meetingPeoplePopout"), nullptr);

    // The order itself: the roster flag is already down when the person opens.
    bool presented = true;
    bool presentedWhenOpened = true;
    UI::Binding<bool> flag{[&] { return presented; }, [&](bool v) { presented = v; }};
    MeetingPeopleLink::openFromRoster("p-ada", flag,
                                      [&](const std::string&) { presentedWhenOpened = presented; });
    EXPECT_FALSE(presentedWhenOpened);
}

TEST(MeetingPeopleLinkTest, ALongRosterScrollsAtItsCapAndAShortOneIsAsTallAsItsRows) {
    std::vector<MeetingAttendeeChip> many;
    for (int i = 0; i < 30; ++i)
        many.push_back(attendee("person" + std::to_string(i), "p" + std::to_string(i)));
    for (const auto& [attendees, capped] :
         std::vector<std::pair<std::vector<MeetingAttendeeChip>, bool>>{
             {many, true}, {fixture().attendees, false}}) {
        PeopleScene scene(attendees);
        scene.clickLink();
        const auto tree = scene.tree();
        const auto* scroll = tree.findTag("peopleRosterScroll");
        ASSERT_NE(scroll, nullptr);
        if (capped) {
            EXPECT_DOUBLE_EQ(scroll->frame.height, MeetingPeoplePopout::maxHeight);
        } else {
            double rows = 0;
            for (const auto* r : scroll->findAll([](const UI::LaidOutNode& n) {
                     return n.tag == "peopleRosterRow" || n.tag == "peopleRosterPlainRow";
                 }))
                rows += r->frame.height;
            EXPECT_NEAR(scroll->frame.height, rows, 0.5);
        }
    }
}

// ---- Summary region
// ------------------------------------------------------------------------------

const std::vector<std::string> regionTags = {
    "meetingHonestCard.summary.capReached.title",
    "summaryGeneratingCard",
    "summaryRegionReady",
    "meetingHonestCard.summary.failed.title",
    "meetingHonestCard.summary.tooLong.title",
    "meetingHonestCard.summary.modelUnavailable.title",
    "meetingHonestCard.summary.updateRequired.title",
    "summaryRegionNoSummary.meetings.detail.noSummary.notGenerated.title",
    "summaryRegionNoSummary.meetings.detail.noSummary.optedOut.title",
    "summaryRegionNoSummary.meetings.detail.noSummary.noKey.title"};

struct RegionCalls {
    std::vector<std::string> calls;
};

MeetingSummaryRegion region(MeetingDetail detail, RegionCalls& log) {
    MeetingSummaryRegion r;
    r.detail = std::move(detail);
    r.highlightQuery = "roadmap";
    const auto rec = [&log](std::string name) {
        return [&log, name] { log.calls.push_back(name); };
    };
    r.onGenerateSummary = rec("generate");
    r.onRetrySummary = rec("retry");
    r.onDismissSummaryFailure = rec("dismiss");
    r.onOpenSummarySettings = rec("settings");
    r.onRequestRegenerate = rec("regenerate");
    return r;
}

UI::View regionView(const MeetingSummaryRegion& r) {
    return UI::VStack(UI::HorizontalAlignment::leading, 16, r.views()).padding(24);
}

// The region's top-level cards in the order they are drawn.
std::vector<std::string> shownCards(const UI::LaidOutNode& tree) {
    std::vector<const UI::LaidOutNode*> found = tree.findAll([](const UI::LaidOutNode& n) {
        return std::find(regionTags.begin(), regionTags.end(), n.tag) != regionTags.end();
    });
    std::sort(found.begin(), found.end(),
              [](const auto* a, const auto* b) { return a->frame.y < b->frame.y; });
    std::vector<std::string> out;
    for (const auto* n : found)
        out.push_back(n->tag);
    return out;
}

TEST(MeetingSummaryRegionTest, TheStatusAndTheRunFlagsPickTheCards) {
    using S = MeetingSummaryStatus;
    const SummaryFailureDisplay transient(true, false, false, false);
    const SummaryFailureDisplay tooLongAndUpdate(false, false, true, true);
    const SummaryFailureDisplay update(false, false, false, true);
    struct Case {
        std::string name;
        S status;
        bool generating;
        std::optional<SummaryFailureDisplay> failed;
        bool cap;
        std::vector<std::string> cards;
    };
    const std::string cap = regionTags[0], generatingCard = regionTags[1], ready = regionTags[2];
    const std::vector<Case> cases = {
        {"summarizingDespiteFailure", S::summarizing, false, transient, false, {generatingCard}},
        {"summarizingWithCap", S::summarizing, false, std::nullopt, true, {cap, generatingCard}},
        {"readyDespiteFailure", S::ready, false, transient, false, {ready}},
        {"readyWhileGenerating", S::ready, true, std::nullopt, false, {ready}},
        {"capAlone", S::notGeneratedYet, false, std::nullopt, true, {cap}},
        {"capThenFailure",
         S::notGeneratedYet,
         false,
         transient,
         true,
         {cap, "meetingHonestCard.summary.failed.title"}},
        {"tooLongWinsOverUpdate",
         S::noKey,
         false,
         tooLongAndUpdate,
         false,
         {"meetingHonestCard.summary.tooLong.title"}},
        {"updateRequired",
         S::optedOut,
         false,
         update,
         false,
         {"meetingHonestCard.summary.updateRequired.title"}},
        {"generatingWithoutSummary", S::notGeneratedYet, true, transient, false, {generatingCard}},
        {"notGenerated", S::notGeneratedYet, false, std::nullopt, false, {regionTags[7]}},
        {"optedOut", S::optedOut, false, std::nullopt, false, {regionTags[8]}},
        {"noKey", S::noKey, false, std::nullopt, false, {regionTags[9]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingDetail d = fixture();
        d.summaryStatus = c.status;
        RegionCalls log;
        MeetingSummaryRegion r = region(d, log);
        r.summaryGenerating = c.generating;
        r.summaryFailed = c.failed;
        r.summaryCapReached = c.cap;
        auto host = Testing::host(applyTheme(regionView(r), Theme::light()), {900, 1400});
        const auto tree = Testing::settled(*host);
        EXPECT_EQ(shownCards(tree), c.cards);
        if (c.status == S::ready) {
            EXPECT_EQ(tree.findTag("overviewRegenerateSpinner") != nullptr, c.generating)
                << "the overview card is told a run is in flight";
        }
    }
}

TEST(MeetingSummaryRegionTest, GenericFailureWordingAndTheUpdateCardWithoutARoute) {
    EXPECT_EQ(MeetingSummaryRegion::failedBodyKey({true, false, false, false}),
              "summary.failed.body");
    EXPECT_EQ(MeetingSummaryRegion::failedBodyKey({false, false, false, false}),
              "summary.parseFailed.body");
    MeetingDetail d = fixture();
    d.summaryStatus = MeetingSummaryStatus::notGeneratedYet;
    RegionCalls log;
    MeetingSummaryRegion r = region(d, log);
    r.summaryFailed = SummaryFailureDisplay(false, false, false, false);
    auto host = Testing::host(applyTheme(regionView(r), Theme::light()), {900, 800});
    auto tree = Testing::settled(*host);
    EXPECT_EQ(texts(*tree.findTag("summaryCardBody")).front(), text("summary.parseFailed.body"));

    r.summaryFailed = SummaryFailureDisplay(false, false, false, true);
    host->setRoot(applyTheme(regionView(r), Theme::light()));
    tree = Testing::settled(*host);
    const auto buttons =
        tree.findAll([](const UI::LaidOutNode& n) { return n.kind == "TembraButton"; });
    ASSERT_EQ(buttons.size(), 1u) << "without an update route only dismiss is offered";
    host->click(centre(*buttons[0]));
    EXPECT_EQ(log.calls, std::vector<std::string>{"dismiss"});
}

TEST(MeetingSummaryRegionTest, NoSummaryCardOffersTheActionOfItsStatus) {
    using S = MeetingSummaryStatus;
    struct Case {
        std::string name;
        S status;
        bool perMeeting;
        std::vector<std::pair<std::string, std::string>> buttons;  // label key, call
    };
    const std::vector<Case> cases = {
        {"notGenerated",
         S::notGeneratedYet,
         true,
         {{"meetings.detail.noSummary.generate", "generate"}}},
        {"optedOutWithConsent",
         S::optedOut,
         true,
         {{"meetings.detail.noSummary.generateThisMeeting", "thisMeeting"},
          {"meetings.detail.noSummary.openSettings", "settings"}}},
        {"optedOutWithoutConsent",
         S::optedOut,
         false,
         {{"meetings.detail.noSummary.openSettings", "settings"}}},
        {"noKey", S::noKey, true, {{"meetings.detail.noSummary.openSettings", "settings"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingDetail d = fixture();
        d.summaryStatus = c.status;
        RegionCalls log;
        MeetingSummaryRegion r = region(d, log);
        if (c.perMeeting)
            r.onGenerateForThisMeeting = [&log] { log.calls.push_back("thisMeeting"); };
        auto host = Testing::host(applyTheme(regionView(r), Theme::light()), {900, 800});
        const auto tree = Testing::settled(*host);
        const auto buttons =
            tree.findAll([](const UI::LaidOutNode& n) { return n.kind == "TembraButton"; });
        ASSERT_EQ(buttons.size(), c.buttons.size());
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(texts(*buttons[i]).front(), text(c.buttons[i].first));
            host->click(centre(*buttons[i]));
            expected.push_back(c.buttons[i].second);
        }
        EXPECT_EQ(log.calls, expected);
    }
}

TEST(MeetingSummaryRegionTest, KeyTopicsAreClickableChipsPlainChipsOrAbsent) {
    for (const std::string mode : {"clickable", "plain", "none"}) {
        SCOPED_TRACE(mode);
        MeetingDetail d = fixture();
        if (mode == "none")
            d.keyTopics.clear();
        RegionCalls log;
        std::vector<std::string> opened;
        MeetingSummaryRegion r = region(d, log);
        if (mode == "clickable")
            r.onOpenTopic = [&opened](const std::string& t) { opened.push_back(t); };
        auto host = Testing::host(applyTheme(regionView(r), Theme::light()), {900, 900});
        const auto tree = Testing::settled(*host);
        EXPECT_EQ(tree.findTag("summaryRegionKeyTopics") != nullptr, mode != "none");
        const auto chips = tree.findAll([](const UI::LaidOutNode& n) {
            return n.tag == "meetingTopicChip" || n.tag == "flowChip";
        });
        EXPECT_EQ(chips.size(), mode == "none" ? 0u : 3u);
        if (chips.empty())
            continue;
        EXPECT_EQ(chips[0]->tag, mode == "clickable" ? "meetingTopicChip" : "flowChip");
        host->click(centre(*chips[1]));
        EXPECT_EQ(opened, mode == "clickable" ? std::vector<std::string>{"Hiring"}
                                              : std::vector<std::string>{});
        if (mode == "clickable") {
            EXPECT_EQ(chips[1]->help, text("meetings.detail.topic.help %@", {"Hiring"}));
        }
    }
}

TEST(SummaryStateCardsTest, CardTitleWrapsInsideANarrowColumn) {
    UI::Testing::ensureOffscreenApplication();
    auto host = Testing::host(
        applyTheme(UI::View(SummaryModelUnavailableView([] {}, [] {})), Theme::light()),
        {180, 600});
    const auto tree = Testing::settled(*host);
    const auto* card = tree.findTag("meetingHonestCard.summary.modelUnavailable.title");
    const auto* title = tree.findTag("summaryCardTitle");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_LE(card->frame.maxX(), 180.5);
    EXPECT_LE(title->frame.maxX(), card->frame.maxX() - 19.5) << "the title stays inside";
    const double line =
        title->find([](const UI::LaidOutNode& n) { return n.kind == "Text"; })->font->size;
    EXPECT_GT(title->frame.height, 1.5 * line) << "a long title wraps instead of overflowing";
}

// ---- Detail cards
// --------------------------------------------------------------------------------

struct RowScene {
    std::vector<bool> toggles;
    std::unique_ptr<UI::ViewHost> host;
    MeetingActionItemRow stored = item("a1", "Share the roadmap");

    RowScene() { host = Testing::host(view(), {600, 120}); }
    UI::View view() {
        return applyTheme(UI::View(MeetingActionItemRowView(
                                       stored, [this](bool done) { toggles.push_back(done); }, {}))
                              .padding(12),
                          Theme::light());
    }
    void store(bool completed) {
        stored.isCompleted = completed;
        host->setRoot(view());
    }
    UI::LaidOutNode tree() { return Testing::settled(*host); }
    void clickCheck() { host->click(centre(*tree().findTag("actionItemCheck"))); }
    bool showsDone() {
        const auto t = tree();
        const auto* label = t.findTag("actionItemText");
        return label->font->strikethrough &&
               label->foreground == color(Theme::light().palette.inkTertiary);
    }
};

TEST(MeetingActionItemRowTest, CheckIsOptimisticUntilTheHostSettles) {
    RowScene scene;
    EXPECT_FALSE(scene.showsDone());
    scene.clickCheck();
    EXPECT_EQ(scene.toggles, std::vector<bool>{true});
    EXPECT_TRUE(scene.showsDone()) << "shown at once, before the host stores it";
    scene.store(true);
    EXPECT_TRUE(scene.showsDone());
    scene.store(false);  // the host's write failed and rolled back
    EXPECT_FALSE(scene.showsDone()) << "the rolled-back value shows once the optimistic one went";
}

TEST(MeetingActionItemRowTest, TwoQuickTogglesCallTrueThenFalseAndShowTheLast) {
    RowScene scene;
    scene.clickCheck();
    scene.clickCheck();
    EXPECT_EQ(scene.toggles, (std::vector<bool>{true, false}));
    EXPECT_FALSE(scene.showsDone());
    scene.store(true);  // the first write lands late: the user's last choice still shows
    EXPECT_FALSE(scene.showsDone());
}

TEST(MeetingActionItemRowTest, DueLineAndOwner) {
    MeetingActionItemRow named = item("a", "x");
    named.assigneeName = "Ada";
    EXPECT_EQ(MeetingActionItemRowView::dueLine(named), std::nullopt) << "no due text, no line";
    named.dueText = "Friday";
    EXPECT_EQ(MeetingActionItemRowView::dueLine(named), "Ada · Friday");
    named.assigneeName = "";
    EXPECT_EQ(MeetingActionItemRowView::dueLine(named), "Friday");

    const Palette& p = Theme::light().palette;
    for (const auto& [tone, expected] :
         std::vector<std::pair<DueTone, TokenColor>>{{DueTone::overdue, p.critical},
                                                     {DueTone::today, p.caution},
                                                     {DueTone::plain, p.inkSecondary}}) {
        MeetingActionItemRow team = item("t", "Post the role");
        team.assigneeType = TembraCore::AssigneeType::team;
        team.assigneeInitials = "TM";
        team.dueText = "Friday";
        team.dueTone = tone;
        auto host = Testing::host(
            applyTheme(UI::View(MeetingActionItemRowView(team, [](bool) {}, {})), Theme::light()),
            {600, 100});
        const auto tree = Testing::settled(*host);
        EXPECT_NE(tree.findTag("actionItemTeamChip"), nullptr) << "team wins over initials";
        EXPECT_EQ(tree.findTag("actionItemOwnerAvatar"), nullptr);
        EXPECT_EQ(tree.findTag("actionItemDue")->foreground, color(expected));
    }
}

TEST(MeetingActionItemsCardTest, EmptySuppressedAndListedForms) {
    struct Case {
        std::string name;
        std::vector<MeetingActionItemRow> items;
        bool suppressed;
        bool withCreate;
        std::string body;  // tag of the body
        bool deleteAll;
        std::string count;
    };
    const auto items = fixture().actionItems;
    const std::vector<Case> cases = {
        {"emptyWithDeleteAllCallback", {}, false, true, "actionItemsEmpty", false, "0"},
        {"offWithoutCreate", {}, true, false, "actionItemsOff", false, "0"},
        {"offWithCreate", {}, true, true, "actionItemsOff", false, "0"},
        {"itemsEvenWhenSuppressed", items, true, true, "meetingActionItemRow", true, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingDetail d = fixture();
        d.actionItems = c.items;
        d.actionItemsSuppressed = c.suppressed;
        std::vector<std::string> calls;
        auto host = Testing::host(
            applyTheme(
                UI::View(MeetingActionItemsCard(
                    d,
                    [&calls](const std::string& id, bool done) {
                        calls.push_back(id + (done ? "+" : "-"));
                    },
                    [&calls](const std::string& id) { calls.push_back("del:" + id); },
                    [&calls] { calls.push_back("deleteAll"); },
                    c.withCreate ? std::function<void()>([&calls] { calls.push_back("create"); })
                                 : std::function<void()>())),
                Theme::light()),
            {700, 500});
        const auto tree = Testing::settled(*host);
        EXPECT_NE(tree.findTag(c.body), nullptr);
        EXPECT_EQ(tree.findTag("actionItemsDeleteAll") != nullptr, c.deleteAll);
        EXPECT_EQ(texts(*tree.findTag("actionItemsCount")), std::vector<std::string>{c.count});
        const auto buttons = tree.findTag(c.body)->findAll(
            [](const UI::LaidOutNode& n) { return n.kind == "TembraButton"; });
        EXPECT_EQ(!buttons.empty(), c.name == "offWithCreate");
        if (c.name == "offWithCreate") {
            host->click(centre(*buttons[0]));
            EXPECT_EQ(calls, std::vector<std::string>{"create"});
        }
        if (c.deleteAll) {
            host->click(centre(*tree.findTag("actionItemsDeleteAll")));
            host->click(centre(*tree.findTag("actionItemCheck")));
            EXPECT_EQ(calls, (std::vector<std::string>{"deleteAll", "a1+"}));
        }
    }
}

// ---- Attach panel
// --------------------------------------------------------------------------------

TEST(AttachEventPanelTest, ArrowsWrapAndClampAndReturnChoosesOnlyInsideTheList) {
    const Events abc = {event("A", "A", start), event("B", "B", start), event("C", "C", start)};
    std::optional<int> h;
    UI::Binding<std::optional<int>> highlighted{[&] { return h; },
                                                [&](std::optional<int> v) { h = v; }};
    struct Step {
        std::optional<int> from;
        int step;
        std::optional<int> to;
    };
    const std::vector<Step> steps = {
        {std::nullopt, 1, 0}, {std::nullopt, -1, 2}, {2, 1, 0}, {0, -1, 2}, {5, 1, 0}, {5, -1, 1}};
    for (const Step& s : steps) {
        h = s.from;
        EXPECT_TRUE(AttachEventPanelBody::moveHighlight(highlighted, s.step, 3));
        EXPECT_EQ(h, s.to) << s.from.value_or(-1) << " by " << s.step;
    }
    h = std::nullopt;
    EXPECT_FALSE(AttachEventPanelBody::moveHighlight(highlighted, 1, 0)) << "no events: ignored";
    EXPECT_EQ(h, std::nullopt);

    std::vector<std::string> chosen;
    const auto choose = [&chosen](const AttachableEvent& e) { chosen.push_back(e.id); };
    EXPECT_FALSE(AttachEventPanelBody::chooseHighlighted(std::nullopt, abc, choose));
    EXPECT_FALSE(AttachEventPanelBody::chooseHighlighted(3, abc, choose));
    EXPECT_FALSE(AttachEventPanelBody::chooseHighlighted(-1, abc, choose));
    EXPECT_TRUE(AttachEventPanelBody::chooseHighlighted(1, abc, choose));
    EXPECT_EQ(chosen, std::vector<std::string>{"B"});
}

struct AttachScene {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::vector<std::string> chosen;
    std::unique_ptr<UI::ViewHost> host;

    AttachScene() {
        host = Testing::host(
            applyTheme(anchoredPanelHost(
                           UI::View(AttachEventPanel([gate = gate] { return gatedLoad(gate); },
                                                     [this](const AttachableEvent& e) {
                                                         chosen.push_back(e.id);
                                                     }))
                               .padding(20)
                               .frame(600, 500, UI::Alignment::topLeading())),
                       Theme::light()),
            {600, 500});
    }
    UI::LaidOutNode tree() {
        run();
        return Testing::settled(*host);
    }
    void clickTrigger() {
        const auto t = tree();
        const auto* trigger = t.findTag("attachEventTrigger");
        ASSERT_NE(trigger, nullptr);
        host->click(centre(*trigger));
    }
    void answer(Events events) {
        run();
        ASSERT_FALSE(gate->pending.empty());
        auto next = gate->pending.front();
        gate->pending.erase(gate->pending.begin());
        next.resume(std::move(events));
    }
    std::size_t rows() {
        const auto t = tree();
        return t.findAll([](const UI::LaidOutNode& n) { return n.tag == "attachPanelRow"; }).size();
    }
};

UI::KeyPress press(UI::Key key) {
    UI::KeyPress p;
    p.key = key;
    return p;
}

TEST(AttachEventPanelTest, EachOpeningReloadsShowingTheLoadingStateOverEarlierEvents) {
    AttachScene scene;
    scene.clickTrigger();
    auto tree = scene.tree();
    EXPECT_EQ(scene.gate->asked, 1);
    EXPECT_NE(tree.findTag("attachPanelLoading"), nullptr);
    EXPECT_FALSE(scene.host->keyPressed(press(UI::Key::down)))
        << "the first opening has nothing to focus";
    scene.answer({event("A", "Design sync", start), event("B", "Planning", std::nullopt)});
    EXPECT_EQ(scene.rows(), 2u);
    tree = scene.tree();
    const auto times =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "attachPanelRowTime"; });
    ASSERT_EQ(times.size(), 2u);
    EXPECT_FALSE(times[0]->text.empty());
    EXPECT_TRUE(times[1]->text.empty()) << "an event without a start has an empty second line";

    scene.clickTrigger();  // close; the events stay
    EXPECT_EQ(scene.tree().findTag("attachEventPanelBody"), nullptr);
    scene.clickTrigger();  // reopen: a fresh load, the loading state over the kept events
    tree = scene.tree();
    EXPECT_EQ(scene.gate->asked, 2);
    EXPECT_NE(tree.findTag("attachPanelLoading"), nullptr);
    EXPECT_EQ(scene.rows(), 0u);
    scene.answer({});
    tree = scene.tree();
    EXPECT_NE(tree.findTag("attachPanelEmpty"), nullptr);
    EXPECT_TRUE(scene.chosen.empty());
}

TEST(AttachEventPanelTest, ChoosingClosesThePanelAndSelectsOnceByClickOrKeyboard) {
    for (const bool keyboard : {false, true}) {
        SCOPED_TRACE(keyboard);
        AttachScene scene;
        scene.clickTrigger();
        scene.answer({event("A", "Design sync", start), event("B", "Planning", start)});
        scene.clickTrigger();
        scene.clickTrigger();  // the second opening appears with the earlier events and focus
        scene.tree();
        if (keyboard) {
            EXPECT_FALSE(scene.host->keyPressed(press(UI::Key::enter))) << "nothing highlighted";
            ASSERT_TRUE(scene.host->keyPressed(press(UI::Key::up)));
            ASSERT_TRUE(scene.host->keyPressed(press(UI::Key::enter)));
        } else {
            scene.answer({event("A", "Design sync", start), event("B", "Planning", start)});
            const auto tree = scene.tree();
            const auto rows =
                tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "attachPanelRow"; });
            ASSERT_EQ(rows.size(), 2u);
            scene.host->click(centre(*rows[1]));
        }
        EXPECT_EQ(scene.chosen, std::vector<std::string>{"B"});
        EXPECT_EQ(scene.tree().findTag("attachEventPanelBody"), nullptr);
        // A load still pending when the panel closed lands without reopening it.
        if (!scene.gate->pending.empty())
            scene.answer({});
        EXPECT_EQ(scene.tree().findTag("attachEventPanelBody"), nullptr);
    }
}

// ---- Pictures
// ------------------------------------------------------------------------------------

// Kept as PNGs where TEMBRA_MEETINGS_PNG_DIR names a folder, to be looked at.
void savePicture(UI::HostingWidget& widget, const std::string& file) {
    const char* keep = std::getenv("TEMBRA_MEETINGS_PNG_DIR");
    const QImage image = widget.render(1);
    const auto path = keep != nullptr ? std::filesystem::path(keep) / file
                                      : std::filesystem::temp_directory_path() /
                                            (std::to_string(::getpid()) + "-" + file);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
    EXPECT_GT(std::filesystem::file_size(path), 5000u);
    if (keep == nullptr)
        std::filesystem::remove(path);
}

UI::View page(const Theme& theme, UI::View content, double width, double height) {
    return applyTheme(anchoredPanelHost(UI::View(std::move(content))
                                            .padding(24)
                                            .frame(width, height, UI::Alignment::topLeading())
                                            .background(UI::Fill(toColor(theme.palette.surface)))),
                      theme);
}

TEST(MeetingDetailPictures, HeadsSummaryAndItemsInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        HeadCalls log;
        RegionCalls regionLog;
        MeetingDetail imported = standalone();
        imported.origin = TembraCore::TranscriptionOrigin::imported;
        imported.importSource = TembraCore::ImportSource::teams;
        MeetingSummaryRegion r = region(fixture(), regionLog);
        r.onOpenTopic = [](const std::string&) {};
        std::vector<UI::View> column{UI::View(head(fixture(), log)), UI::View(head(imported, log))};
        for (UI::View& v : r.views())
            column.push_back(std::move(v));
        column.push_back(MeetingActionItemsCard(
            fixture(), {}, [](const std::string&) {}, [] {}, {}));
        Async::ManualClock clock;
        UI::HostingWidget widget(
            page(*theme, UI::VStack(UI::HorizontalAlignment::leading, 24, std::move(column)), 900,
                 1250),
            nullptr, &clock);
        widget.resize(900, 1250);
        widget.render(1);
        clock.advance(std::chrono::seconds(1));
        savePicture(widget, "meeting-detail-" + name + ".png");
    }
}

TEST(MeetingDetailPictures, AttachPanelAndPeopleRosterOpenInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        for (const std::string opened : {"attachEventTrigger", "meetingPeopleLinkButton"}) {
            HeadCalls log;
            MeetingPlaneHead h = head(standalone(), log);
            h.attachableEvents = [] {
                return immediateLoad(
                    {event("A", "Design sync", start - 86'400'000),
                     event("B", "Weekly planning with the whole product team", start + 3'600'000),
                     event("C", "Hiring debrief", std::nullopt)});
            };
            Async::ManualClock clock;
            UI::HostingWidget widget(page(*theme, UI::View(h), 900, 560), nullptr, &clock);
            widget.resize(900, 560);
            widget.render(1);
            widget.host().update();
            const auto tree = widget.host().inspect();
            const auto* control = tree.findTag(opened);
            ASSERT_NE(control, nullptr);
            widget.host().click(centre(*control));
            run();
            widget.render(1);
            run();
            clock.advance(std::chrono::seconds(1));
            widget.render(1);
            widget.host().update();
            const auto after = widget.host().inspect();
            EXPECT_NE(after.findTag(opened == "attachEventTrigger" ? "attachEventPanelBody"
                                                                   : "meetingPeoplePopout"),
                      nullptr);
            savePicture(widget, std::string(opened == "attachEventTrigger" ? "meeting-attach-"
                                                                           : "meeting-roster-") +
                                    name + ".png");
        }
    }
}

}  // namespace meeting_detail_views_test
