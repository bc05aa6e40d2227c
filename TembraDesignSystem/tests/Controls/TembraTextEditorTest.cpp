#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <chrono>
#include <optional>
#include <string>

#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/Controls/TembraTextEditor.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace tembra_text_editor_test {

using namespace TembraDesignSystem;

// Shown and active on the test's clock, so the focus ring's motion is settled by advancing it.
void showActive(UI::HostingWidget& widget) {
    UI::Testing::ensureOffscreenApplication();
    widget.resize(400, 300);
    widget.show();
    QApplication::setActiveWindow(&widget);
    QCoreApplication::processEvents();
}

// Lets queued focus changes reach the view, rebuilds (the scene's text lives outside the view's
// state, so its edits are announced here), and runs every transition to its end.
UI::LaidOutNode settle(UI::HostingWidget& widget, Async::ManualClock& clock) {
    QCoreApplication::processEvents();
    widget.host().invalidate();
    widget.host().update();
    clock.advance(std::chrono::seconds(1));
    QCoreApplication::processEvents();
    widget.host().update();
    return widget.host().inspect();
}

std::optional<UI::Color> strokeOf(const UI::LaidOutNode& tree, const std::string& tag) {
    const auto* node = tree.findTag(tag);
    if (node != nullptr && !node->stroke) {
        node = node->find([](const UI::LaidOutNode& n) { return n.stroke.has_value(); });
    }
    return node != nullptr ? node->stroke : std::nullopt;
}

void press(QWidget* target, QPoint at) {
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(at));
    QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

// The editor above a button, its text held by the scene.
struct Scene final : UI::CompositeView {
    explicit Scene(std::string* text) : text(text) {}
    std::string* text;
    UI::View body(UI::Context&) const override {
        std::string* t = text;
        return UI::VStack(
            UI::HorizontalAlignment::center, 20,
            {UI::View(TembraTextEditor({[t] { return *t; }, [t](std::string v) { *t = v; }}, 88,
                                       LocalizedKey{"search.placeholder", {}}))
                 .frame(300, std::nullopt),
             UI::View(TembraButton(DisplayText::verbatim("Go"), TembraButton::Role::primary,
                                   TembraButton::Size::md, std::nullopt, false, false, [] {}))
                 .tag("go")});
    }
};

TEST(TembraTextEditorTest, PlaceholderShowsOnlyForTrulyEmptyText) {
    struct Case {
        std::string text;
        bool placeholder;
    };
    for (const auto& c :
         std::vector<Case>{{"", true}, {"   ", false}, {"\n", false}, {"a", false}}) {
        std::string text = c.text;
        auto host = Testing::host(Scene(&text));
        const auto tree = Testing::settled(*host);
        const auto* hint = tree.findTag("textEditorPlaceholder");
        EXPECT_EQ(hint != nullptr, c.placeholder) << "[" << c.text << "]";
        if (hint != nullptr) {
            EXPECT_TRUE(hint->accessibilityHidden);
            const auto* label =
                hint->kind == "Text"
                    ? hint
                    : hint->find([](const UI::LaidOutNode& n) { return n.kind == "Text"; });
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->foreground, Testing::color(Theme::light().palette.inkGhost));
        }
        const auto* editor = tree.findTag("textEditor");
        ASSERT_NE(editor, nullptr);
        EXPECT_GE(editor->frame.height, 88 + 24);
    }
}

TEST(TembraTextEditorTest, TypingFocusesWithARingAndAClickOutsideEndsEditing) {
    std::string text;
    UI::Testing::ensureOffscreenApplication();
    Async::ManualClock clock;
    UI::HostingWidget widget{UI::View(Scene(&text)), nullptr, &clock};
    showActive(widget);
    auto tree = settle(widget, clock);
    // Guarded: a rebuild that replaced the widget would leave it null rather than dangling.
    QPointer<QPlainTextEdit> edit = widget.findChild<QPlainTextEdit*>();
    ASSERT_FALSE(edit.isNull());
    const auto& palette = Theme::light().palette;
    auto border = [](const UI::LaidOutNode& t) { return strokeOf(t, "inputBorder"); };

    // A shown window may hand its first input the focus by itself: start from none.
    edit->clearFocus();
    tree = settle(widget, clock);
    ASSERT_FALSE(edit->hasFocus());
    EXPECT_EQ(tree.findTag("inputRing"), nullptr);
    EXPECT_EQ(border(tree), Testing::color(palette.lineStrong));

    // Qt gives the focus on click only for presses from the window system; the test's presses are
    // sent, so the click into the text area gives the focus the way the platform would.
    edit->setFocus(Qt::MouseFocusReason);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(edit, &key);
    tree = settle(widget, clock);
    ASSERT_FALSE(edit.isNull()) << "the first character keeps the editor's widget";
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(text, " ");
    EXPECT_EQ(tree.findTag("textEditorPlaceholder"), nullptr) << "a space is text";
    ASSERT_NE(tree.findTag("inputRing"), nullptr);
    EXPECT_EQ(strokeOf(tree, "inputRing"), Testing::color(palette.accentSoft));
    EXPECT_EQ(border(tree), Testing::color(palette.accent));

    const auto go = tree.findTag("go")->frame;
    press(&widget, {static_cast<int>(go.midX()), static_cast<int>(go.midY())});
    tree = settle(widget, clock);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(tree.findTag("inputRing"), nullptr);
    EXPECT_EQ(border(tree), Testing::color(palette.lineStrong));
    EXPECT_EQ(text, " ") << "ending the edit keeps the text";
}

}  // namespace tembra_text_editor_test
