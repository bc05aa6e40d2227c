#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace TembraCore {

// Who an extracted action item is for.
enum class AssigneeType { speaker, team, unassigned };

inline constexpr std::array<AssigneeType, 3> allAssigneeTypes = {
    AssigneeType::speaker, AssigneeType::team, AssigneeType::unassigned};

// "speaker", "team", "unassigned".
std::string_view rawValue(AssigneeType type);
std::optional<AssigneeType> assigneeTypeFromRawValue(std::string_view text);

struct SummaryBullet {
    std::string text;
    // One level of sub-bullets.
    std::vector<std::string> children;

    bool operator==(const SummaryBullet&) const = default;
};

struct SummarySection {
    std::string heading;
    std::vector<SummaryBullet> bullets;

    bool operator==(const SummarySection&) const = default;
};

struct SummaryActionItem {
    std::string description;
    AssigneeType assigneeType = AssigneeType::unassigned;
    // The name and due date as the model wrote them.
    std::optional<std::string> assigneeName;
    std::optional<std::string> dueDate;

    bool operator==(const SummaryActionItem&) const = default;
};

// The structured content of one summary, stored as JSON in `summaries.body_json`.
struct SummaryBody {
    std::string summary;
    std::vector<SummarySection> sections;
    std::vector<std::string> keyTopics;
    std::vector<SummaryActionItem> actionItems;

    bool operator==(const SummaryBody&) const = default;
};

// A stored body that is not a valid summary body.
class SummaryBodyDecodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The stored JSON form of a summary body: compact, keys sorted, "/" written as "\/", so the same
// value always gives the same text and stored bodies compare as text.
namespace SummaryBodyCodec {

// Bytes that are not UTF-8 are written as U+FFFD, so encoding never fails.
std::string encode(const SummaryBody& body);
// Throws SummaryBodyDecodingError for anything but a whole valid body; there is no partial result.
SummaryBody decode(std::string_view stored);

}  // namespace SummaryBodyCodec

}  // namespace TembraCore
