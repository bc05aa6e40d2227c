#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <chrono>

#include "Platform/Async/Spawn.h"
#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Components/FocusDismiss.h"
#include "TembraDesignSystem/Controls/Inputs.h"
#include "TembraDesignSystem/Controls/OTPCodeField.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/Controls/TembraSecureField.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace focus_and_fields_test {

using namespace TembraDesignSystem;
using namespace std::chrono_literals;

// Shows a hosting widget as the active window, laid out and with its widgets placed.
void showActive(UI::HostingWidget& widget, int width = 400, int height = 200) {
    UI::Testing::ensureOffscreenApplication();
    widget.resize(width, height);
    widget.show();
    QApplication::setActiveWindow(&widget);
    widget.render(1);
    QCoreApplication::processEvents();
}

// Lets scheduled view updates run and places the widgets again.
void flush(UI::HostingWidget& widget) {
    QCoreApplication::processEvents();
    widget.render(1);
    QCoreApplication::processEvents();
}

void press(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(at));
    QMouseEvent down(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

void type(QWidget* target, const QString& text, int key = 0) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &event);
}

QPoint centre(const UI::Rect& frame) {
    return {static_cast<int>(frame.midX()), static_cast<int>(frame.midY())};
}

// A text field guarded by focus dismissal above a button.
struct DismissHarness final : UI::CompositeView {
    DismissHarness(int* presses, bool* focusSeen) : presses(presses), focusSeen(focusSeen) {}
    int* presses;
    bool* focusSeen;
    UI::View body(UI::Context& context) const override {
        auto focus = context.state<bool>("focus", false);
        auto text = context.state<std::string>("text", "");
        *focusSeen = focus.get();
        int* counter = presses;
        return UI::VStack(
            UI::HorizontalAlignment::center, 20,
            {focusDismissOnOutsideClick(
                 UI::View(TembraTextField(LocalizedKey{"search.placeholder", {}}, text,
                                          std::nullopt, focus))
                     .frame(200, std::nullopt),
                 focus),
             UI::View(TembraButton(DisplayText::verbatim("Go"), TembraButton::Role::primary,
                                   TembraButton::Size::md, std::nullopt, false, false,
                                   [counter] { ++*counter; }))
                 .tag("go")});
    }
};

TEST(FocusDismissTest, APressOutsideEndsEditingAndStillReachesItsTarget) {
    int presses = 0;
    bool focused = false;
    UI::Testing::ensureOffscreenApplication();
    UI::HostingWidget widget(DismissHarness(&presses, &focused));
    showActive(widget);
    auto* edit = widget.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    flush(widget);
    ASSERT_TRUE(focused);
    // Gaining the focus keeps the hosted line edit.
    EXPECT_EQ(widget.findChildren<QLineEdit*>().size(), 1);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(AnchorView::installedMonitors(), 1);

    // A press inside the field's frame keeps the focus.
    press(edit, {5, 5});
    flush(widget);
    EXPECT_TRUE(edit->hasFocus());

    // Another window's presses never dismiss.
    QWidget other;
    other.resize(50, 50);
    other.show();
    press(&other, {10, 10});
    EXPECT_EQ(widget.focusWidget(), edit);

    const auto go = widget.host().inspect().findTag("go")->frame;
    press(&widget, centre(go));
    flush(widget);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_FALSE(focused);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(AnchorView::installedMonitors(), 0);

    // A right press dismisses too (and presses nothing).
    QApplication::setActiveWindow(&widget);
    edit->setFocus();
    flush(widget);
    ASSERT_TRUE(focused);
    press(&widget, centre(go), Qt::RightButton);
    flush(widget);
    EXPECT_FALSE(focused);
    EXPECT_EQ(presses, 1);
}

TEST(FocusDismissTest, TurningTheAnchorOnTwiceInstallsOneWatch) {
    UI::Testing::ensureOffscreenApplication();
    const int before = AnchorView::installedMonitors();
    {
        AnchorView anchor;
        anchor.setActive(true);
        anchor.setActive(true);
        EXPECT_EQ(AnchorView::installedMonitors(), before + 1);
        anchor.setActive(false);
        EXPECT_EQ(AnchorView::installedMonitors(), before);
        anchor.setActive(true);
    }
    EXPECT_EQ(AnchorView::installedMonitors(), before);
}

// Runs the main actor's jobs until `handle` ends, advancing `clock` by 1 ms whenever it waits.
template <class Handle>
void runOnMainActor(Handle& handle, Async::ManualClock& clock) {
    for (int step = 0; step < 1000 && !handle.isFinished(); ++step) {
        Async::MainActor::executor().runPending();
        if (!handle.isFinished() && clock.pendingTimers() > 0) {
            clock.advance(1ms);
        }
    }
}

