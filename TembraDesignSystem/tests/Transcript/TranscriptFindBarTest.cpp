#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/Transcript/TranscriptFind.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace transcript_find_bar_test {

using namespace TembraDesignSystem;

// The caller's side of a bar: the query, the focus and what the bar asked for.
struct Caller {
    std::string query;
    bool focused = false;
    std::vector<std::string> moves;

    UI::View bar(std::size_t count, std::size_t index, bool closable) {
        TranscriptFindBar bar;
        bar.query = {[this] { return query; }, [this](std::string q) { query = std::move(q); }};
        bar.isFocused = {[this] { return focused; }, [this](bool f) { focused = f; }};
        bar.matchCount = count;
        bar.currentMatchIndex = index;
        bar.onNext = [this] { moves.push_back("next"); };
        bar.onPrevious = [this] { moves.push_back("previous"); };
        if (closable) {
            bar.onClose = [this] { moves.push_back("close"); };
        }
        return applyTheme(UI::View(bar).frame(520, std::nullopt), Theme::light());
    }
};

void pressReturn(QWidget* edit, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, modifiers);
    QCoreApplication::sendEvent(edit, &press);
}

TEST(TranscriptFindBarTest, ShowsThePositionOrNoResultsWhileThereIsAQuery) {
    Caller caller;
    auto host = Testing::host(caller.bar(5, 0, true), {560, 80});
    auto tree = Testing::settled(*host);
    EXPECT_EQ(tree.findTag("matchPosition"), nullptr);

    caller.query = "budget";
    host->setRoot(caller.bar(5, 0, true));
    tree = Testing::settled(*host);
    const auto* position = tree.findTag("matchPosition");
    ASSERT_NE(position, nullptr);
    const auto* text = position->find([](const UI::LaidOutNode& n) { return n.kind == "Text"; });
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "1/5");
    EXPECT_TRUE(text->font->tabularDigits);
    EXPECT_EQ(position->accessibilityLabel, "Match 1 of 5");

    caller.query = "   ";
    host->setRoot(caller.bar(0, 0, true));
    tree = Testing::settled(*host);
    ASSERT_NE(tree.findText("No matches"), nullptr);
    EXPECT_EQ(tree.findTag("findField")->accessibilityLabel, "Find in transcript");
}

TEST(TranscriptFindBarTest, ArrowsAreDisabledWithoutMatchesAndCloseIsOptional) {
    Caller caller;
    caller.query = "zebra";
    auto host = Testing::host(caller.bar(0, 0, true), {560, 80});
    auto tree = Testing::settled(*host);
    for (const char* tag : {"previousMatch", "nextMatch", "closeFind"}) {
        const auto* button = tree.findTag(tag);
        ASSERT_NE(button, nullptr) << tag;
        host->click({button->frame.midX(), button->frame.midY()});
    }
    EXPECT_EQ(caller.moves, (std::vector<std::string>{"close"}));

    caller.moves.clear();
    host->setRoot(caller.bar(3, 1, false));
    tree = Testing::settled(*host);
    EXPECT_EQ(tree.findTag("closeFind"), nullptr);
    for (const char* tag : {"previousMatch", "nextMatch"}) {
        const auto* button = tree.findTag(tag);
        host->click({button->frame.midX(), button->frame.midY()});
    }
    EXPECT_EQ(caller.moves, (std::vector<std::string>{"previous", "next"}));
}

TEST(TranscriptFindBarTest, ReturnMovesOnAndShiftReturnBackOnlyWhileTheFieldHasFocus) {
    UI::Testing::ensureOffscreenApplication();
    Caller caller;
    caller.query = "budget";
    UI::HostingWidget widget(caller.bar(4, 0, true), nullptr, &Testing::clock());
    widget.resize(560, 80);
    widget.render(1);
    auto* edit = widget.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);

    pressReturn(edit, Qt::NoModifier);
    pressReturn(edit, Qt::ShiftModifier);
    EXPECT_TRUE(caller.moves.empty());

    caller.focused = true;
    widget.host().setRoot(caller.bar(4, 0, true));
    widget.render(1);
    pressReturn(edit, Qt::NoModifier);
    pressReturn(edit, Qt::ShiftModifier);
    pressReturn(edit, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(caller.moves, (std::vector<std::string>{"next", "previous", "previous"}));

    // Typing reaches the query through the binding.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
    QCoreApplication::sendEvent(edit, &key);
    EXPECT_EQ(caller.query, "budgets");
}

TEST(TranscriptFindBarTest, FocusRequestsCountAndThePublisherOffersTheTargetOnlyWhileActive) {
    auto focus = std::make_shared<TranscriptFindFocus>();
    const auto changes = focus->changeCount();
    focus->requestFocus();
    focus->requestFocus();
    EXPECT_EQ(focus->focusRequests(), 2);
    EXPECT_EQ(focus->changeCount(), changes + 2);
    focus->setFocusRequests(2);
    EXPECT_EQ(focus->changeCount(), changes + 2);

    for (const bool active : {false, true}) {
        std::shared_ptr<TranscriptFindFocus> offered;
        const auto page = TranscriptFindPublisher{active, focus}
                              .body(UI::Text("page"))
                              .onPreferenceChange<FocusedTranscriptFindFocusKey>(
                                  [&offered](const auto& value) { offered = value; });
        auto host = Testing::host(page, {200, 100});
        Testing::settled(*host);
        EXPECT_EQ(offered, active ? focus : nullptr) << active;
    }

    EXPECT_TRUE(TranscriptHighlighter::ranges("Budget talk", " \n ").empty());
    EXPECT_EQ(TranscriptHighlighter::ranges("The BÜDGET and the budget", "  budget "),
              (std::vector<SelectableRange>{{4, 11}, {20, 26}}));
    EXPECT_TRUE(TranscriptHighlighter::hasMatch("Résumé", "resume"));
    EXPECT_FALSE(TranscriptHighlighter::hasMatch("Résumé", "   "));
}

}  // namespace transcript_find_bar_test
