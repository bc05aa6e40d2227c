#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Onboarding/DownloadFailureClass.h"

namespace TembraCore {
namespace download_failure_class_test {

using Transcription = TembraError::Transcription;
using Failure = TembraError::ModelDownloadFailure;

TEST(DownloadFailureClassTest, ClassifiesEveryTranscriptionFailure) {
    const std::vector<std::pair<Transcription, DownloadFailureClass>> cases{
        {Transcription::DiskInsufficient{2'000'000'000}, DownloadFailureClass::Disk{2'000'000'000}},
        {Transcription::ModelDownloadFailed{Failure::unknownModel},
         DownloadFailureClass::unsupported},
        {Transcription::ModelDownloadFailed{Failure::transferError}, DownloadFailureClass::network},
        {Transcription::ModelDownloadFailed{Failure::unknown}, DownloadFailureClass::network},
        {Transcription::checksumMismatch, DownloadFailureClass::integrity},
        {Transcription::modelPurged, DownloadFailureClass::network},
        {Transcription::offlineDuringDownload, DownloadFailureClass::network},
        {Transcription::noVerifiedModel, DownloadFailureClass::network},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(DownloadFailureClass(cases[index].first), cases[index].second) << index;
        EXPECT_EQ(DownloadFailureClass(TembraError(cases[index].first)), cases[index].second)
            << index;
    }
    EXPECT_NE(DownloadFailureClass(DownloadFailureClass::Disk{1}),
              DownloadFailureClass(DownloadFailureClass::Disk{2}));
}

TEST(DownloadFailureClassTest, OtherErrorsReadAsNetworkFailures) {
    EXPECT_EQ(DownloadFailureClass(TembraError(TembraError::Permission::keychainAccessDenied)),
              DownloadFailureClass::network);
    EXPECT_EQ(DownloadFailureClass(TembraError(TembraError::Audio::captureEngineFailed)),
              DownloadFailureClass::network);
    EXPECT_EQ(DownloadFailureClass(TembraError(TembraError::DataProblem::dataRootUnavailable)),
              DownloadFailureClass::network);
}

TEST(DownloadFailureClassTest, KeysAndTheRetryAction) {
    const std::vector<std::pair<DownloadFailureClass, std::string_view>> cases{
        {DownloadFailureClass::Disk{5}, "onboarding.engine.error.disk"},
        {DownloadFailureClass::network, "onboarding.engine.error.network"},
        {DownloadFailureClass::integrity, "onboarding.engine.error.integrity"},
        {DownloadFailureClass::unsupported, "onboarding.engine.error.unsupported"},
        {DownloadFailureClass::stalled, "onboarding.engine.error.stalled"},
    };
    for (const auto& [failure, key] : cases) {
        EXPECT_EQ(failure.messageKey(), key);
        const auto expected =
            failure == DownloadFailureClass::unsupported
                ? std::nullopt
                : std::optional<std::string_view>("onboarding.engine.action.retry");
        EXPECT_EQ(failure.actionKey(), expected) << key;
    }
}

}  // namespace download_failure_class_test
}  // namespace TembraCore
