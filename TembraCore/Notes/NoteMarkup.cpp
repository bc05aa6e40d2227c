#include "TembraCore/Notes/NoteMarkup.h"

#include <unordered_set>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace TembraCore {

namespace note_markup_detail {

std::string nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    const auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString normalized = normalizer->normalize(unicode, status);
    if (U_FAILURE(status))
        return std::string(text);
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

template <class Walk>
void walkInlines(const std::vector<NoteInline>& inlines, const Walk& visit) {
    for (const auto& run : inlines) {
        std::visit(
            [&](const auto& value) {
                using Case = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Case, NoteInline::Bold> ||
                              std::is_same_v<Case, NoteInline::Italic> ||
                              std::is_same_v<Case, NoteInline::Highlight> ||
                              std::is_same_v<Case, NoteInline::Strikethrough>) {
                    walkInlines(value.inlines, visit);
                } else {
                    visit(value);
                }
            },
            run.value);
    }
}

template <class Walk>
void walkBlocks(const std::vector<NoteBlock>& blocks, const Walk& visit) {
    for (const auto& block : blocks) {
        std::visit(
            [&](const auto& value) {
                using Case = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Case, NoteBlock::Heading> ||
                              std::is_same_v<Case, NoteBlock::Paragraph> ||
                              std::is_same_v<Case, NoteBlock::TaskItem>) {
                    walkInlines(value.inlines, visit);
                } else if constexpr (std::is_same_v<Case, NoteBlock::Quote>) {
                    walkBlocks(value.blocks, visit);
                } else if constexpr (std::is_same_v<Case, NoteBlock::BulletList> ||
                                     std::is_same_v<Case, NoteBlock::OrderedList>) {
                    for (const auto& item : value.items)
                        walkBlocks(item, visit);
                }
            },
            block.value);
    }
}

std::vector<std::string> withoutRepeats(std::vector<std::string> ids) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> unique;
    for (auto& id : ids) {
        if (seen.insert(id).second)
            unique.push_back(std::move(id));
    }
    return unique;
}

std::optional<std::string> idAfter(std::string_view prefix, std::string_view url) {
    if (url.size() <= prefix.size() || url.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    return std::string(url.substr(prefix.size()));
}

}  // namespace note_markup_detail

using namespace note_markup_detail;

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    return nfc(a) == nfc(b);
}

bool operator==(const NoteInline::Text& a, const NoteInline::Text& b) {
    return canonicallyEqual(a.text, b.text);
}
bool operator==(const NoteInline::Bold& a, const NoteInline::Bold& b) {
    return a.inlines == b.inlines;
}
bool operator==(const NoteInline::Italic& a, const NoteInline::Italic& b) {
    return a.inlines == b.inlines;
}
bool operator==(const NoteInline::Code& a, const NoteInline::Code& b) {
    return canonicallyEqual(a.code, b.code);
}
bool operator==(const NoteInline::Highlight& a, const NoteInline::Highlight& b) {
    return a.inlines == b.inlines;
}
bool operator==(const NoteInline::Strikethrough& a, const NoteInline::Strikethrough& b) {
    return a.inlines == b.inlines;
}
bool operator==(const NoteInline::Link& a, const NoteInline::Link& b) {
    return canonicallyEqual(a.label, b.label) && canonicallyEqual(a.url, b.url);
}
bool operator==(const NoteInline::Image& a, const NoteInline::Image& b) {
    return canonicallyEqual(a.url, b.url) && canonicallyEqual(a.alt, b.alt);
}
bool operator==(const NoteInline::NoteLink& a, const NoteInline::NoteLink& b) {
    return canonicallyEqual(a.noteId, b.noteId) && canonicallyEqual(a.label, b.label);
}
bool operator==(const NoteInline::Attachment& a, const NoteInline::Attachment& b) {
    return canonicallyEqual(a.attachmentId, b.attachmentId) && canonicallyEqual(a.alt, b.alt);
}

bool operator==(const NoteInline& a, const NoteInline& b) {
    return a.value == b.value;
}

