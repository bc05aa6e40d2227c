#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "Platform/UI/HostingWidget.h"
#include "Platform/UI/Testing/OffscreenApplication.h"
#include "TembraDesignSystem/SelectableText/SelectableMarkRingView.h"
#include "TembraDesignSystem/SelectableText/SelectableTextView.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Transcript/PreviewTranscriptReader.h"
#include "TembraDesignSystem/Transcript/TranscriptDetailModel.h"
#include "TembraDesignSystem/Transcript/TranscriptFind.h"
#include "TembraDesignSystem/Transcript/TranscriptMetadataFormat.h"

namespace transcript_pictures_test {

using namespace TembraDesignSystem;

std::unique_ptr<TranscriptDetailModel> loadedPreview() {
    auto model = std::make_unique<TranscriptDetailModel>(
        std::make_shared<PreviewTranscriptReader>(PreviewTranscriptReader::sampleTurns(),
                                                  PreviewTranscriptReader::sampleMetadata()),
        std::string("preview"));
    auto handle = Async::spawn(Async::MainActor::executor(), [&model] { return model->load(); });
    Async::MainActor::executor().runPending();
    EXPECT_TRUE(handle.isFinished());
    return model;
}

// The document ranges of every match, in match order.
std::vector<SelectableRange> matchRanges(const TranscriptDetailModel& model,
                                         const TranscriptDocument& document) {
    std::vector<SelectableRange> ranges;
    for (const auto& match : model.matchOrder()) {
        const auto id = TranscriptDocument::lineBlockID(match.turnId, match.lineIndex);
        const auto entry = document.lineEntry(id);
        const auto local = TranscriptHighlighter::ranges(entry->line.text, model.query());
        const auto placed = document.documentRanges(
            id, {local.at(static_cast<std::size_t>(match.ordinal))}, entry->line.text);
        ranges.insert(ranges.end(), placed.begin(), placed.end());
    }
    return ranges;
}

UI::View page(TranscriptDetailModel& model, const Theme& theme) {
    const TranscriptDocument& document = model.document(TranscriptDocument::Register::reading);
    const auto marks = matchRanges(model, document);
    SelectableTextView text;
    text.document = document.document;
    text.marks = marks;
    text.emphasizedMarks = {marks.at(model.currentMatchIndex())};
    text.dimmedRanges = {*document.lineRange(1)};
    text.viewport = SelectableTextViewport{24, 16, 16, TranscriptMetrics::readingColumnMaxWidth};
    text.leading = SelectableTextLeading{
        TranscriptMetrics::timeGutterWidth, 1,
        [&document, &theme](const std::vector<SelectableTextPlacement>& placements) {
            std::vector<UI::View> times;
            for (const auto& placement : placements) {
                const auto entry = document.lineEntry(placement.id);
                if (!entry || !entry->line.isTimed) {
                    continue;
                }
                times.push_back(
                    UI::Text(TranscriptTime::clock(entry->line.startOffsetMs))
                        .font(theme.tabularFont(11, TembraWeight::regular))
                        .foregroundColor(toColor(theme.palette.inkTertiary))
                        .opacity(TranscriptMetrics::lineTimeOpacity)
                        .offset(placement.frame.x,
                                placement.frame.y + TranscriptMetrics::lineTimeTopOffset));
            }
            return UI::ZStack(UI::Alignment::topLeading(), std::move(times));
        }};

    TranscriptFindBar bar;
    bar.query = UI::Binding<std::string>::constant(model.query());
    bar.isFocused = UI::Binding<bool>::constant(true);
    bar.matchCount = model.matchCount();
    bar.currentMatchIndex = model.currentMatchIndex();
    bar.onNext = [] {};
    bar.onPrevious = [] {};
    bar.onClose = [] {};
    const auto& palette = theme.palette;
    auto title = UI::VStack(UI::HorizontalAlignment::leading, 4,
                            {UI::Text(model.state().metadata.title)
                                 .font(theme.font(20, TembraWeight::semibold))
                                 .foregroundColor(toColor(palette.ink)),
                             UI::Text(TranscriptMetadataFormat::parts(model.state().metadata))
                                 .font(theme.font(12, TembraWeight::regular))
                                 .foregroundColor(toColor(palette.inkSecondary))});
    auto content = UI::VStack(UI::HorizontalAlignment::leading, 12,
                              {title.padding(UI::EdgeInsets{0, 24, 0, 24}),
                               UI::View(bar).padding(UI::EdgeInsets{0, 24, 0, 24}),
                               UI::View(std::move(text)).frame(640, 330)})
                       .padding(UI::EdgeInsets{24, 0, 0, 0})
                       .frame(640, 480, UI::Alignment::topLeading())
                       .background(UI::Fill(toColor(palette.canvas)));
    return applyTheme(content, theme);
}

TEST(TranscriptPicturesTest, PreviewTranscriptWithFindInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_TRANSCRIPT_PNG_DIR");
    auto model = loadedPreview();
    model->setQuery("search");
    ASSERT_EQ(model->matchCount(), 3u);
    model->nextMatch();
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        Async::ManualClock clock;
        UI::HostingWidget widget(page(*model, *theme), nullptr, &clock);
        widget.resize(640, 480);
        widget.render(1);
        // The view types declare no meta-object: find them by their C++ type.
        SelectableMarkRingView* ring = nullptr;
        for (QWidget* child : widget.findChildren<QWidget*>()) {
            if (auto* found = dynamic_cast<SelectableMarkRingView*>(child)) {
                ring = found;
            }
        }
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->rects().size(), 1u);
        const QImage image = widget.render(1);
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        const auto path =
            keep != nullptr ? std::filesystem::path(keep) / ("transcript-find-" + name + ".png")
                            : std::filesystem::temp_directory_path() /
                                  ("tembra-transcript-find-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 10000u);
        if (keep == nullptr) {
            std::filesystem::remove(path);
        }
    }
}

}  // namespace transcript_pictures_test
