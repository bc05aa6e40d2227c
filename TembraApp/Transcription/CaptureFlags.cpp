#include "TembraApp/Transcription/CaptureFlags.h"

#include <string>

#include "TembraCore/Audio/RMSLevelMeter.h"
#include "TembraCore/Preferences/DevicePreferences.h"
#include "TembraCore/Transcription/BleedReconciler.h"

namespace TembraApp {

namespace AECFlag {
const char* key() {
    static const std::string stored(TembraCore::AECDefault::key);
    return stored.c_str();
}
bool isEnabled(const TembraCore::DevicePreferences& preferences) {
    return TembraCore::AECDefault::resolve(preferences.boolValue(key()), true);
}
}  // namespace AECFlag

namespace BleedReconciliationFlag {
const char* key() {
    static const std::string stored(TembraCore::BleedReconciliationDefault::key);
    return stored.c_str();
}
bool isEnabled(const TembraCore::DevicePreferences& preferences) {
    return TembraCore::BleedReconciliationDefault::isEnabled(preferences.boolValue(key()));
}
}  // namespace BleedReconciliationFlag

}  // namespace TembraApp
