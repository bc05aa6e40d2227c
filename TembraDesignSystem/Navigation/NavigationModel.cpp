#include "TembraDesignSystem/Navigation/NavigationModel.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "TembraCore/Presentation/DeterministicTint.h"

namespace TembraDesignSystem {

namespace navigation_model_detail {

// The first `count` code points of a UTF-8 text.
std::string leadingCodePoints(const std::string& text, int count) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    const int32_t end = unicode.moveIndex32(0, count);
    std::string result;
    unicode.tempSubString(0, end).toUTF8String(result);
    return result;
}

std::string upperFirstCodePoint(const std::string& text) {
    icu::UnicodeString first = icu::UnicodeString::fromUTF8(leadingCodePoints(text, 1));
    std::string result;
    first.toUpper().toUTF8String(result);
    return result;
}

}  // namespace navigation_model_detail

const NavigationModel::Identity& NavigationModel::Identity::placeholder() {
    static const Identity identity{"TB", "Tembra", "you@example.com", 0};
    return identity;
}

NavigationModel::NavigationModel() : NavigationModel(Initial{}) {}

NavigationModel::NavigationModel(Initial initial)
    : calendars(std::move(initial.calendars)),
      loginMethods(std::move(initial.loginMethods)),
      canConnectGoogleLogin(initial.canConnectGoogleLogin),
      loginConnectNotice(std::move(initial.loginConnectNotice)),
      identity(std::move(initial.identity)),
      badges(std::move(initial.badges)),
      presentedPerson(std::move(initial.presentedPerson)),
      routedTranscriptId(std::move(initial.routedTranscriptId)),
      pendingMeetingId(std::move(initial.pendingMeetingId)),
      pendingTarget(std::move(initial.pendingTarget)),
      presentedAccount(initial.presentedAccount),
      presentedSettings(initial.presentedSettings),
      settingsTarget(std::move(initial.settingsTarget)),
      presentedAccountMenu(initial.presentedAccountMenu),
      presentedCalendarProviderChoice(initial.presentedCalendarProviderChoice),
      presentedModeMenu(initial.presentedModeMenu),
      selection_(initial.selection) {}

std::unique_ptr<NavigationModel> NavigationModel::preview() {
    using TembraCore::CalendarSourceProvider;
    Initial initial;
    initial.calendars = {
        {"ada.lovelace@example.com", monogram("Ada Lovelace"), "Ada Lovelace",
         Palette::EventHue::teal, true, CalendarSourceProvider::google, false},
        {"local-home", monogram("Home"), "Home", Palette::EventHue::amber, true,
         CalendarSourceProvider::apple, false},
        {"team@example.com", monogram("team@example.com"), "team@example.com",
         Palette::EventHue::plum, false, CalendarSourceProvider::google, true},
    };
    initial.loginMethods = {
        {"google|104", IconName::google, "Google", "a***@example.com", true, true, false}};
    initial.identity = Identity{"AL", "Ada Lovelace", "ada.lovelace@example.com", 0};
    initial.badges = {{Destination::actionItems, 4}};
    return std::make_unique<NavigationModel>(std::move(initial));
}

std::string NavigationModel::monogram(const std::string& text) {
    std::string base = text;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t at = text.find('@', start);
        const std::size_t end = at == std::string::npos ? text.size() : at;
        if (end > start) {
            base = text.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    std::string spaced = base;
    std::replace(spaced.begin(), spaced.end(), '.', ' ');
    const std::string initials = TembraCore::DeterministicTint::initials(spaced);
    if (!initials.empty())
        return navigation_model_detail::leadingCodePoints(initials, 2);
    if (!base.empty())
        return navigation_model_detail::upperFirstCodePoint(base);
    return "?";
}

void NavigationModel::setSelection(Destination destination) {
    const Destination previous = selection_.peek();
    selection_.set(destination);
    if (destination != Destination::calendar && highlightedCalendarSourceSub.peek())
        highlightedCalendarSourceSub.set(std::nullopt);
    if (destination != previous && presentedCalendarEvent.peek())
        presentedCalendarEvent.set(std::nullopt);
    if (destination != Destination::courses && pendingCourseId.peek())
        pendingCourseId.set(std::nullopt);
}

const std::vector<NavigationModel::DeviceAccount>& NavigationModel::deviceAccounts() const {
    return accountDirectory->deviceAccounts.get();
}
void NavigationModel::setDeviceAccounts(std::vector<DeviceAccount> accounts) {
    accountDirectory->deviceAccounts.set(std::move(accounts));
}
const std::optional<std::string>& NavigationModel::googleSwitchTargetAccountId() const {
    return accountDirectory->googleSwitchTargetAccountId.get();
}
void NavigationModel::setGoogleSwitchTargetAccountId(std::optional<std::string> accountId) {
    accountDirectory->googleSwitchTargetAccountId.set(std::move(accountId));
}
bool NavigationModel::googleSwitchIsAmbiguous() const {
    return accountDirectory->googleSwitchIsAmbiguous.get();
}
void NavigationModel::setGoogleSwitchIsAmbiguous(bool ambiguous) {
    accountDirectory->googleSwitchIsAmbiguous.set(ambiguous);
}

void NavigationModel::applyLoginMethodsState(const LoginMethodsState& state) {
    loginMethods.set(state.methods);
    canConnectGoogleLogin.set(state.canConnectGoogle);
    setGoogleSwitchTargetAccountId(state.googleSwitchTarget);
    setGoogleSwitchIsAmbiguous(state.googleSwitchAmbiguous);
}

void NavigationModel::switchMode(AppMode mode) {
    if (activeMode.peek() == mode)
        return;
    const auto& enabled = enabledModes.peek();
    if (std::find(enabled.begin(), enabled.end(), mode) == enabled.end())
        return;
    activeMode.set(mode);
    if (selection_.peek() != Destination::settings)
        setSelection(landing(mode));
    onModeChanged(mode);
}

bool NavigationModel::isPresentingOverlay() const {
    return presentedSettings.get() || presentedAccount.get() || presentedAccountMenu.get() ||
           presentedModeMenu.get() || presentedCalendarProviderChoice.get() ||
           presentedAccountSwitcher.get() || presentedAddAccount.get() ||
           presentedVerifyEmail.get() || presentedTimeZoneOffer.get().has_value() ||
           presentedActionReview.get() != nullptr || presentedStopConfirm.get().has_value() ||
           presentedTranscriptImport.get() != nullptr;
}

}  // namespace TembraDesignSystem
