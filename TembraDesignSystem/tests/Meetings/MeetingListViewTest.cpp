#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Meetings/MeetingDetail.h"
#include "TembraDesignSystem/Meetings/MeetingListModel.h"
#include "TembraDesignSystem/Meetings/MeetingListRowView.h"
#include "TembraDesignSystem/Meetings/MeetingListView.h"
#include "TembraDesignSystem/Meetings/PreviewMeetingReader.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace meeting_list_view_test {

using namespace TembraDesignSystem;
using namespace std::chrono_literals;

// The preview list with a reader that can fail, and every search also matching nothing.
class ListReader final : public PreviewMeetingReader {
  public:
    explicit ListReader(std::vector<MeetingListItem> rows)
        : PreviewMeetingReader(std::move(rows), PreviewMeetingReader::sampleDetail()) {}
    bool fails = false;
    Async::Task<std::vector<MeetingListItem>> meetings(
        MeetingFilter filter, std::optional<std::string> personId) override {
        if (fails)
            throw std::runtime_error("offline");
        auto rows = co_await PreviewMeetingReader::meetings(filter, personId);
        co_return rows;
    }
    // Lists every meeting for any search, as a search that matched their transcripts would.
    bool searchMatchesTranscripts = false;
    Async::Task<std::vector<MeetingListItem>> searchMeetings(
        std::string query, MeetingFilter filter, std::optional<std::string> personId) override {
        if (searchMatchesTranscripts) {
            auto rows = co_await PreviewMeetingReader::meetings(filter, personId);
            co_return rows;
        }
        auto rows = co_await PreviewMeetingReader::searchMeetings(query, filter, personId);
        co_return rows;
    }
};

// Every meeting's transcript mentions the budget.
class BudgetTranscripts final : public TranscriptReading {
  public:
    Async::Task<TranscriptMetadata> metadata(std::string) override {
        co_return TranscriptMetadata{};
    }
    Async::Task<std::vector<TranscriptTurn>> turns(std::string) override {
        co_return std::vector<TranscriptTurn>{};
    }
    Async::Task<std::map<std::string, std::int64_t>> voiceCounts(
        std::vector<std::string> ids) override {
        std::map<std::string, std::int64_t> voices;
        for (const auto& id : ids)
            voices[id] = 2;
        co_return voices;
    }
    Async::Task<std::map<std::string, TembraCore::TranscriptContentHit>> contentHits(
        std::string) override {
        std::map<std::string, TembraCore::TranscriptContentHit> hits;
        const std::string snippet = "so the budget for the pilot stays where it is";
        for (const auto& row : PreviewMeetingReader::sampleList())
            hits[row.id] = {row.id, snippet, {{7, 13}}};
        co_return hits;
    }
};

struct Screen {
    Async::ManualClock clock;
    std::shared_ptr<ListReader> reader;
    std::shared_ptr<MeetingListModel> model;
    std::vector<std::string> peopleQueries;
    std::vector<std::string> picked;

    explicit Screen(std::vector<MeetingListItem> rows = PreviewMeetingReader::sampleList(),
                    std::shared_ptr<TranscriptReading> transcripts = nullptr)
        : reader(std::make_shared<ListReader>(std::move(rows))) {
        const std::int64_t now = *PreviewMeetingReader::sampleList()[0].startMs + 3'600'000;
        model = MeetingListModel::make(
            reader, std::move(transcripts), nullptr, 250ms, {},
            LocalizedCalendar::inTimeZone("UTC"), [now] { return now; }, &clock);
    }
    void run() { Async::MainActor::executor().runPending(); }
    void load() {
        auto handle =
            Async::spawn(Async::MainActor::executor(), [this] { return model->refresh(); });
        run();
    }
    void type(std::string text) {
        model->setSearchText(std::move(text));
        run();
        clock.advance(300ms);
        run();
    }
    MeetingListView view() {
        MeetingListView list;
        list.model = model;
        list.filterPersons = [this](std::string query) {
            peopleQueries.push_back(query);
            return reader->filterPeople(std::move(query));
        };
        list.onPickPerson = [this](const MeetingFilterPerson& person) {
            picked.push_back(person.id);
            model->filterToPerson(person);
        };
        return list;
    }
    UI::View hosted(const Theme& theme = Theme::light()) {
        return applyTheme(anchoredPanelHost(UI::View(view())), theme);
    }
};

std::string text(const std::string& key, std::vector<std::string> arguments = {}) {
    return Strings::localized(LocalizedKey{key, std::move(arguments)});
}

bool showsText(const UI::LaidOutNode& tree, const std::string& wanted) {
    return tree.find([&](const UI::LaidOutNode& n) { return n.text == wanted; }) != nullptr;
}

