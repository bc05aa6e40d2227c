#include "TembraDesignSystem/Theme/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <optional>

namespace TembraDesignSystem {

namespace {

std::optional<QVariant> readPortalSetting(const QString& group, const QString& key) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                       "/org/freedesktop/portal/desktop",
                                                       "org.freedesktop.portal.Settings", "Read");
    call << group << key;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    // The value arrives wrapped in one or two variants depending on the portal version.
    QVariant value = reply.arguments().first();
    while (value.canConvert<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

SystemAppearance SystemAppearance::read() {
    SystemAppearance appearance;
    if (const auto scheme = readPortalSetting("org.freedesktop.appearance", "color-scheme")) {
        // 1: prefers dark; 0 (no preference) and 2 (prefers light) draw light.
        appearance.colorScheme =
            scheme->toUInt() == 1 ? UI::ColorScheme::dark : UI::ColorScheme::light;
    }
    if (const auto animations =
            readPortalSetting("org.gnome.desktop.interface", "enable-animations")) {
        appearance.reduceMotion = !animations->toBool();
    }
    return appearance;
}

void applyAppearance(UI::ViewHost& host, const SystemAppearance& system,
                     ThemePreference preference) {
    const UI::ColorScheme scheme = resolved(preference, system.colorScheme);
    const bool reduceMotion = system.reduceMotion;
    host.setRootEnvironment([scheme, reduceMotion](UI::EnvironmentValues& env) {
        env.set<UI::ColorSchemeKey>(scheme);
        env.set<UI::ReduceMotionKey>(reduceMotion);
    });
}

}  // namespace TembraDesignSystem
