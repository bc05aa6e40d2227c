// Laying out and drawing a lazy divided list of 10,000 rows scrolled to the middle, per frame.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "Platform/UI/Testing/OffscreenApplication.h"
#include "TembraDesignSystem/Components/Chips.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Rows/Row.h"
#include "TembraDesignSystem/Rows/RowsDivided.h"

namespace {

using namespace TembraDesignSystem;

constexpr std::size_t rowCount = 10000;

struct ScrolledList final : UI::CompositeView {
    UI::View body(UI::Context& context) const override {
        auto offset = context.state<double>("offset", 36.0 * rowCount / 2);
        auto list = LazyRowsDivided(
            rowCount, [](std::size_t i) { return static_cast<std::uint64_t>(i) + 1; }, 12, false,
            [](std::size_t i) {
                return UI::View(Row(i % 17 == 0, false, RowDensity::compact, RowCorner::rounded,
                                    [] {},
                                    {UI::View(TembraIcon(IconName::note, 16, 1.5)),
                                     UI::Text("Meeting notes " + std::to_string(i)), UI::Spacer(),
                                     Chip(DisplayText::verbatim("42 min"))}));
            });
        return UI::ScrollView(list, offset);
    }
};

void layOutAndDrawFrame(benchmark::State& state) {
    UI::Testing::ensureOffscreenApplication();
    UI::ViewHost host(ScrolledList(), {800, 600});
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        host.invalidate();
        host.update();
        QPainter painter(&image);
        host.paint(painter);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(layOutAndDrawFrame)->Unit(benchmark::kMillisecond);

void hoverMoveFrame(benchmark::State& state) {
    UI::Testing::ensureOffscreenApplication();
    UI::ViewHost host(ScrolledList(), {800, 600});
    host.update();
    double y = 10;
    for (auto _ : state) {
        host.pointerMoved({400, y});
        y = y > 580 ? 10 : y + 37;
    }
}
BENCHMARK(hoverMoveFrame)->Unit(benchmark::kMillisecond);

}  // namespace
