#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Continuation.h"
#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Meetings/MeetingPersonPopover.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace meeting_person_popover_test {

using namespace TembraDesignSystem;
using Facts = std::optional<MeetingPersonGlance>;

std::string text(const std::string& key, std::vector<std::string> arguments = {}) {
    return Strings::localized(LocalizedKey{key, std::move(arguments)});
}

void run() {
    Async::MainActor::executor().runPending();
}

UI::Point centre(const UI::LaidOutNode& node) {
    return {node.frame.midX(), node.frame.midY()};
}

// Lookups that wait until the test answers them, in the order they were asked for.
struct Lookups {
    std::vector<std::string> asked;
    std::vector<Async::Continuation<Facts>> pending;

    void answer(Facts facts) {
        ASSERT_FALSE(pending.empty());
        auto next = std::move(pending.front());
        pending.erase(pending.begin());
        next.resume(std::move(facts));
        run();
    }
};

Async::Task<Facts> gatedLookup(std::shared_ptr<Lookups> lookups, std::string personId) {
    lookups->asked.push_back(personId);
    auto park = [lookups](Async::Continuation<Facts> c) {
        lookups->pending.push_back(std::move(c));
    };
    auto awaiter = Async::withContinuation<Facts>(park);
    Facts found = co_await awaiter;
    co_return found;
}

MeetingAttendeeChip ada(std::optional<std::string> personId = "p-ada") {
    return {"a1", std::move(personId), "AL", "Ada Lovelace", 2};
}

// One popover on a host, with every callback written to one log in the order of the calls.
struct Scene {
    std::shared_ptr<Lookups> lookups = std::make_shared<Lookups>();
    std::vector<std::string> log;
    std::optional<MeetingFilterPerson> filtered;
    std::unique_ptr<UI::ViewHost> host;
    MeetingAttendeeChip attendee;
    bool withFilter;

    explicit Scene(MeetingAttendeeChip chip = ada(), bool withFilter = true)
        : attendee(std::move(chip)), withFilter(withFilter) {
        host = Testing::host(view(), {420, 260});
        Testing::settled(*host);
        run();
    }

    UI::View view() {
        std::function<void(const MeetingFilterPerson&)> filter;
        if (withFilter)
            filter = [this](const MeetingFilterPerson& p) {
                log.push_back("filter:" + p.id);
                filtered = p;
            };
        auto lookups = this->lookups;
        MeetingPersonPopover popover(
            attendee, [lookups](std::string id) { return gatedLookup(lookups, std::move(id)); },
            std::move(filter), [this](const std::string& id) { log.push_back("open:" + id); },
            [this] { log.push_back("dismiss"); });
        return applyTheme(
            UI::View(popover).padding(16).frame(420, 260, UI::Alignment::topLeading()),
            Theme::light());
    }

    void close() {
        host->setRoot(UI::EmptyView());
        Testing::settled(*host);
        run();
    }
    void reopen() {
        host->setRoot(view());
        Testing::settled(*host);
        run();
    }
    UI::LaidOutNode tree() { return Testing::settled(*host); }
    bool has(const std::string& tag) { return tree().findTag(tag) != nullptr; }
    std::string textOf(const std::string& tag) {
        const auto t = tree();
        const auto* node = t.findTag(tag);
        if (node == nullptr)
            return {};
        const auto* label = node->kind == "Text" ? node : node->find([](const UI::LaidOutNode& n) {
            return n.kind == "Text";
        });
        return label ? label->text : std::string();
    }
    void press(const std::string& tag) {
        const auto t = tree();
        const auto* node = t.findTag(tag);
        ASSERT_NE(node, nullptr) << tag;
        host->click(centre(*node));
        run();
    }
};

