#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/Testing/OffscreenApplication.h"
#include "TembraDesignSystem/SelectableText/SelectableTextCoordinator.h"
#include "TembraDesignSystem/SelectableText/SelectableTextFormats.h"
#include "TembraDesignSystem/SelectableText/SelectableTextLayout.h"

namespace selectable_text_coordinator_test {

using namespace TembraDesignSystem;
using Style = SelectableBlockStyle;
using Selections = std::vector<std::optional<SelectableTextSelection>>;

// A content-sized text of a given width, driven through its coordinator.
struct Harness {
    std::shared_ptr<SelectableTextCoordinator> coordinator =
        std::make_shared<SelectableTextCoordinator>();
    SelectableTextBody* body = nullptr;
    QTextDocument* document = nullptr;
    int contentChanges = 0;

    explicit Harness(SelectableTextSizing sizing = SelectableTextSizing::contentSized,
                     int width = 320) {
        UI::Testing::ensureOffscreenApplication();
        coordinator->install(makeSelectableTextStack(sizing));
        body = coordinator->stack()->body;
        document = coordinator->stack()->document;
        QObject::connect(document, &QTextDocument::contentsChange, body,
                         [this](int, int, int) { ++contentChanges; });
        coordinator->stack()->root->resize(width, 400);
        coordinator->stack()->root->show();  // delivers the resize, so the text takes the width
    }

    void apply(const SelectableTextInputs& inputs, Selections* reports = nullptr) {
        coordinator->apply(inputs, [reports](const std::optional<SelectableTextSelection>& s) {
            if (reports != nullptr) {
                reports->push_back(s);
            }
        });
    }

    // The format of the character at a UTF-16 position.
    QTextCharFormat charFormatAt(int position) const {
        QTextCursor cursor(document);
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }

    // The colours drawn for the character at a UTF-16 position: its own format with the
    // decorations over it, in order.
    QTextCharFormat shownFormatAt(int position) const {
        QTextCharFormat format = charFormatAt(position);
        for (const auto& decoration : coordinator->stack()->layout->decorations()) {
            if (position >= decoration.start && position < decoration.start + decoration.length) {
                format.merge(decoration.format);
            }
        }
        return format;
    }

    const QTextLayout& layoutOf(int blockNumber) const {
        return *document->findBlockByNumber(blockNumber).layout();
    }
};

SelectableTextInputs inputsFor(std::vector<SelectableDocument::Input> blocks,
                               double leadingInset = 0) {
    SelectableTextInputs inputs;
    inputs.document = SelectableDocument(blocks);
    inputs.style = SelectableTextStyle{Theme::light(), leadingInset};
    return inputs;
}

SelectableTextInputs summaryInputs() {
    return inputsFor({{{"h"}, "Decisions", Style::heading},
                      {{"p"}, "The team agreed to ship the reader first.", Style::body},
                      {{"l"}, "\xE2\x80\xA2\tCafé launch moved to May", Style::listItem}});
}

QColor markInk() {
    return selectableColor(Palette::light().searchMarkInk);
}

TEST(SelectableTextCoordinatorTest, EqualInputsChangeNothingButInstallTheNewCallbacks) {
    Harness h;
    Selections first;
    Selections second;
    h.apply(summaryInputs(), &first);
    const int changes = h.contentChanges;
    const long long laid = h.coordinator->stack()->layout->blocksLaidOut();

    h.apply(summaryInputs(), &second);
    EXPECT_EQ(h.contentChanges, changes);
    EXPECT_EQ(h.coordinator->stack()->layout->blocksLaidOut(), laid);

    h.body->setSelection(4, 9);  // "sions"
    EXPECT_TRUE(first.empty());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->text, "sions");
}

