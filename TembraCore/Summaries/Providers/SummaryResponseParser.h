#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "TembraCore/Summaries/SummaryBodyCodec.h"

namespace TembraCore {

// Turns a model's reply into a summary body, or says in one sentence what was wrong with it so
// the corrective re-ask can tell the model.
namespace SummaryResponseParser {

// One short sentence addressed to the model.
class ParseComplaint : public std::runtime_error {
  public:
    explicit ParseComplaint(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
    bool operator==(const ParseComplaint& other) const { return message() == other.message(); }
};

// Throws ParseComplaint and nothing else.
SummaryBody parse(std::string_view reply);

// The reply trimmed and without a Markdown code fence around it. The opening fence goes only up
// to a line feed that is not part of a CR LF pair.
std::string stripCodeFences(std::string_view reply);

}  // namespace SummaryResponseParser

}  // namespace TembraCore
