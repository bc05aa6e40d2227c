#pragma once

// The few ways the speech engine's download can fail, as the onboarding card shows them: one
// message, and a retry for all but a model the hub does not offer.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "TembraCore/Errors/TembraError.h"

namespace TembraCore {

class DownloadFailureClass {
  public:
    struct Disk {
        std::int64_t neededBytes = 0;
        bool operator==(const Disk&) const = default;
    };
    enum Plain { network, integrity, unsupported, stalled };

    DownloadFailureClass(Disk disk) : value_(disk) {}
    DownloadFailureClass(Plain plain) : value_(plain) {}
    explicit DownloadFailureClass(const TembraError::Transcription& failure);
    // A transcription error by its failure; any other error reads as a network failure.
    explicit DownloadFailureClass(const TembraError& error);

    std::string_view messageKey() const;
    // Nothing where retrying cannot help.
    std::optional<std::string_view> actionKey() const;

    const std::variant<Disk, Plain>& value() const { return value_; }
    bool operator==(const DownloadFailureClass&) const = default;

  private:
    std::variant<Disk, Plain> value_;
};

}  // namespace TembraCore