TEST(MeetingPersonPopoverTest, TogetherLineWordsOneMeetingApartFromAnyOtherCount) {
    struct Case {
        std::int64_t count;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0, text("meetings.info.person.together %lld", {"0"})},
        {1, text("meetings.info.person.together.one")},
        {2, text("meetings.info.person.together %lld", {"2"})},
        {37, text("meetings.info.person.together %lld", {"37"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Scene scene;
        scene.lookups->answer(MeetingPersonGlance{"ada@example.org", c.count});
        EXPECT_EQ(scene.textOf("personPopoverTogether"), c.expected);
    }
    EXPECT_NE(text("meetings.info.person.together.one"), "meetings.info.person.together.one");
}

TEST(MeetingPersonPopoverTest, GlanceFillsInTheEmailAndTogetherLinesOnlyWhenItAnswers) {
    Scene scene;
    EXPECT_EQ(scene.lookups->asked, std::vector<std::string>{"p-ada"});
    EXPECT_EQ(scene.textOf("personPopoverName"), "Ada Lovelace");
    EXPECT_FALSE(scene.has("personPopoverEmail"));
    EXPECT_FALSE(scene.has("personPopoverTogether"));
    EXPECT_TRUE(scene.has("personPopoverFilter"));
    EXPECT_TRUE(scene.has("personPopoverOpen"));

    scene.lookups->answer(MeetingPersonGlance{"ada@example.org", 3});
    EXPECT_EQ(scene.textOf("personPopoverEmail"), "ada@example.org");
    EXPECT_EQ(scene.textOf("personPopoverTogether"),
              text("meetings.info.person.together %lld", {"3"}));
    EXPECT_EQ(scene.tree().findTag("meetingPersonPopover")->frame.width,
              MeetingPersonPopover::width);

    // A glance without an address still counts the meetings together.
    Scene noEmail;
    noEmail.lookups->answer(MeetingPersonGlance{std::nullopt, 1});
    EXPECT_FALSE(noEmail.has("personPopoverEmail"));
    EXPECT_EQ(noEmail.textOf("personPopoverTogether"), text("meetings.info.person.together.one"));

    // A person the lookup cannot describe leaves the popover as it opened, buttons included.
    Scene unknown;
    unknown.lookups->answer(std::nullopt);
    EXPECT_FALSE(unknown.has("personPopoverEmail"));
    EXPECT_FALSE(unknown.has("personPopoverTogether"));
    EXPECT_TRUE(unknown.has("personPopoverFilter"));
    EXPECT_TRUE(unknown.has("personPopoverOpen"));
}

TEST(MeetingPersonPopoverTest, ButtonsFollowTheFilterCallbackAndTheProfile) {
    Scene noFilter(ada(), false);
    EXPECT_FALSE(noFilter.has("personPopoverFilter"));
    EXPECT_TRUE(noFilter.has("personPopoverOpen"));

    Scene noProfile(ada(std::nullopt));
    EXPECT_FALSE(noProfile.has("personPopoverFilter"));
    EXPECT_FALSE(noProfile.has("personPopoverOpen"));
    EXPECT_EQ(noProfile.lookups->asked, std::vector<std::string>{""});
}

TEST(MeetingPersonPopoverTest, ButtonsDismissFirstAndFilterWithWhatHasLoaded) {
    Scene early;
    early.press("personPopoverFilter");
    EXPECT_EQ(early.log, (std::vector<std::string>{"dismiss", "filter:p-ada"}));
    ASSERT_TRUE(early.filtered);
    EXPECT_EQ(*early.filtered, (MeetingFilterPerson{"p-ada", "Ada Lovelace", std::nullopt, 0}));

    Scene loaded;
    loaded.lookups->answer(MeetingPersonGlance{"ada@example.org", 4});
    loaded.press("personPopoverFilter");
    ASSERT_TRUE(loaded.filtered);
    EXPECT_EQ(*loaded.filtered,
              (MeetingFilterPerson{"p-ada", "Ada Lovelace", "ada@example.org", 4}));

    Scene open;
    open.press("personPopoverOpen");
    EXPECT_EQ(open.log, (std::vector<std::string>{"dismiss", "open:p-ada"}));
}

TEST(MeetingPersonPopoverTest, EveryOpeningAsksAgainAndALateAnswerIsDropped) {
    Scene scene;
    scene.close();
    scene.reopen();
    EXPECT_EQ(scene.lookups->asked, (std::vector<std::string>{"p-ada", "p-ada"}));
    ASSERT_EQ(scene.lookups->pending.size(), 2u);

    // The first showing's answer arrives after it closed: the new showing ignores it.
    scene.lookups->answer(MeetingPersonGlance{"old@example.org", 9});
    EXPECT_FALSE(scene.has("personPopoverEmail"));
    EXPECT_FALSE(scene.has("personPopoverTogether"));
    scene.lookups->answer(MeetingPersonGlance{"ada@example.org", 2});
    EXPECT_EQ(scene.textOf("personPopoverEmail"), "ada@example.org");

    // Closed for good while the lookup runs: its answer reaches nothing.
    scene.close();
    scene.reopen();
    ASSERT_EQ(scene.lookups->pending.size(), 1u);
    scene.close();
    scene.lookups->answer(MeetingPersonGlance{"late@example.org", 5});
    EXPECT_EQ(scene.tree().findTag("meetingPersonPopover"), nullptr);
}

TEST(MeetingPersonPopoverPictures, LoadedPopoverInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        MeetingPersonPopover popover(
            ada(),
            [](std::string) -> Async::Task<Facts> {
                co_return MeetingPersonGlance{"ada.lovelace@analytical-engines.example", 12};
            },
            [](const MeetingFilterPerson&) {}, [](const std::string&) {}, [] {});
        Async::ManualClock clock;
        UI::HostingWidget widget(
            applyTheme(UI::View(popover)
                           .padding(24)
                           .frame(360, 200, UI::Alignment::topLeading())
                           .background(UI::Fill(toColor(theme->palette.surface))),
                       *theme),
            nullptr, &clock);
        widget.resize(360, 200);
        widget.render(1);
        run();
        widget.render(1);
        widget.host().update();
        EXPECT_NE(widget.host().inspect().findTag("personPopoverTogether"), nullptr);
        const char* keep = std::getenv("TEMBRA_MEETINGS_PNG_DIR");
        const QImage image = widget.render(1);
        const std::string file = "meeting-person-popover-" + name + ".png";
        const auto path = keep != nullptr ? std::filesystem::path(keep) / file
                                          : std::filesystem::temp_directory_path() /
                                                (std::to_string(::getpid()) + "-" + file);
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 3000u);
        if (keep == nullptr)
            std::filesystem::remove(path);
    }
}

}  // namespace meeting_person_popover_test