UI::Point centre(const UI::LaidOutNode& node) {
    return {node.frame.x + node.frame.width / 2, node.frame.y + node.frame.height / 2};
}

// --- States ---------------------------------------------------------------------------------

TEST(MeetingListViewStates, LoadingAndFailedShowNeitherHeaderNorSearchField) {
    Screen loading;
    auto host = Testing::host(loading.hosted(), {320, 480});
    auto tree = Testing::settled(*host);
    EXPECT_NE(tree.findTag("meetingListLoading"), nullptr);
    EXPECT_EQ(tree.findTag("meetingListHeader"), nullptr);
    EXPECT_EQ(tree.findTag("meetingSearchField"), nullptr);

    Screen failing;
    failing.reader->fails = true;
    failing.load();
    auto failedHost = Testing::host(failing.hosted(), {320, 480});
    tree = Testing::settled(*failedHost);
    EXPECT_NE(tree.findTag("meetingListFailed"), nullptr);
    EXPECT_TRUE(showsText(tree, text("meetings.failed.title")));
    EXPECT_EQ(tree.findTag("meetingListHeader"), nullptr);
    EXPECT_EQ(tree.findTag("meetingSearchField"), nullptr);
}

TEST(MeetingListViewStates, EmptyListChoosesLayoutAndNoResultsTextByWhatNarrowsIt) {
    struct Case {
        const char* name;
        std::string query;
        MeetingFilter filter;
        bool header;
        const char* body;
    };
    const std::vector<Case> cases = {
        {"nothing narrows", "", MeetingFilter::all, false, "meetings.empty.body"},
        {"a query", "zzz", MeetingFilter::all, true, "meetings.search.noResults.body"},
        {"a filter alone", "", MeetingFilter::justMe, true, "meetings.filter.noResults.body"},
        {"query and filter", "zzz", MeetingFilter::justMe, true, "meetings.search.noResults.body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen(std::vector<MeetingListItem>{});
        screen.load();
        if (c.filter != MeetingFilter::all) {
            screen.model->setFilter(c.filter);
            screen.run();
        }
        if (!c.query.empty())
            screen.type(c.query);
        ASSERT_EQ(screen.model->listState().kind, MeetingListModel::ListState::Kind::empty);
        auto host = Testing::host(screen.hosted(), {320, 480});
        const auto tree = Testing::settled(*host);
        EXPECT_EQ(tree.findTag("meetingListHeader") != nullptr, c.header);
        EXPECT_EQ(tree.findTag("meetingSearchField") != nullptr, c.header);
        EXPECT_EQ(tree.findTag("meetingListNoResults") != nullptr, c.header);
        EXPECT_TRUE(showsText(tree, text(c.body)));
    }
}

TEST(MeetingListViewStates, RowsOfDifferentDaysHoverApart) {
    Screen screen;
    screen.load();
    ASSERT_GE(screen.model->grouped().size(), 2u);
    auto host = Testing::host(screen.hosted(), {320, 600});
    auto tree = Testing::settled(*host);
    const auto rows =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "meetingListRow"; });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "meetingDayHeader"; }).size(),
        screen.model->grouped().size());

    // The first row of the second day: only it takes the hover wash.
    const std::size_t target = screen.model->grouped()[0].items.size();
    host->pointerMoved(centre(*rows[target]));
    tree = Testing::settled(*host);
    const auto hovered =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "meetingListRow"; });
    const auto washOf = [](const UI::LaidOutNode* row) {
        const auto* wash = row->findTag("meetingRowWash");
        return wash != nullptr ? wash->fill : std::nullopt;
    };
    const auto clear = Testing::color(TokenColor::clear());
    EXPECT_NE(washOf(hovered[target]), clear);
    for (std::size_t i = 0; i < hovered.size(); ++i)
        if (i != target)
            EXPECT_EQ(washOf(hovered[i]), clear) << "row " << i;
}

// Thirty meetings, ten a day over three days, newest first.
std::vector<MeetingListItem> longList() {
    const std::int64_t first = *PreviewMeetingReader::sampleList()[0].startMs;
    std::vector<MeetingListItem> rows;
    for (int i = 0; i < 30; ++i) {
        MeetingListItem item = PreviewMeetingReader::sampleList()[0];
        item.id = "m-" + std::to_string(i);
        item.title = "Meeting " + std::to_string(i);
        item.startMs = first - (i / 10) * 86'400'000LL - (i % 10) * 60'000LL;
        rows.push_back(item);
    }
    return rows;
}

const UI::LaidOutNode* selectedRow(const UI::LaidOutNode& tree) {
    return tree.find([](const UI::LaidOutNode& n) {
        return n.tag == "meetingListRow" && n.findTag("meetingRowAccent") != nullptr;
    });
}

