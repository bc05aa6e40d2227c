#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/TranscriptImport/EditableMeetingTitle.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace editable_meeting_title_test {

using namespace TembraDesignSystem;

std::function<void(std::string)> recording(std::vector<std::string>& commits) {
    return [&commits](std::string text) { commits.push_back(std::move(text)); };
}

void flush(UI::HostingWidget& widget) {
    QCoreApplication::processEvents();
    Async::MainActor::executor().runPending();
    widget.render(1);
    QCoreApplication::processEvents();
}

void showActive(UI::HostingWidget& widget) {
    widget.resize(480, 120);
    widget.show();
    QApplication::setActiveWindow(&widget);
    flush(widget);
}

void key(QWidget* target, int code, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &event);
}

std::string shownTitle(UI::HostingWidget& widget) {
    widget.host().update();
    const auto tree = widget.host().inspect();
    const auto* title = tree.findTag("editableTitleText");
    return title != nullptr ? title->text : "<editing>";
}

TEST(EditableMeetingTitleTest, CommitTrimsAndRefusesBlanks) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"  Roadmap review \n", {"Roadmap review"}},
        {"Weekly sync", {"Weekly sync"}},  // unchanged titles are still forwarded
        {" \n\t ", {}},
        {"", {}},
    };
    for (const auto& [typed, expected] : cases) {
        std::vector<std::string> commits;
        EditableMeetingTitle::commit(typed, recording(commits));
        EXPECT_EQ(commits, expected) << typed;
    }
}

TEST(EditableMeetingTitleTest, TypeSizeWeightAndTrackingFollowCompact) {
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact);
        auto host = Testing::host(
            applyTheme(UI::View(EditableMeetingTitle("Weekly sync", {}, compact, false)),
                       Theme::light()),
            {480, 80});
        const auto tree = Testing::settled(*host);
        const auto* text = tree.findTag("editableTitleText");
        ASSERT_NE(text, nullptr);
        const auto* run = text->kind == "Text" ? text : text->find([](const UI::LaidOutNode& n) {
            return n.kind == "Text";
        });
        ASSERT_NE(run, nullptr);
        ASSERT_TRUE(run->font);
        const double size = compact ? 17 : 22;
        EXPECT_EQ(run->font->size, Theme::light().font(size, TembraWeight::semibold).size);
        EXPECT_EQ(run->font->weight, Theme::light().font(size, TembraWeight::semibold).weight);
        EXPECT_DOUBLE_EQ(run->font->tracking, -0.02 * size);
    }
}

TEST(EditableMeetingTitleTest, ClickOpensTheFieldSeededWithTheTitle) {
    std::vector<std::string> commits;
    auto host = Testing::host(
        applyTheme(UI::View(EditableMeetingTitle("Weekly sync", recording(commits), false, false)),
                   Theme::light()),
        {480, 80});
    const auto before = Testing::settled(*host);
    const auto* title = before.findTag("editableTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(before.findTag("editableTitleField"), nullptr);
    host->click({title->frame.midX(), title->frame.midY()});
    const auto after = Testing::settled(*host);
    EXPECT_NE(after.findTag("editableTitleField"), nullptr);
    EXPECT_TRUE(commits.empty());
}

TEST(EditableMeetingTitleTest, ReturnThenFocusLossCommitsOnce) {
    UI::Testing::ensureOffscreenApplication();
    std::vector<std::string> commits;
    UI::HostingWidget widget(
        applyTheme(UI::View(EditableMeetingTitle("Weekly sync", recording(commits), false, true)),
                   Theme::light()));
    showActive(widget);
    auto* edit = widget.findChild<QLineEdit*>("editableTitleInput");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), "Weekly sync");
    edit->selectAll();
    key(edit, Qt::Key_A, "  Roadmap review ");
    key(edit, Qt::Key_Return, "\r");
    edit->clearFocus();
    flush(widget);
    EXPECT_EQ(commits, std::vector<std::string>{"Roadmap review"});
}

TEST(EditableMeetingTitleTest, FocusLossAloneCommitsAndEscapeCallsNothing) {
    UI::Testing::ensureOffscreenApplication();
    {
        std::vector<std::string> commits;
        UI::HostingWidget widget(applyTheme(
            UI::View(EditableMeetingTitle("Weekly sync", recording(commits), false, true)),
            Theme::light()));
        showActive(widget);
        auto* edit = widget.findChild<QLineEdit*>("editableTitleInput");
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->hasFocus());
        edit->selectAll();
        key(edit, Qt::Key_A, "Planning");
        edit->clearFocus();
        flush(widget);
        EXPECT_EQ(commits, std::vector<std::string>{"Planning"});
    }
    {
        std::vector<std::string> commits;
        UI::HostingWidget widget(applyTheme(
            UI::View(EditableMeetingTitle("Weekly sync", recording(commits), false, true)),
            Theme::light()));
        showActive(widget);
        auto* edit = widget.findChild<QLineEdit*>("editableTitleInput");
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        key(edit, Qt::Key_A, "Something else");
        key(edit, Qt::Key_Escape);
        if (widget.findChild<QLineEdit*>("editableTitleInput") == edit)
            edit->clearFocus();
        flush(widget);
        EXPECT_TRUE(commits.empty());
        EXPECT_EQ(shownTitle(widget), "Weekly sync");
    }
}

}  // namespace editable_meeting_title_test
