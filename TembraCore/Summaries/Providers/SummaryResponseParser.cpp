#include "TembraCore/Summaries/Providers/SummaryResponseParser.h"

#include <unicode/utf8.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "TembraCore/ActionItems/DescriptionKey.h"

namespace TembraCore {

namespace summary_response_parser_detail {

using nlohmann::json;

// Why a decode failed and where: the path holds the object keys from the top down to the failing
// place (array positions are left out, so an element's failure names the list it is in).
struct DecodeFailure {
    enum class Kind { typeMismatch, keyNotFound, valueNotFound, invalidValue, notJSON };
    Kind kind;
    std::vector<std::string> path;
};

// A strict decoder for the summary body: its rules are the stored body's, with each failure typed.
class BodyDecoder {
  public:
    SummaryBody body(const json& value) {
        requireObject(value);
        SummaryBody result;
        result.summary = text(required(value, "summary"));
        leave();
        if (const json* sections = optional(value, "sections")) {
            for (const auto& element : array(*sections))
                result.sections.push_back(section(element));
            leave();
        }
        result.keyTopics = texts(required(value, "key_topics"));
        leave();
        for (const auto& element : array(required(value, "action_items")))
            result.actionItems.push_back(actionItem(element));
        leave();
        return result;
    }

  private:
    std::vector<std::string> path_;

    [[noreturn]] void fail(DecodeFailure::Kind kind) { throw DecodeFailure{kind, path_}; }

    void leave() { path_.pop_back(); }

    void requireObject(const json& value) {
        if (value.is_null())
            fail(DecodeFailure::Kind::valueNotFound);
        if (!value.is_object())
            fail(DecodeFailure::Kind::typeMismatch);
    }

    // Enters the key; the caller leaves it.
    const json& required(const json& object, const char* key) {
        const auto found = object.find(key);
        if (found == object.end()) {
            path_.emplace_back(key);
            fail(DecodeFailure::Kind::keyNotFound);
        }
        path_.emplace_back(key);
        if (found->is_null())
            fail(DecodeFailure::Kind::valueNotFound);
        return *found;
    }

    // Missing and null both read as absent; enters the key only when present.
    const json* optional(const json& object, const char* key) {
        const auto found = object.find(key);
        if (found == object.end() || found->is_null())
            return nullptr;
        path_.emplace_back(key);
        return &*found;
    }

    std::string text(const json& value) {
        if (value.is_null())
            fail(DecodeFailure::Kind::valueNotFound);
        if (!value.is_string())
            fail(DecodeFailure::Kind::typeMismatch);
        return value.get<std::string>();
    }

    const json& array(const json& value) {
        if (!value.is_array())
            fail(DecodeFailure::Kind::typeMismatch);
        return value;
    }

    std::vector<std::string> texts(const json& value) {
        std::vector<std::string> result;
        for (const auto& element : array(value))
            result.push_back(text(element));
        return result;
    }

    SummaryBullet bullet(const json& value) {
        requireObject(value);
        SummaryBullet result;
        result.text = text(required(value, "text"));
        leave();
        if (const json* children = optional(value, "children")) {
            result.children = texts(*children);
            leave();
        }
        return result;
    }

    SummarySection section(const json& value) {
        requireObject(value);
        SummarySection result;
        result.heading = text(required(value, "heading"));
        leave();
        for (const auto& element : array(required(value, "bullets")))
            result.bullets.push_back(bullet(element));
        leave();
        return result;
    }

    std::optional<std::string> optionalText(const json& object, const char* key) {
        const json* value = optional(object, key);
        if (value == nullptr)
            return std::nullopt;
        std::string result = text(*value);
        leave();
        return result;
    }

    SummaryActionItem actionItem(const json& value) {
        requireObject(value);
        SummaryActionItem result;
        result.description = text(required(value, "description"));
        leave();
        const auto type = assigneeTypeFromRawValue(text(required(value, "assignee_type")));
        if (!type)
            fail(DecodeFailure::Kind::invalidValue);
        leave();
        result.assigneeType = *type;
        result.assigneeName = optionalText(value, "assignee_name");
        result.dueDate = optionalText(value, "due_date");
        return result;
    }
};

std::string complaintText(const DecodeFailure& failure) {
    using Kind = DecodeFailure::Kind;
    switch (failure.kind) {
        case Kind::typeMismatch: {
            const std::string key = failure.path.empty() ? "a field" : failure.path.back();
            return "field \"" + key + "\" had the wrong type; match the schema exactly";
        }
        case Kind::keyNotFound:
            return "missing required field \"" + failure.path.back() +
                   "\"; reply with only the JSON for the schema";
        case Kind::invalidValue:
            if (!failure.path.empty())
                return "field \"" + failure.path.back() +
                       "\" had an invalid value; use only the allowed values";
            break;
        case Kind::notJSON:
            return "the reply was not valid JSON; reply with only the JSON object";
        case Kind::valueNotFound:
            break;
    }
    return "the reply did not match the schema; reply with only the JSON object";
}

bool isUTF8(std::string_view text) {
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    while (offset < length) {
        UChar32 character = 0;
        U8_NEXT(bytes, offset, length, character);
        if (character < 0)
            return false;
    }
    return true;
}

bool hasContent(const SummaryBody& body) {
    for (const auto& section : body.sections)
        if (!section.bullets.empty())
            return true;
    return !trimmingWhitespaceAndNewlines(body.summary).empty();
}

// The first line feed that stands alone: a CR LF pair is one line break of its own kind.
std::size_t firstBareLineFeed(std::string_view text) {
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;
         at = text.find('\n', at + 1))
        if (at == 0 || text[at - 1] != '\r')
            return at;
    return std::string_view::npos;
}

}  // namespace summary_response_parser_detail

namespace SummaryResponseParser {

std::string stripCodeFences(std::string_view reply) {
    using namespace summary_response_parser_detail;
    std::string text = trimmingWhitespaceAndNewlines(reply);
    if (text.rfind("```", 0) != 0)
        return text;
    const std::size_t lineFeed = firstBareLineFeed(text);
    if (lineFeed != std::string::npos)
        text.erase(0, lineFeed + 1);
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, "```") == 0)
        text.erase(text.size() - 3);
    return text;
}

SummaryBody parse(std::string_view reply) {
    using namespace summary_response_parser_detail;
    // Checked first: trimming reads the text as UTF-8 and would quietly replace bad bytes.
    if (!isUTF8(reply))
        throw ParseComplaint("the reply was not valid UTF-8");
    const std::string text = trimmingWhitespaceAndNewlines(stripCodeFences(reply));
    if (text.empty())
        throw ParseComplaint("the reply was empty; reply with only the JSON object");
    SummaryBody body;
    try {
        const json document = json::parse(text);
        body = BodyDecoder().body(document);
    } catch (const DecodeFailure& failure) {
        throw ParseComplaint(complaintText(failure));
    } catch (const json::parse_error&) {
        throw ParseComplaint(complaintText(DecodeFailure{DecodeFailure::Kind::notJSON, {}}));
    } catch (const std::exception&) {
        throw ParseComplaint(complaintText(DecodeFailure{DecodeFailure::Kind::valueNotFound, {}}));
    }
    if (!hasContent(body))
        throw ParseComplaint(
            "the summary had no content; provide a \"summary\" abstract and a \"sections\" "
            "outline");
    return body;
}

}  // namespace SummaryResponseParser

}  // namespace TembraCore
