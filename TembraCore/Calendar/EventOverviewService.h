#pragma once

// The overview the event detail shows above a description: two or three short bullets a language
// model wrote from it, kept per event and description so an unchanged description costs no second
// model call.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Calendar/SanitizedText.h"

namespace TembraCore {

// What the event detail shows: the overview, or the description itself when there is none.
struct EventOverviewRendering {
    struct Bullets {
        std::vector<std::string> bullets;

        bool operator==(const Bullets&) const = default;
    };
    struct DescriptionOnly {
        SanitizedText description;

        bool operator==(const DescriptionOnly&) const = default;
    };

    std::variant<Bullets, DescriptionOnly> value;

    static EventOverviewRendering bullets(std::vector<std::string> bullets) {
        return {Bullets{std::move(bullets)}};
    }
    static EventOverviewRendering descriptionOnly(SanitizedText description) {
        return {DescriptionOnly{std::move(description)}};
    }

    bool operator==(const EventOverviewRendering&) const = default;
};

// Writes an overview of a description. Never fails: any failure is no overview.
class EventOverviewService {
  public:
    virtual ~EventOverviewService() = default;
    // `description` is the sanitised text; a made overview is stored under `descriptionHash`, the
    // key the caller looked it up by (hashing the sanitised text again would not give that key
    // back, since sanitising twice is not stable: decoded "&lt;…&gt;" reads as a tag).
    virtual Async::Task<std::optional<std::vector<std::string>>> generate(
        std::string eventId, std::string description, std::string descriptionHash) = 0;
};

// The generator of a build or an account without overviews: never one.
class DeferredOverviewService final : public EventOverviewService {
  public:
    Async::Task<std::optional<std::vector<std::string>>> generate(
        std::string eventId, std::string description, std::string descriptionHash) override;
};

}  // namespace TembraCore