TEST(ClaimFocusTest, RetriesEveryThirtyMillisecondsForFivePasses) {
    const struct {
        std::chrono::milliseconds takesFocusAfter;
        bool cancelled;
        std::vector<std::chrono::milliseconds> sets;
    } cases[] = {
        {0ms, false, {0ms}},
        {50ms, false, {0ms, 30ms, 60ms}},
        {10s, true, {0ms, 0ms, 0ms, 0ms, 0ms, 0ms}},  // never waits, always five passes
    };
    for (const auto& c : cases) {
        Async::ManualClock clock;
        std::vector<std::chrono::milliseconds> sets;
        bool wanted = false;
        UI::Binding<bool> focus{
            [&] { return wanted && clock.now() >= c.takesFocusAfter; },
            [&](bool value) {
                wanted = value;
                sets.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()));
            }};
        auto handle = Async::spawn(Async::MainActor::executor(),
                                   [&focus, &clock] { return claimFocus(focus, clock); });
        if (c.cancelled) {
            handle.cancel();
        }
        runOnMainActor(handle, clock);
        ASSERT_TRUE(handle.isFinished());
        EXPECT_EQ(sets, c.sets) << c.takesFocusAfter.count();
    }
}

struct SecureHarness final : UI::CompositeView {
    explicit SecureHarness(bool showsReveal) : showsReveal(showsReveal) {}
    bool showsReveal;
    UI::View body(UI::Context& context) const override {
        auto text = context.state<std::string>("text", "");
        return UI::View(TembraSecureField(LocalizedKey{"search.placeholder", {}}, text,
                                          IconName::lock, false,
                                          TembraTextCapitalization::automatic,
                                          TembraSecureContentType::password, showsReveal))
            .frame(260, std::nullopt);
    }
};

bool isShown(QLineEdit* edit) {
    const auto* effect = edit->graphicsEffect();
    return effect == nullptr && !edit->testAttribute(Qt::WA_TransparentForMouseEvents);
}

TEST(TembraSecureFieldTest, RevealMovesTheFocusAndKeepsTheText) {
    UI::Testing::ensureOffscreenApplication();
    UI::HostingWidget widget(SecureHarness(true), nullptr, &Testing::clock());
    showActive(widget);
    auto* masked = widget.findChild<QLineEdit*>("secureMasked");
    auto* plain = widget.findChild<QLineEdit*>("securePlain");
    ASSERT_NE(masked, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(masked->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(isShown(masked));
    EXPECT_FALSE(isShown(plain));

    // Revealing with no field focused takes no focus. (Activating the window focused the first
    // edit; the drawn content takes it back.)
    widget.setFocus();
    flush(widget);
    const auto reveal = [&] {
        const auto* button = widget.host().inspect().findTag("revealButton");
        press(&widget, centre(button->frame));
        flush(widget);
    };
    reveal();
    EXPECT_FALSE(masked->hasFocus() || plain->hasFocus());
    EXPECT_TRUE(isShown(plain));
    reveal();
    EXPECT_TRUE(isShown(masked));

    masked->setFocus();
    type(masked, "s3cret");
    flush(widget);
    const auto border = [&] {
        return Testing::settled(widget.host()).findTag("inputBorder")->stroke;
    };
    EXPECT_EQ(border(), Testing::color(Palette::light().accent));

    reveal();
    EXPECT_TRUE(plain->hasFocus());
    EXPECT_EQ(plain->text(), "s3cret");
    EXPECT_TRUE(isShown(plain));
    EXPECT_FALSE(isShown(masked));
    EXPECT_EQ(border(), Testing::color(Palette::light().accent));
    type(plain, "!");
    reveal();
    EXPECT_TRUE(masked->hasFocus());
    EXPECT_EQ(masked->text(), "s3cret!");
}

TEST(TembraSecureFieldTest, WithoutRevealThereIsNoTwinAndNoButton) {
    UI::Testing::ensureOffscreenApplication();
    UI::HostingWidget widget(SecureHarness(false));
    showActive(widget);
    EXPECT_EQ(widget.findChild<QLineEdit*>("securePlain"), nullptr);
    EXPECT_EQ(widget.host().inspect().findTag("revealButton"), nullptr);
}

TEST(OTPCodeModelTest, KeepsUpToSixDecimalDigitsOfAnyScript) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"12-34 5678", "123456"},
        {"ab1c2", "12"},
        {"1234567890", "123456"},
        {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667", "\u0661\u0662\u0663\u0664\u0665\u0666"},
        {"\u00b2\u2163", ""}};  // superscripts and roman numerals are no decimal digits
    for (const auto& c : cases) {
        EXPECT_EQ(OTPCodeModel::sanitize(c.in), c.out) << c.in;
    }
    EXPECT_TRUE(OTPCodeModel::isComplete("\u0661\u0662\u0663\u0664\u0665\u0666"));
    EXPECT_EQ(OTPCodeModel::activeIndex(0), 0);
    EXPECT_EQ(OTPCodeModel::activeIndex(6), 5);
    EXPECT_NEAR(OTPCodeModel::shakeOffset(1), 0, 1e-9);
}