TEST(MeetingListViewScrolling, ANewSelectionScrollsItsRowToTheMiddle) {
    Screen screen(longList());
    screen.load();
    ASSERT_EQ(screen.model->grouped().size(), 3u);
    auto host = Testing::host(screen.hosted(), {320, 500});
    auto tree = Testing::settled(*host);
    const auto* results = tree.findTag("meetingListResults");
    ASSERT_NE(results, nullptr);
    const double middle = results->frame.y + results->frame.height / 2;

    for (const std::string id : {"m-24", "m-3", "m-29"}) {
        SCOPED_TRACE(id);
        Async::spawn(Async::MainActor::executor(),
                     [&screen, id] { return screen.model->select(id); });
        screen.run();
        host->update();  // the selection shows, then the list scrolls after this layout
        tree = Testing::settled(*host);
        tree = Testing::settled(*host);
        results = tree.findTag("meetingListResults");
        const auto* row = selectedRow(tree);
        ASSERT_NE(row, nullptr);
        const double rowMiddle = row->frame.y + row->frame.height / 2;
        if (id == "m-29") {
            // The last row cannot reach the middle: the list stops at its end, row in view.
            EXPECT_LE(row->frame.y + row->frame.height, results->frame.y + results->frame.height);
        } else {
            EXPECT_NEAR(rowMiddle, middle, row->frame.height);
        }
    }

    // Clearing the selection leaves the list where it stands.
    const auto before =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "meetingListRow"; });
    const double firstY = before.front()->frame.y;
    // Rows measured since may refine the estimate of those above by a fraction of a point.
    screen.model->setSelectedId(std::nullopt);
    tree = Testing::settled(*host);
    tree = Testing::settled(*host);
    const auto after =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "meetingListRow"; });
    EXPECT_NEAR(after.front()->frame.y, firstY, 2);
}

TEST(MeetingListViewScrolling, TheWheelScrollsTheMeetings) {
    Screen screen(longList());
    screen.load();
    auto host = Testing::host(screen.hosted(), {320, 500});
    auto tree = Testing::settled(*host);
    const auto* results = tree.findTag("meetingListResults");
    ASSERT_NE(results, nullptr);
    const auto* first = tree.findTag("meetingListRow");
    ASSERT_NE(first, nullptr);
    const double before = first->frame.y;
    host->scroll(centre(*results), 300);
    tree = Testing::settled(*host);
    first = tree.findTag("meetingListRow");
    ASSERT_NE(first, nullptr);
    // Another row now leads the visible ones, or the first one moved up.
    EXPECT_TRUE(first->frame.y < before || tree.find([](const UI::LaidOutNode& n) {
        return n.tag == "meetingRowTitle" && n.text == "Meeting 0";
    }) == nullptr);
    EXPECT_NE(tree.findTag("meetingPinnedDayHeader"), nullptr);
}

TEST(MeetingListViewScrolling, TheDayUnderTheTopEdgeKeepsItsHeaderPinned) {
    Screen screen(longList());
    screen.load();
    auto host = Testing::host(screen.hosted(), {320, 500});
    auto tree = Testing::settled(*host);
    // At the top the first day's own header stands in place: nothing is pinned.
    EXPECT_EQ(tree.findTag("meetingPinnedDayHeader"), nullptr);

    Async::spawn(Async::MainActor::executor(), [&screen] { return screen.model->select("m-14"); });
    screen.run();
    host->update();
    tree = Testing::settled(*host);
    tree = Testing::settled(*host);
    const auto* results = tree.findTag("meetingListResults");
    const auto* pinned = tree.findTag("meetingPinnedDayHeader");
    ASSERT_NE(pinned, nullptr);
    // It names the day scrolled under the top edge: the second day, whose rows fill the view.
    const std::string secondDay =
        QString::fromStdString(screen.model->grouped()[1].label).toUpper().toStdString();
    EXPECT_NE(pinned->find([&](const UI::LaidOutNode& n) { return n.text == secondDay; }), nullptr);
    const auto* text = pinned->find([&](const UI::LaidOutNode& n) { return n.text == secondDay; });
    EXPECT_GE(text->frame.y, results->frame.y);
}

// --- Person filter chip ---------------------------------------------------------------------