TEST(SelectableTextCoordinatorTest, WhatChangedDecidesWhatIsRedone) {
    Harness h;
    h.apply(summaryInputs());
    h.document->firstBlock().setUserState(7);  // survives attribute passes, not a new text
    h.coordinator->pendingScroll = SelectableTextCoordinator::PendingScroll{
        10, SelectableScrollPlacement::start, 0, std::nullopt, 8};
    ASSERT_TRUE(h.coordinator->measureContent(320));
    const long long laidBefore = h.coordinator->stack()->layout->blocksLaidOut();

    // Marks alone: the marks are laid again over the same text and its block formats, nothing is
    // laid out again, and the scroll goes on.
    auto marked = summaryInputs();
    marked.marks = {{0, 3}};
    const int changes = h.contentChanges;
    h.apply(marked);
    EXPECT_EQ(h.contentChanges, changes);
    EXPECT_EQ(h.document->firstBlock().userState(), 7);
    EXPECT_EQ(h.shownFormatAt(1).foreground().color(), markInk());
    EXPECT_NE(h.shownFormatAt(3).foreground().color(), markInk());
    EXPECT_TRUE(h.coordinator->pendingScroll.has_value());
    ASSERT_TRUE(h.coordinator->measureContent(320));
    EXPECT_EQ(h.coordinator->stack()->layout->blocksLaidOut(), laidBefore);

    // A new style lays the block formats again; the size cache goes with them.
    auto restyled = marked;
    restyled.style.leadingInset = 12;
    h.apply(restyled);
    EXPECT_GT(h.contentChanges, changes);
    EXPECT_EQ(h.document->firstBlock().userState(), 7);
    EXPECT_EQ(h.document->firstBlock().blockFormat().leftMargin(), 12);
    const long long laidAfterStyle = h.coordinator->stack()->layout->blocksLaidOut();
    EXPECT_GT(laidAfterStyle, laidBefore);
    ASSERT_TRUE(h.coordinator->measureContent(320));
    ASSERT_TRUE(h.coordinator->measureContent(320));
    EXPECT_EQ(h.coordinator->stack()->layout->blocksLaidOut(), laidAfterStyle);

    // Selectability alone touches no format.
    auto unselectable = restyled;
    unselectable.isSelectable = false;
    const int beforeSelectable = h.contentChanges;
    h.apply(unselectable);
    EXPECT_EQ(h.contentChanges, beforeSelectable);
    EXPECT_FALSE(h.body->isSelectable());

    // A new text replaces the document and drops the scroll in progress.
    auto retold = unselectable;
    retold.document = SelectableDocument({{{"h"}, "Decisions, revised", Style::heading}});
    h.apply(retold);
    EXPECT_NE(h.document->firstBlock().userState(), 7);
    EXPECT_EQ(h.document->toPlainText(), QString("Decisions, revised"));
    EXPECT_FALSE(h.coordinator->pendingScroll.has_value());
}

TEST(SelectableTextCoordinatorTest, BlockStartsAreUTF16OffsetsAndTheLaterBlockWins) {
    const auto document = SelectableDocument(
        {{{"a"}, "Café", Style::body}, {{"b"}, "", Style::body}, {{"c"}, "x", Style::body}});
    const SelectableTextPositions positions(document.text);
    const auto starts = SelectableTextCoordinator::makeBlockStarts(positions, document.blocks);
    // "Café" is five UTF-8 units but four UTF-16 units.
    EXPECT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts.at(0), SelectableBlockID{"a"});
    EXPECT_EQ(starts.at(5), SelectableBlockID{"b"});
    EXPECT_EQ(starts.at(6), SelectableBlockID{"c"});

    std::vector<SelectableDocument::Block> sameStart = {{{"x"}, {0, 0}, 0, Style::body},
                                                        {{"y"}, {0, 2}, 0, Style::body}};
    const auto shared = SelectableTextCoordinator::makeBlockStarts(positions, sameStart);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared.at(0), SelectableBlockID{"y"});
    EXPECT_TRUE(SelectableTextCoordinator::makeBlockStarts(positions, {}).empty());
}

TEST(SelectableTextCoordinatorTest, RangesThatDoNotFitAreSkippedOneByOne) {
    Harness h;
    auto inputs = inputsFor({{{"p"}, "Café launch, café menu", Style::body}});
    // The second mark runs past the end, the third splits "é"; the others still show.
    // UTF-8: "Café" 0-5, "launch" 6-12, "café" 14-19, "menu" 20-24; UTF-16 one less after "é".
    inputs.marks = {{0, 5}, {20, 40}, {4, 5}, {14, 19}};
    inputs.dimmedRanges = {{6, 12}, {6, 30}};
    inputs.emphasizedMarks = {{14, 19}, {50, 51}, {17, 18}, {0, 1}};
    h.apply(inputs);
    const auto mark = markInk();
    EXPECT_EQ(h.shownFormatAt(0).foreground().color(), mark);
    EXPECT_EQ(h.shownFormatAt(3).background().color(),
              selectableColor(Palette::light().searchMarkFill));
    EXPECT_EQ(h.shownFormatAt(13).foreground().color(), mark);
    EXPECT_EQ(h.shownFormatAt(16).foreground().color(), mark);
    EXPECT_NE(h.shownFormatAt(19).foreground().color(), mark);
    TokenColor dimmed = Palette::light().ink;
    dimmed.opacity *= 0.35;
    EXPECT_EQ(h.shownFormatAt(6).foreground().color(), selectableColor(dimmed));
    EXPECT_EQ(h.coordinator->appliedEmphasizedRanges(),
              (std::vector<SelectableUTF16Range>{{13, 4}, {0, 1}}));

    inputs.emphasizedMarks.clear();
    h.apply(inputs);
    EXPECT_TRUE(h.coordinator->appliedEmphasizedRanges().empty());
}

