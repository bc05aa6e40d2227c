// The selectable text's two writes on a summary of 1,000 blocks laid out at 600 points: replacing
// the text with its attributes, and applying new marks over an unchanged text.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/Testing/OffscreenApplication.h"
#include "TembraDesignSystem/SelectableText/SearchHighlighter.h"
#include "TembraDesignSystem/SelectableText/SelectableTextCoordinator.h"

namespace selectable_text_bench {

using namespace TembraDesignSystem;

constexpr int blockCount = 1000;
constexpr int textWidth = 600;  // points

SelectableDocument summary(const std::string& variant) {
    static const char* const sentences[] = {
        "The team agreed to ship the reader before the editor, and to keep search in scope.",
        "Café owners asked for a weekly digest of the launch, with the open questions first.",
        "Nobody objected to moving the review to Thursday afternoon.",
        "Follow up with design on the empty states and the dark appearance of the marks."};
    std::vector<SelectableDocument::Input> inputs;
    inputs.reserve(blockCount);
    for (int i = 0; i < blockCount; ++i) {
        const std::string id = "block" + std::to_string(i);
        const std::string sentence = sentences[i % 4];
        if (i % 25 == 0) {
            inputs.push_back({{id},
                              "Section " + std::to_string(i / 25) + variant,
                              SelectableBlockStyle::heading});
        } else if (i % 5 == 1) {
            inputs.push_back({{id}, sentence + " " + sentence, SelectableBlockStyle::body});
        } else if (i % 5 == 4) {
            inputs.push_back(
                {{id}, "\xE2\x97\xA6\t" + sentence, SelectableBlockStyle::nestedListItem});
        } else {
            inputs.push_back({{id}, "\xE2\x80\xA2\t" + sentence, SelectableBlockStyle::listItem});
        }
    }
    return SelectableDocument(inputs);
}

struct Text {
    std::shared_ptr<SelectableTextCoordinator> coordinator =
        std::make_shared<SelectableTextCoordinator>();

    Text() {
        UI::Testing::ensureOffscreenApplication();
        coordinator->install(makeSelectableTextStack(SelectableTextSizing::contentSized));
        coordinator->stack()->root->resize(textWidth, 800);
        coordinator->stack()->root->show();
    }
};

SelectableTextInputs inputsFor(const SelectableDocument& document, const std::string& query) {
    SelectableTextInputs inputs;
    inputs.document = document;
    inputs.style = SelectableTextStyle{Theme::light(), 0};
    inputs.marks = SearchHighlighter::wordRanges(query, document.text);
    return inputs;
}

void replaceTextAndAttributes(benchmark::State& state) {
    Text text;
    const SelectableTextInputs versions[] = {inputsFor(summary(""), "launch"),
                                             inputsFor(summary(" (revised)"), "launch")};
    int next = 0;
    for (auto _ : state) {
        text.coordinator->apply(versions[next], nullptr);
        next = 1 - next;
    }
    state.counters["marks"] = static_cast<double>(versions[0].marks.size());
}
BENCHMARK(replaceTextAndAttributes)->Unit(benchmark::kMillisecond);

void applyNewMarksOnly(benchmark::State& state) {
    Text text;
    const auto document = summary("");
    const SelectableTextInputs versions[] = {inputsFor(document, "launch"),
                                             inputsFor(document, "review editor")};
    text.coordinator->apply(versions[0], nullptr);
    int next = 1;
    for (auto _ : state) {
        text.coordinator->apply(versions[next], nullptr);
        next = 1 - next;
    }
}
BENCHMARK(applyNewMarksOnly)->Unit(benchmark::kMillisecond);

}  // namespace selectable_text_bench
