#pragma once

// The environment values the design system declares for its views.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

class RowHoverState;
class ListHoverState;
class EscapeDismissals;

struct TembraThemeKey {
    using Value = Theme;
    static Value defaultValue() { return Theme::light(); }
};
struct TembraPanelToggleRequestKey {
    using Value = long long;
    static Value defaultValue() { return 0; }
};
struct RowHoverKey {
    using Value = std::shared_ptr<RowHoverState>;
    static Value defaultValue() { return nullptr; }
};
struct ListHoverKey {
    using Value = std::shared_ptr<ListHoverState>;
    static Value defaultValue() { return nullptr; }
};
struct ListRowIndexKey {
    using Value = std::optional<int>;
    static Value defaultValue() { return std::nullopt; }
};
struct RowsDividedKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
struct RowSeparatorIndexKey {
    using Value = std::optional<int>;
    static Value defaultValue() { return std::nullopt; }
};

struct TembraDiagnosticsSink {
    // May be called from any thread.
    std::function<void(const std::string&)> sink;
};
struct TembraSurfaceDiagnosticsKey {
    using Value = TembraDiagnosticsSink;
    static Value defaultValue() { return {}; }
};
struct TembraDiagnosticsKey {
    using Value = TembraDiagnosticsSink;
    static Value defaultValue() { return {}; }
};

struct TranscriptionPreferenceDefaults {
    bool streamingOn = false;
    bool bleedReconciliationOn = false;
    bool aecOn = false;
    friend bool operator==(const TranscriptionPreferenceDefaults&,
                           const TranscriptionPreferenceDefaults&) = default;
};
struct TembraTranscriptionDefaultsKey {
    using Value = TranscriptionPreferenceDefaults;
    static Value defaultValue() { return {}; }
};

struct AnchoredPanelHostInstalledKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
struct AnchoredPanelHeightCapKey {
    using Value = std::optional<double>;
    static Value defaultValue() { return std::nullopt; }
};
// The Escape claim stack of the window, handed down by the modal and anchored-panel hosts; none
// without a host.
struct TembraEscapeDismissalsKey {
    using Value = std::shared_ptr<EscapeDismissals>;
    static Value defaultValue() { return nullptr; }
};
struct TembraModalIsLiveKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
struct TembraModalHostInstalledKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
struct TembraSheetHasNoDragKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
// Previews (the component gallery) show controls as if the pointer were over them, or as if their
// input had the focus, without a pointer or a focused window.
struct PreviewHoverKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
struct PreviewFocusKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};

struct SettingsArrivingRowKey {
    using Value = std::optional<std::string>;
    static Value defaultValue() { return std::nullopt; }
};

}  // namespace TembraDesignSystem