struct OTPHarness final : UI::CompositeView {
    OTPHarness(std::vector<std::string>* reports, std::string* seen)
        : reports(reports), seen(seen) {}
    std::vector<std::string>* reports;
    std::string* seen;
    UI::View body(UI::Context& context) const override {
        auto code = context.state<std::string>("code", "");
        *seen = code.get();
        auto* out = reports;
        return OTPCodeField(code, false, true, [out](const std::string& c) { out->push_back(c); });
    }
};

TEST(OTPCodeFieldTest, ReportsEachDistinctCompleteCodeOnce) {
    std::vector<std::string> reports;
    std::string code;
    UI::Testing::ensureOffscreenApplication();
    UI::HostingWidget widget(OTPHarness(&reports, &code));
    showActive(widget, 420, 120);
    auto* input = widget.findChild<QLineEdit*>("otpInput");
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->hasFocus());  // it takes the focus on appearance

    const auto step = [&](const QString& text, int key = 0) {
        type(input, text, key);
        flush(widget);
    };
    step("12-34 5678");
    EXPECT_EQ(code, "123456");
    EXPECT_EQ(input->text(), "123456");
    EXPECT_EQ(reports, (std::vector<std::string>{"123456"}));
    step("7");
    EXPECT_EQ(code, "123456");
    step("", Qt::Key_Backspace);
    EXPECT_EQ(code, "12345");
    const auto tree = widget.host().inspect();
    const auto cells = tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "otpCell"; });
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_NE(cells[5]->findTag("otpRing"), nullptr);
    const auto* element =
        tree.find([](const UI::LaidOutNode& n) { return n.accessibilityValue.has_value(); });
    EXPECT_EQ(element->accessibilityValue, "5 of 6 digits entered");
    step("6");
    EXPECT_EQ(reports.size(), 1u);
    step("", Qt::Key_Backspace);
    step("9");
    EXPECT_EQ(reports, (std::vector<std::string>{"123456", "123459"}));
}

TEST(OTPCodeFieldTest, ClearingTheCodeReArmsTheSameCodeAndTakesTheFocusBack) {
    std::vector<std::string> reports;
    std::string code;
    UI::Testing::ensureOffscreenApplication();
    UI::HostingWidget widget(OTPHarness(&reports, &code));
    showActive(widget, 420, 120);
    auto* input = widget.findChild<QLineEdit*>("otpInput");
    ASSERT_NE(input, nullptr);
    type(input, "123456");
    flush(widget);
    widget.setFocus();
    flush(widget);
    EXPECT_FALSE(input->hasFocus());
    // The caller clears the code after a wrong one, as the account flows do.
    input->selectAll();
    type(input, "", Qt::Key_Backspace);
    flush(widget);
    EXPECT_EQ(code, "");
    EXPECT_TRUE(input->hasFocus());
    type(input, "123456");
    flush(widget);
    EXPECT_EQ(reports, (std::vector<std::string>{"123456", "123456"}));
}

TEST(OTPCodeFieldTest, EachTurnToErrorShakesOnceAndNotUnderReducedMotion) {
    for (const bool reduceMotion : {false, true}) {
        Async::ManualClock clock;
        Theme theme = Theme::light();
        theme.reduceMotion = reduceMotion;
        const auto field = [&](bool isError) {
            return applyTheme(OTPCodeField(UI::Binding<std::string>::constant("12"), isError, false,
                                           [](const std::string&) {}),
                              theme);
        };
        auto host = Testing::host(field(false), {420, 120}, &clock);
        host->update();
        const auto shake = [&] {
            const auto tree = host->inspect();
            return *tree.find([](const UI::LaidOutNode& n) { return n.kind == "EffectOffset"; })
                        ->effectValue;
        };
        std::vector<double> midways;
        for (const bool isError : {true, false, true}) {
            host->setRoot(field(isError));
            host->update();
            clock.advance(90ms);
            midways.push_back(shake());
            clock.advance(1s);
        }
        EXPECT_EQ(shake(), 2);
        if (reduceMotion) {
            EXPECT_EQ(midways, (std::vector<double>{1, 1, 2}));
        } else {
            EXPECT_GT(midways[0], 0);
            EXPECT_LT(midways[0], 1);
            EXPECT_EQ(midways[1], 1);
            EXPECT_GT(midways[2], 1);
            EXPECT_LT(midways[2], 2);
        }
        const auto cells =
            host->inspect().findAll([](const UI::LaidOutNode& n) { return n.tag == "otpBorder"; });
        EXPECT_EQ(cells.front()->stroke, Testing::color(theme.palette.critical));
    }
}

}  // namespace focus_and_fields_test