TEST(SelectableTextCoordinatorTest, MarkedWinsOverDimmedAndSelectionKeepsTheInk) {
    Harness h;
    auto inputs = inputsFor({{{"p"}, "alpha beta gamma", Style::body}});
    inputs.dimmedRanges = {{0, 10}};
    inputs.marks = {{6, 10}};
    h.apply(inputs);
    EXPECT_EQ(h.shownFormatAt(7).foreground().color(), markInk());
    EXPECT_EQ(h.body->selectionBackground(), selectableColor(Palette::light().accentSoft));

    inputs.style.theme = Theme::dark();
    h.apply(inputs);
    EXPECT_EQ(h.body->selectionBackground(), selectableColor(Palette::dark().accentSoft));
    EXPECT_EQ(h.shownFormatAt(7).foreground().color(),
              selectableColor(Palette::dark().searchMarkInk));
}

TEST(SelectableTextCoordinatorTest, BlockStylesReachTheLayout) {
    Harness h(SelectableTextSizing::contentSized, 240);
    const std::string longItem =
        "\xE2\x80\xA2\tA nested point long enough to wrap onto a second line at this width";
    auto inputs = inputsFor({{{"h1"}, "Decisions", Style::heading},
                             {{"l"}, longItem, Style::listItem},
                             {{"n"}, longItem, Style::nestedListItem},
                             {{"h2"}, "Follow-ups", Style::heading}},
                            10);
    h.apply(inputs);
    auto* layout = h.coordinator->stack()->layout;

    // The first heading has no space above it, a later one 20 points.
    EXPECT_EQ(h.document->findBlockByNumber(0).blockFormat().topMargin(), 0);
    EXPECT_EQ(h.layoutOf(0).position().y(), 0);
    const QTextBlock second = h.document->findBlockByNumber(3);
    EXPECT_EQ(second.blockFormat().topMargin(), 20);
    const QRectF before = layout->blockBoundingRect(h.document->findBlockByNumber(2));
    EXPECT_DOUBLE_EQ(h.layoutOf(3).position().y(), before.bottom() + 20);

    // A list item's lines stand 21 points apart at the default text size.
    const QTextLayout& item = h.layoutOf(1);
    ASSERT_GE(item.lineCount(), 2);
    EXPECT_DOUBLE_EQ(item.lineAt(1).y() - item.lineAt(0).y(), 21);

    // A nested item with an inset of 10: first line at 26, the rest and the text after the
    // marker's tab at 42.
    const QTextLayout& nested = h.layoutOf(2);
    ASSERT_GE(nested.lineCount(), 2);
    EXPECT_DOUBLE_EQ(nested.lineAt(0).x(), 26);
    EXPECT_DOUBLE_EQ(nested.lineAt(1).x(), 42);
    EXPECT_NEAR(nested.lineAt(0).cursorToX(2), 42, 0.5);
}

TEST(SelectableTextCoordinatorTest, SelectionReports) {
    Harness h;
    Selections reports;
    h.apply(inputsFor({{{"p"}, "one   two three two", Style::body}}), &reports);

    h.body->setSelection(3, 6);  // three spaces, before any report
    EXPECT_TRUE(reports.empty());

    h.body->setSelection(6, 9);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->text, "two");
    EXPECT_GT(reports[0]->rect.width, 0);
    h.coordinator->reportSelection();  // the same selection again
    EXPECT_EQ(reports.size(), 1u);

    h.body->setSelection(4, 9);  // leading spaces are kept
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]->text, "  two");

    h.body->setSelection(3, 6);  // whitespace after a report: the absence, once
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_FALSE(reports[2].has_value());
    h.body->setSelection(2, 2);
    h.body->setSelection(8, 8);
    EXPECT_EQ(reports.size(), 3u);

    // The same word elsewhere is another selection: its rectangle differs.
    h.body->setSelection(6, 9);
    h.body->setSelection(16, 19);
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[4]->text, "two");
    EXPECT_GT(reports[4]->rect.x, reports[3]->rect.x);

    // Collapsing a real selection to an insertion point: the absence once, then nothing.
    h.body->setSelection(19, 19);
    ASSERT_EQ(reports.size(), 6u);
    EXPECT_FALSE(reports[5].has_value());
    h.body->setSelection(1, 1);
    EXPECT_EQ(reports.size(), 6u);
}

