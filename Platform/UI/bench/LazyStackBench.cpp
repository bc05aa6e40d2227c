// The view layer alone: a lazy stack of 10,000 text rows scrolled to the middle, laid out and
// drawn per frame.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "Platform/UI/Testing/OffscreenApplication.h"
#include "Platform/UI/View.h"

namespace {

void layOutAndDrawLazyStack(benchmark::State& state) {
    UI::Testing::ensureOffscreenApplication();
    double offset = 36.0 * 5000;
    UI::Binding<double> scroll{[&] { return offset; }, [&](double v) { offset = v; }};
    auto list = UI::LazyVStack(
        UI::HorizontalAlignment::leading, 0, 10000,
        [](std::size_t i) { return static_cast<std::uint64_t>(i); },
        [](std::size_t i) {
            return UI::HStack(UI::VerticalAlignment::center, 8,
                              {UI::Text("Row " + std::to_string(i)), UI::Spacer(),
                               UI::RoundedRectangle(6, {0.9, 0.9, 0.9, 1}).frame(40, 20)})
                .padding(8)
                .frame(UI::FlexFrame{.minHeight = 36});
        });
    UI::ViewHost host(UI::ScrollView(list, scroll), {800, 600});
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        host.invalidate();
        host.update();
        QPainter painter(&image);
        host.paint(painter);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(layOutAndDrawLazyStack)->Unit(benchmark::kMillisecond);

}  // namespace
