#include "TembraDesignSystem/Meetings/SummaryRendering.h"

#include <string_view>
#include <utility>
#include <vector>

#include "TembraDesignSystem/Meetings/SummaryEmailDraft.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

namespace SummaryRenderingDetail {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0)
            out += separator;
        out += parts[index];
    }
    return out;
}

std::string checkbox(const MeetingActionItemRow& item) {
    return item.isCompleted ? "[x]" : "[ ]";
}

}  // namespace SummaryRenderingDetail

namespace SummaryRendering {

std::string escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string actionItemSuffix(const MeetingActionItemRow& item) {
    std::vector<std::string> kept;
    for (const auto& part : {item.assigneeName, item.dueText})
        if (part && !part->empty())
            kept.push_back(*part);
    if (kept.empty())
        return {};
    return " \u2014 " + SummaryRenderingDetail::joined(kept, ", ");
}

std::string plainText(const MeetingDetail& detail) {
    using namespace SummaryRenderingDetail;
    std::vector<std::string> lines{detail.title};
    if (detail.overview && !detail.overview->empty()) {
        lines.emplace_back();
        lines.push_back(*detail.overview);
    }
    for (const auto& section : detail.sections) {
        lines.emplace_back();
        if (!section.heading.empty())
            lines.push_back("# " + section.heading);
        for (const auto& bullet : section.bullets) {
            lines.push_back("\u2022 " + bullet.text);
            for (const auto& child : bullet.children)
                lines.push_back("    \u25e6 " + child);
        }
    }
    if (!detail.keyTopics.empty()) {
        lines.emplace_back();
        lines.push_back(Strings::localized(LocalizedKey{"meetings.export.keyTopics"}) +
                        joined(detail.keyTopics, ", "));
    }
    if (!detail.actionItems.empty()) {
        lines.emplace_back();
        lines.push_back(Strings::localized(LocalizedKey{"meetings.export.actionItems"}) + ":");
        for (const auto& item : detail.actionItems)
            lines.push_back(checkbox(item) + " " + item.description + actionItemSuffix(item));
    }
    return joined(lines, "\n");
}

std::string html(const MeetingDetail& detail) {
    using namespace SummaryRenderingDetail;
    std::vector<std::string> lines{"<h1>" + escape(detail.title) + "</h1>"};
    if (detail.overview && !detail.overview->empty())
        lines.push_back("<p>" + escape(*detail.overview) + "</p>");
    for (const auto& section : detail.sections) {
        if (!section.heading.empty())
            lines.push_back("<h2>" + escape(section.heading) + "</h2>");
        if (section.bullets.empty())
            continue;
        lines.emplace_back("<ul>");
        for (const auto& bullet : section.bullets) {
            std::string line = "<li>" + escape(bullet.text);
            if (!bullet.children.empty()) {
                line += "<ul>";
                for (const auto& child : bullet.children)
                    line += "<li>" + escape(child) + "</li>";
                line += "</ul>";
            }
            lines.push_back(line + "</li>");
        }
        lines.emplace_back("</ul>");
    }
    if (!detail.keyTopics.empty()) {
        std::vector<std::string> topics;
        for (const auto& topic : detail.keyTopics)
            topics.push_back(escape(topic));
        lines.push_back("<p>" + Strings::localized(LocalizedKey{"meetings.export.keyTopics"}) +
                        joined(topics, ", ") + "</p>");
    }
    if (!detail.actionItems.empty()) {
        lines.push_back("<h2>" + Strings::localized(LocalizedKey{"meetings.export.actionItems"}) +
                        "</h2>");
        lines.emplace_back("<ul>");
        for (const auto& item : detail.actionItems)
            lines.push_back("<li>" + escape(checkbox(item)) + " " + escape(item.description) +
                            escape(actionItemSuffix(item)) + "</li>");
        lines.emplace_back("</ul>");
    }
    return joined(lines, "\n");
}

}  // namespace SummaryRendering

SummaryEmailDraft SummaryEmailDraft::fromDetail(const MeetingDetail& detail) {
    return {Strings::localized(LocalizedKey{"meetings.email.subject %@", {detail.title}}),
            SummaryRendering::plainText(detail), SummaryRendering::html(detail)};
}

}  // namespace TembraDesignSystem
