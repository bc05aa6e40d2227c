#include "TembraCore/Summaries/SummaryBodyCodec.h"

#include <nlohmann/json.hpp>

namespace TembraCore {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& what) {
    throw SummaryBodyDecodingError("summary body: " + what);
}

const json& required(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        fail(std::string("missing \"") + key + "\"");
    return *found;
}

// Missing and null both read as absent.
const json* optional(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

std::string text(const json& value, const char* key) {
    if (!value.is_string())
        fail(std::string("\"") + key + "\" is not text");
    return value.get<std::string>();
}

const json& object(const json& value, const char* what) {
    if (!value.is_object())
        fail(std::string(what) + " is not an object");
    return value;
}

const json& array(const json& value, const char* key) {
    if (!value.is_array())
        fail(std::string("\"") + key + "\" is not a list");
    return value;
}

std::vector<std::string> texts(const json& value, const char* key) {
    std::vector<std::string> result;
    for (const auto& element : array(value, key))
        result.push_back(text(element, key));
    return result;
}

SummaryBullet bullet(const json& value) {
    const auto& bullet = object(value, "bullet");
    SummaryBullet result{text(required(bullet, "text"), "text"), {}};
    if (const auto* children = optional(bullet, "children"))
        result.children = texts(*children, "children");
    return result;
}

SummarySection section(const json& value) {
    const auto& section = object(value, "section");
    SummarySection result{text(required(section, "heading"), "heading"), {}};
    for (const auto& element : array(required(section, "bullets"), "bullets"))
        result.bullets.push_back(bullet(element));
    return result;
}

SummaryActionItem actionItem(const json& value) {
    const auto& item = object(value, "action item");
    SummaryActionItem result;
    result.description = text(required(item, "description"), "description");
    const auto type =
        assigneeTypeFromRawValue(text(required(item, "assignee_type"), "assignee_type"));
    if (!type)
        fail("unknown \"assignee_type\"");
    result.assigneeType = *type;
    if (const auto* name = optional(item, "assignee_name"))
        result.assigneeName = text(*name, "assignee_name");
    if (const auto* due = optional(item, "due_date"))
        result.dueDate = text(*due, "due_date");
    return result;
}

// The encoder escapes "/" as "\/". Outside strings JSON has no "/", so every one is a string's.
std::string escapeSolidus(const std::string& compact) {
    std::string escaped;
    escaped.reserve(compact.size());
    for (const char character : compact) {
        if (character == '/')
            escaped += '\\';
        escaped += character;
    }
    return escaped;
}

}  // namespace

std::string_view rawValue(AssigneeType type) {
    switch (type) {
        case AssigneeType::speaker:
            return "speaker";
        case AssigneeType::team:
            return "team";
        case AssigneeType::unassigned:
            return "unassigned";
    }
    return "unassigned";
}

std::optional<AssigneeType> assigneeTypeFromRawValue(std::string_view text) {
    for (const auto type : allAssigneeTypes)
        if (rawValue(type) == text)
            return type;
    return std::nullopt;
}

namespace SummaryBodyCodec {

std::string encode(const SummaryBody& body) {
    // nlohmann's default object is a std::map, so the keys come out in ascending byte order.
    json sections = json::array();
    for (const auto& section : body.sections) {
        json bullets = json::array();
        for (const auto& bullet : section.bullets)
            bullets.push_back({{"text", bullet.text}, {"children", bullet.children}});
        sections.push_back({{"heading", section.heading}, {"bullets", std::move(bullets)}});
    }
    json items = json::array();
    for (const auto& item : body.actionItems) {
        json encoded = {{"description", item.description},
                        {"assignee_type", std::string(rawValue(item.assigneeType))}};
        if (item.assigneeName)
            encoded["assignee_name"] = *item.assigneeName;
        if (item.dueDate)
            encoded["due_date"] = *item.dueDate;
        items.push_back(std::move(encoded));
    }
    const json encoded = {{"summary", body.summary},
                          {"sections", std::move(sections)},
                          {"key_topics", body.keyTopics},
                          {"action_items", std::move(items)}};
    return escapeSolidus(encoded.dump(-1, ' ', false, json::error_handler_t::replace));
}

SummaryBody decode(std::string_view stored) {
    json document;
    try {
        document = json::parse(stored);
    } catch (const json::exception& error) {
        fail(error.what());
    }
    const auto& body = object(document, "body");
    SummaryBody result;
    result.summary = text(required(body, "summary"), "summary");
    if (const auto* sections = optional(body, "sections"))
        for (const auto& element : array(*sections, "sections"))
            result.sections.push_back(section(element));
    result.keyTopics = texts(required(body, "key_topics"), "key_topics");
    for (const auto& element : array(required(body, "action_items"), "action_items"))
        result.actionItems.push_back(actionItem(element));
    return result;
}

}  // namespace SummaryBodyCodec

}  // namespace TembraCore
