#include <gtest/gtest.h>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Transcription/MockTranscriptionProvider.h"

namespace TembraCore {
namespace mock_transcription_provider_test {

using namespace std::chrono_literals;
using Scripted = MockTranscriptionProvider::ScriptedEvent;
using Duration = MockTranscriptionProvider::Duration;

TranscribedSegment said(std::string text) {
    TranscribedSegment segment;
    segment.text = std::move(text);
    return segment;
}

template <class T>
std::optional<T> next(const Async::Channel<T>& channel) {
    return Async::blockOn(
        [channel]() -> Async::Task<std::optional<T>> { co_return co_await channel.next(); });
}

template <class T>
std::vector<T> rest(const Async::Channel<T>& channel) {
    std::vector<T> values;
    while (auto value = next(channel))
        values.push_back(std::move(*value));
    return values;
}

std::shared_ptr<MockTranscriptionProvider> provider(
    std::vector<Scripted> script, Async::Clock& clock,
    std::optional<TranscriptionProviderError> error = std::nullopt, bool answersFlush = true) {
    return std::make_shared<MockTranscriptionProvider>(
        std::move(script), said("final words"), Duration{}, error,
        std::vector<TranscribedSegment>{said("flush a"), said("flush b")}, answersFlush, clock);
}

Async::Channel<ProviderEvent> start(MockTranscriptionProvider& mock) {
    return mock.start(Async::Channel<CapturedSamples>(), Speaker::mic, SyncAnchor{});
}

TEST(MockTranscriptionProvider, StopEmitsTheRestOfTheScriptAtOnceThenTheFinalSegment) {
    Async::ManualClock clock;
    auto mock = provider({{ProviderEvent::segment(said("one"))},
                          {ProviderEvent::segment(said("two")), 5s},
                          {ProviderEvent::segment(said("three")), 5s},
                          {ProviderEvent::progress(10)}},
                         clock);
    const auto events = start(*mock);
    EXPECT_EQ(next(events), ProviderEvent::segment(said("one")));
    clock.waitForPendingTimers(1);  // asleep before event two
    Async::blockOn([&] { return mock->stop(); });
    EXPECT_EQ(rest(events),
              (std::vector<ProviderEvent>{
                  ProviderEvent::segment(said("two")), ProviderEvent::segment(said("three")),
                  ProviderEvent::progress(10), ProviderEvent::segment(said("final words"))}));
    EXPECT_TRUE(rest(mock->errors()).empty());
}

TEST(MockTranscriptionProvider, TerminalErrorIsReportedOnceAndEndsBothStreams) {
    Async::ManualClock clock;
    auto mock = provider({{ProviderEvent::segment(said("only"))}}, clock,
                         TranscriptionProviderError::inferenceFailed);
    const auto events = start(*mock);
    EXPECT_EQ(rest(events), (std::vector<ProviderEvent>{ProviderEvent::segment(said("only"))}));
    Async::blockOn([&] { return mock->stop(); });
    EXPECT_EQ(
        rest(mock->errors()),
        (std::vector<TranscriptionProviderError>{TranscriptionProviderError::inferenceFailed}));
}

struct FlushCase {
    const char* name;
    bool answersFlush;
    bool stopFirst;
    std::vector<ProviderEvent> answer;
};

class MockTranscriptionProviderFlush : public ::testing::TestWithParam<FlushCase> {};

TEST_P(MockTranscriptionProviderFlush, AnswersAsToldAndAlwaysRecordsTheRequest) {
    Async::ManualClock clock;
    auto mock = provider({}, clock, std::nullopt, GetParam().answersFlush);
    const auto events = start(*mock);
    if (GetParam().stopFirst)
        Async::blockOn([&] { return mock->stop(); });
    Async::blockOn([&] { return mock->flush(); });
    EXPECT_TRUE(next(mock->flushRequests()).has_value());
    if (!GetParam().stopFirst)
        Async::blockOn([&] { return mock->stop(); });
    auto emitted = rest(events);
    if (!GetParam().stopFirst)
        emitted.pop_back();  // the final segment of stop()
    else
        emitted.erase(emitted.begin());
    EXPECT_EQ(emitted, GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Cases, MockTranscriptionProviderFlush,
                         ::testing::Values(FlushCase{"answers",
                                                     true,
                                                     false,
                                                     {ProviderEvent::segment(said("flush a")),
                                                      ProviderEvent::segment(said("flush b")),
                                                      ProviderEvent::flushed()}},
                                           FlushCase{"silent", false, false, {}},
                                           FlushCase{"afterStop", true, true, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace mock_transcription_provider_test
}  // namespace TembraCore