bool operator==(const NoteBlock::Heading& a, const NoteBlock::Heading& b) {
    return a.level == b.level && a.inlines == b.inlines;
}
bool operator==(const NoteBlock::Paragraph& a, const NoteBlock::Paragraph& b) {
    return a.inlines == b.inlines;
}
bool operator==(const NoteBlock::BulletList& a, const NoteBlock::BulletList& b) {
    return a.items == b.items;
}
bool operator==(const NoteBlock::OrderedList& a, const NoteBlock::OrderedList& b) {
    return a.items == b.items;
}
bool operator==(const NoteBlock::TaskItem& a, const NoteBlock::TaskItem& b) {
    return a.checked == b.checked && a.inlines == b.inlines;
}
bool operator==(const NoteBlock::Quote& a, const NoteBlock::Quote& b) {
    return a.blocks == b.blocks;
}
bool operator==(const NoteBlock::CodeBlock& a, const NoteBlock::CodeBlock& b) {
    if (a.language.has_value() != b.language.has_value())
        return false;
    if (a.language && !canonicallyEqual(*a.language, *b.language))
        return false;
    return canonicallyEqual(a.code, b.code);
}
bool operator==(const NoteBlock::ThematicBreak&, const NoteBlock::ThematicBreak&) {
    return true;
}

bool operator==(const NoteBlock& a, const NoteBlock& b) {
    return a.value == b.value;
}

bool NoteInlineNode::Kind::isStyle() const {
    return std::holds_alternative<Bold>(value) || std::holds_alternative<Italic>(value) ||
           std::holds_alternative<Highlight>(value) || std::holds_alternative<Strikethrough>(value);
}

bool operator==(const NoteInlineNode::Kind& a, const NoteInlineNode::Kind& b) {
    using K = NoteInlineNode::Kind;
    if (a.value.index() != b.value.index())
        return false;
    return std::visit(
        [&](const auto& left) {
            using Case = std::decay_t<decltype(left)>;
            const auto& right = std::get<Case>(b.value);
            if constexpr (std::is_same_v<Case, K::Code>) {
                return canonicallyEqual(left.code, right.code);
            } else if constexpr (std::is_same_v<Case, K::Link>) {
                return canonicallyEqual(left.label, right.label) &&
                       canonicallyEqual(left.url, right.url);
            } else if constexpr (std::is_same_v<Case, K::Image>) {
                return canonicallyEqual(left.url, right.url) &&
                       canonicallyEqual(left.alt, right.alt);
            } else if constexpr (std::is_same_v<Case, K::NoteLink>) {
                return canonicallyEqual(left.noteId, right.noteId) &&
                       canonicallyEqual(left.label, right.label);
            } else if constexpr (std::is_same_v<Case, K::Attachment>) {
                return canonicallyEqual(left.attachmentId, right.attachmentId) &&
                       canonicallyEqual(left.alt, right.alt);
            } else if constexpr (std::is_same_v<Case, K::Escape>) {
                return canonicallyEqual(left.character, right.character);
            } else {
                return true;
            }
        },
        a.value);
}

bool operator==(const NoteInlineNode& a, const NoteInlineNode& b) {
    return a.kind == b.kind && a.range == b.range && a.content == b.content &&
           a.openMark == b.openMark && a.closeMark == b.closeMark && a.children == b.children;
}

std::optional<std::string> NoteMarkupScheme::noteId(std::string_view url) {
    return idAfter(noteLinkScheme, url);
}

std::optional<std::string> NoteMarkupScheme::attachmentId(std::string_view url) {
    return idAfter(attachmentScheme, url);
}

std::vector<std::string> noteLinkTargets(const std::vector<NoteBlock>& blocks) {
    std::vector<std::string> ids;
    walkBlocks(blocks, [&](const auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, NoteInline::NoteLink>)
            ids.push_back(value.noteId);
    });
    return ids;
}

std::vector<std::string> uniqueNoteLinkTargets(const std::vector<NoteBlock>& blocks) {
    return withoutRepeats(noteLinkTargets(blocks));
}

std::vector<std::string> attachmentTargets(const std::vector<NoteBlock>& blocks) {
    std::vector<std::string> ids;
    walkBlocks(blocks, [&](const auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, NoteInline::Attachment>)
            ids.push_back(value.attachmentId);
    });
    return ids;
}

std::vector<std::string> uniqueAttachmentTargets(const std::vector<NoteBlock>& blocks) {
    return withoutRepeats(attachmentTargets(blocks));
}

}  // namespace TembraCore