TEST(MeetingPersonFilterChipTest, ReadsTheChosenNameAndSearchesFromEmptyOnEveryOpening) {
    Screen screen;
    screen.load();
    auto host = Testing::host(screen.hosted(), {320, 600});
    auto tree = Testing::settled(*host);
    EXPECT_TRUE(showsText(tree, text("meetings.filter.withPerson")));
    EXPECT_EQ(tree.findTag("meetingPersonPanel"), nullptr);

    host->click(centre(*tree.findTag("meetingPersonChip")));
    screen.run();
    tree = Testing::settled(*host);
    const auto* panel = tree.findTag("meetingPersonPanel");
    ASSERT_NE(panel, nullptr);
    // A screen reader enters the panel as one labelled group holding its rows.
    EXPECT_TRUE(panel->containsChildren);
    EXPECT_EQ(panel->accessibilityLabel, text("meetings.filter.person.a11y"));
    EXPECT_EQ(screen.peopleQueries, std::vector<std::string>{""});
    const auto people = PreviewMeetingReader::samplePersons();
    EXPECT_EQ(
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "meetingPersonRow"; }).size(),
        people.size());

    // Closing and opening again starts over from the empty query.
    host->click(centre(*tree.findTag("meetingPersonChip")));
    screen.run();
    tree = Testing::settled(*host);
    EXPECT_EQ(tree.findTag("meetingPersonPanel"), nullptr);
    host->click(centre(*tree.findTag("meetingPersonChip")));
    screen.run();
    tree = Testing::settled(*host);
    EXPECT_EQ(screen.peopleQueries, (std::vector<std::string>{"", ""}));

    // Picking closes the panel, then filters the list by that person.
    const auto rows =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "meetingPersonRow"; });
    ASSERT_FALSE(rows.empty());
    host->click(centre(*rows[0]));
    screen.run();
    tree = Testing::settled(*host);
    EXPECT_EQ(screen.picked, std::vector<std::string>{people[0].id});
    EXPECT_EQ(tree.findTag("meetingPersonPanel"), nullptr);
    EXPECT_TRUE(showsText(tree, text("meetings.filter.withName %@", {people[0].firstName()})));
}

TEST(MeetingPersonFilterChipTest, CountWordingUsesTheSingularOnlyForOne) {
    EXPECT_EQ(MeetingPersonFilterPanel::meetingCountText(1),
              text("meetings.filter.person.count.one"));
    EXPECT_EQ(MeetingPersonFilterPanel::meetingCountText(0),
              text("meetings.filter.person.count %lld", {"0"}));
    EXPECT_EQ(MeetingPersonFilterPanel::meetingCountText(7),
              text("meetings.filter.person.count %lld", {"7"}));
}

TEST(MeetingHeadWordsTest, OnlyReadyAndSummarisingHaveTheirOwnLabel) {
    const std::vector<std::pair<MeetingSummaryStatus, MeetingListStatus>> cases = {
        {MeetingSummaryStatus::ready, MeetingListStatus::summaryReady},
        {MeetingSummaryStatus::summarizing, MeetingListStatus::summarizing},
        {MeetingSummaryStatus::notGeneratedYet, MeetingListStatus::transcriptOnly},
        {MeetingSummaryStatus::optedOut, MeetingListStatus::transcriptOnly},
        {MeetingSummaryStatus::noKey, MeetingListStatus::transcriptOnly},
    };
    for (const auto& [status, expected] : cases) {
        MeetingDetail detail = PreviewMeetingReader::sampleDetail();
        detail.summaryStatus = status;
        EXPECT_EQ(MeetingHeadWords::statusLabel(detail), label(expected));
    }
    EXPECT_EQ(MeetingHeadWords::actionItemCountText(0), std::nullopt);
    EXPECT_EQ(MeetingHeadWords::actionItemCountText(3), meetingActionItemCountText(3));
}

// --- Pictures -------------------------------------------------------------------------------

TEST(MeetingListViewPictures, ListColumnAndOpenPersonPanelInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_MEETINGS_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        for (const bool panel : {false, true}) {
            Screen screen(PreviewMeetingReader::sampleList(),
                          std::make_shared<BudgetTranscripts>());
            screen.reader->searchMatchesTranscripts = true;
            screen.load();
            if (!panel) {
                screen.type("budget");
                ASSERT_FALSE(screen.model->switcherContentSnippets().empty());
            }
            Async::ManualClock clock;
            UI::HostingWidget widget(screen.hosted(*theme), nullptr, &clock);
            widget.resize(320, 560);
            widget.render(1);
            if (panel) {
                widget.host().update();
                const auto tree = widget.host().inspect();
                widget.host().click(centre(*tree.findTag("meetingPersonChip")));
                screen.run();
                widget.render(1);
            }
            const QImage image = widget.render(1);
            const std::string file =
                std::string(panel ? "meeting-person-panel-" : "meeting-list-column-") + name +
                ".png";
            const auto path = keep != nullptr ? std::filesystem::path(keep) / file
                                              : std::filesystem::temp_directory_path() /
                                                    (std::to_string(::getpid()) + "-" + file);
            ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
            EXPECT_GT(std::filesystem::file_size(path), 5000u);
            if (keep == nullptr)
                std::filesystem::remove(path);
        }
    }
}

}  // namespace meeting_list_view_test