TEST(SelectableTextCoordinatorTest, SelectedWordGoesToTheClipboardAsPlainText) {
    Harness h;
    h.apply(inputsFor(
        {{{"h"}, "Decisions", Style::heading}, {{"p"}, "Ship the reader first.", Style::body}}));
    // "reader" starts at UTF-16 offset 19 (9 + separator + 9).
    const auto rects = h.coordinator->stack()->layout->segmentRects(19, 25);
    ASSERT_EQ(rects.size(), 1u);
    const QPointF inside = rects[0].center();
    QMouseEvent press(QEvent::MouseButtonDblClick, inside, h.body->mapToGlobal(inside),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.body, &press);
    QGuiApplication::clipboard()->clear();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(h.body, &copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("reader"));

    h.body->selectAll();
    h.body->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("Decisions\nShip the reader first."));
}

TEST(SelectableTextCoordinatorTest, MenuPolicyAndPointer) {
    Harness h(SelectableTextSizing::viewportScrolling);
    auto inputs = summaryInputs();
    h.apply(inputs);
    std::unique_ptr<QMenu> menu(h.body->makeContextMenu(nullptr));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());  // Copy, with nothing selected
    menu->actions()[1]->trigger();                  // Select All
    EXPECT_EQ(h.body->textCursor().selectionEnd(), h.document->characterCount() - 1);

    inputs.menuPolicy = SelectableTextMenuPolicy::suppressed;
    h.apply(inputs);
    EXPECT_EQ(h.body->makeContextMenu(nullptr), nullptr);

    // A body that does not claim the pointer leaves mouse moves to whatever lies behind it:
    // without tracking, and passing on moves with a button held (this body has no parent to take
    // them instead).
    Harness sized;
    sized.apply(inputs);
    EXPECT_EQ(sized.body->cursor().shape(), Qt::IBeamCursor);
    EXPECT_TRUE(sized.body->hasMouseTracking());
    const auto moveAccepted = [&] {
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(sized.body, &move);
        return move.isAccepted();
    };
    EXPECT_TRUE(moveAccepted());
    sized.body->setClaimsPointer(false);
    EXPECT_FALSE(sized.body->hasMouseTracking());
    EXPECT_EQ(sized.body->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(moveAccepted());
    sized.body->setClaimsPointer(true);
    EXPECT_EQ(sized.body->cursor().shape(), Qt::IBeamCursor);

    auto& area = *h.coordinator->stack()->scrollArea;
    EXPECT_TRUE(updateDocumentCursor(true, area));
    EXPECT_FALSE(updateDocumentCursor(true, area));
    EXPECT_TRUE(updateDocumentCursor(false, area));
    EXPECT_FALSE(updateDocumentCursor(false, area));
}

TEST(SelectableTextCoordinatorTest, ContentSizedMeasuresAndTeardownStopsEverything) {
    Harness h(SelectableTextSizing::contentSized, 0);
    h.apply(summaryInputs());
    EXPECT_EQ(h.document->textWidth(), -1);  // a body of no width leaves the width alone
    EXPECT_EQ(h.coordinator->measureContent(std::nullopt), std::nullopt);
    const auto wide = h.coordinator->measureContent(600);
    const auto narrow = h.coordinator->measureContent(120);
    ASSERT_TRUE(wide && narrow);
    EXPECT_GT(narrow->height, wide->height);
    EXPECT_EQ(wide->height, std::ceil(wide->height));

    // Once the body has a width the text follows it exactly; a new height alone lays nothing.
    h.body->resize(300, 100);
    EXPECT_EQ(h.document->textWidth(), 300);
    const long long laid = h.coordinator->stack()->layout->blocksLaidOut();
    h.body->resize(300, 200);
    EXPECT_EQ(h.coordinator->stack()->layout->blocksLaidOut(), laid);

    Harness scrolling(SelectableTextSizing::viewportScrolling);
    scrolling.apply(summaryInputs());
    EXPECT_EQ(scrolling.coordinator->measureContent(300), std::nullopt);

    h.coordinator->teardown();
    EXPECT_FALSE(h.coordinator->stack().has_value());
    h.apply(inputsFor({{{"x"}, "after", Style::body}}));
    EXPECT_FALSE(h.coordinator->appliedInputs()->document.text == "after");
}

}  // namespace selectable_text_coordinator_test
