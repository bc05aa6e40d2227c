#include "TembraCore/Install/InstallLocationPolicy.h"

#include <gtest/gtest.h>

namespace TembraCore {
namespace {

TEST(InstallLocationPolicy, VerdictTakesTheFirstMatchingRow) {
    const std::filesystem::path translocated =
        "/private/var/folders/x/AppTranslocation/1234-ABCD/d/Tembra.app";
    const std::filesystem::path plain = "/Volumes/Tembra/Tembra.app";
    const auto relocateImage = InstallLocationVerdict::relocate(RelocationReason::diskImage);
    const auto relocateTranslocated =
        InstallLocationVerdict::relocate(RelocationReason::translocated);
    const auto installed = InstallLocationVerdict::installed();

    struct Case {
        BundleLocationFacts facts;
        InstallLocationVerdict expected;
    };
    const Case cases[] = {
        {{translocated, true, true, BuildChannel::appStore}, installed},
        {{translocated, true, true, BuildChannel::directDownload}, relocateTranslocated},
        {{translocated, false, false, BuildChannel::directDownload}, relocateTranslocated},
        {{plain, true, false, BuildChannel::directDownload}, relocateImage},
        {{plain, false, true, BuildChannel::directDownload}, relocateImage},
        {{plain, false, false, BuildChannel::directDownload}, installed},
        {{"/tmp/anywhere/Tembra.app", false, false, BuildChannel::directDownload}, installed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.facts.bundleURL.string() +
                     " ejectable=" + std::to_string(c.facts.volumeIsEjectable) +
                     " readOnly=" + std::to_string(c.facts.volumeIsReadOnly) +
                     " channel=" + std::string(rawValue(c.facts.channel)));
        EXPECT_EQ(InstallLocationPolicy::verdict(c.facts), c.expected);
    }
}

TEST(InstallLocationPolicy, TranslocationNeedsAWholeComponentAfterDotsAreResolved) {
    struct Case {
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        {"/private/var/AppTranslocation/X/d/Tembra.app", true},
        {"/AppTranslocation", true},
        {"/a/./AppTranslocation/b/../Tembra.app", true},
        {"/a/apptranslocation/Tembra.app", false},
        {"/a/AppTranslocationX/Tembra.app", false},
        {"/a/XAppTranslocation/Tembra.app", false},
        {"/a/AppTranslocation/../Tembra.app", false},
        {"/Applications/Tembra.app", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(InstallLocationPolicy::isTranslocated(c.path), c.expected);
    }
}

TEST(InstallLocationPolicy, DestinationIsTheBundleFolderInTheWritableApplicationsFolder) {
    const std::filesystem::path home = "/home/ada/Applications";
    EXPECT_EQ(
        InstallLocationPolicy::destination("/Volumes/Some/Some.app", "/Applications", true, home),
        std::filesystem::path("/Applications/Some.app"));
    EXPECT_EQ(
        InstallLocationPolicy::destination("/Volumes/Some/Some.app", "/Applications", false, home),
        std::filesystem::path("/home/ada/Applications/Some.app"));
    EXPECT_EQ(
        InstallLocationPolicy::destination("/Volumes/Some/Some.app/", "/Applications", true, home),
        std::filesystem::path("/Applications/Some.app"));
}

TEST(InstallLocationPolicy, ReconcileKeepsAnExistingCopyThatIsAtLeastAsNew) {
    struct Case {
        std::optional<std::int64_t> existing;
        std::int64_t current;
        DestinationReconciliation expected;
    };
    const Case cases[] = {
        {120, 120, DestinationReconciliation::useExisting},
        {120, 119, DestinationReconciliation::useExisting},
        {119, 120, DestinationReconciliation::replace},
        {std::nullopt, 120, DestinationReconciliation::replace},
        {std::nullopt, 0, DestinationReconciliation::replace},
        {0, 0, DestinationReconciliation::useExisting},
        {-1, 0, DestinationReconciliation::replace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.existing ? std::to_string(*c.existing) : "absent");
        SCOPED_TRACE(c.current);
        EXPECT_EQ(InstallLocationPolicy::reconcile(c.existing, c.current), c.expected);
    }
}

TEST(RelocationReason, RawValuesRoundTripAndNothingElseParses) {
    for (auto reason : {RelocationReason::diskImage, RelocationReason::translocated}) {
        EXPECT_EQ(relocationReasonFromRawValue(rawValue(reason)), reason);
    }
    EXPECT_EQ(rawValue(RelocationReason::diskImage), "diskImage");
    EXPECT_EQ(rawValue(RelocationReason::translocated), "translocated");
    for (const char* raw : {"", "diskimage", "Translocated", "diskImage "}) {
        EXPECT_EQ(relocationReasonFromRawValue(raw), std::nullopt) << raw;
    }
}

}  // namespace
}  // namespace TembraCore
