#pragma once

// The two capture switches the live pipeline reads when a recording starts. Both are per-device
// preferences and on unless a Boolean false is stored.

namespace TembraCore {
class DevicePreferences;
}

namespace TembraApp {

namespace AECFlag {
const char* key();
bool isEnabled(const TembraCore::DevicePreferences& preferences);
}  // namespace AECFlag

namespace BleedReconciliationFlag {
const char* key();
bool isEnabled(const TembraCore::DevicePreferences& preferences);
}  // namespace BleedReconciliationFlag

}  // namespace TembraApp
