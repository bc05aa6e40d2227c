#include "TembraDesignSystem/Meetings/SummaryDocument.h"

#include <QString>

#include "TembraDesignSystem/Meetings/MeetingListValues.h"
#include "TembraDesignSystem/SelectableText/SearchHighlighter.h"

namespace TembraDesignSystem {

namespace SummaryDocumentDetail {

constexpr std::string_view bulletPrefix = "\u2022\t";
constexpr std::string_view childPrefix = "\u25E6\t";

std::string upperCased(const std::string& text) {
    return QString::fromStdString(text).toUpper().toStdString();
}

std::string sectionPrefix(const MeetingSummarySection& section) {
    return "section-" + std::to_string(section.id);
}

}  // namespace SummaryDocumentDetail

SummaryDocument::SummaryDocument(std::string_view overview,
                                 const std::vector<MeetingSummarySection>& sections, Register reg) {
    namespace D = SummaryDocumentDetail;
    const bool page = reg == Register::page;
    std::string abstract = MeetingText::trimmed(overview);
    if (!abstract.empty()) {
        entries_.push_back(
            {{"abstract"},
             "",
             std::move(abstract),
             std::nullopt,
             page ? SelectableBlockStyle::pageProse : SelectableBlockStyle::bodySecondary});
    }
    for (const MeetingSummarySection& section : sections) {
        const std::string base = D::sectionPrefix(section);
        if (!section.heading.empty()) {
            entries_.push_back(
                {{base + "-heading"},
                 "",
                 section.heading,
                 page ? std::optional<std::string>(D::upperCased(section.heading)) : std::nullopt,
                 page ? SelectableBlockStyle::pageHeading : SelectableBlockStyle::heading});
        }
        for (const MeetingSummaryBullet& bullet : section.bullets) {
            const std::string bulletId = base + "-bullet-" + std::to_string(bullet.id);
            entries_.push_back(
                {{bulletId},
                 std::string(D::bulletPrefix),
                 bullet.text,
                 std::nullopt,
                 page ? SelectableBlockStyle::pageListItem : SelectableBlockStyle::listItem});
            for (std::size_t index = 0; index < bullet.children.size(); ++index) {
                entries_.push_back({{bulletId + "-child-" + std::to_string(index)},
                                    std::string(D::childPrefix),
                                    bullet.children[index],
                                    std::nullopt,
                                    page ? SelectableBlockStyle::pageNestedListItem
                                         : SelectableBlockStyle::nestedListItem});
            }
        }
    }
    std::vector<SelectableDocument::Input> inputs;
    inputs.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        inputs.push_back({entry.id, entry.prefix + entry.shown(), entry.style});
    }
    document_ = SelectableDocument(inputs);
}

std::vector<SelectableBlockID> SummaryDocument::blockIDs() const {
    std::vector<SelectableBlockID> ids;
    ids.reserve(entries_.size());
    for (const Entry& entry : entries_)
        ids.push_back(entry.id);
    return ids;
}

std::vector<SelectableRange> SummaryDocument::matchRanges(std::string_view query) const {
    const std::string needle = MeetingText::trimmed(query);
    std::vector<SelectableRange> result;
    if (needle.empty())
        return result;
    std::string blockText;
    for (const Entry& entry : entries_) {
        std::vector<SelectableRange> local = SearchHighlighter::matchRanges(needle, entry.shown());
        if (local.empty())
            continue;
        for (SelectableRange& range : local) {
            range.lowerBound += entry.prefix.size();
            range.upperBound += entry.prefix.size();
        }
        blockText = entry.prefix + entry.shown();
        std::vector<SelectableRange> mapped = document_.documentRanges(entry.id, local, blockText);
        result.insert(result.end(), mapped.begin(), mapped.end());
    }
    return result;
}

}  // namespace TembraDesignSystem
