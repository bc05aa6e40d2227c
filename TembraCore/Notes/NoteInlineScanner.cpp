#include "TembraCore/Notes/NoteInlineScanner.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "TembraCore/Notes/NoteText.h"

namespace TembraCore {

namespace note_inline_scanner_detail {

// A character that is more than one code point never equals a marker.
constexpr char32_t compoundCharacter = 0xFFFFFFFF;
constexpr std::int32_t none = -1;

struct Delimiter {
    char32_t character;
    std::int32_t length;
};

// Bold "**", italic "*", bold "__", italic "_", highlight "==", strikethrough "~~".
constexpr std::array<Delimiter, 6> delimiters = {{
    {U'*', 2},
    {U'*', 1},
    {U'_', 2},
    {U'_', 1},
    {U'=', 2},
    {U'~', 2},
}};

enum class StyleKind { bold, italic, highlight, strikethrough };

constexpr std::array<StyleKind, 6> delimiterKinds = {
    StyleKind::bold,   StyleKind::italic,    StyleKind::bold,
    StyleKind::italic, StyleKind::highlight, StyleKind::strikethrough,
};

icu::BreakIterator* sharedCharacterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            created.reset();
        return created;
    }();
    return iterator.get();
}

// One scan's text: its characters (as single code points, or `compoundCharacter`) and the
// offset table from character index to UTF-16 offset.
struct CharacterTable {
    std::u16string_view units;
    std::vector<char32_t> characters;
    std::vector<std::int32_t> offsets;  // count + 1 entries

    explicit CharacterTable(std::u16string_view text) : units(text) {
        const bool simple =
            std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; }) &&
            text.find(u"\r\n") == std::u16string_view::npos;
        if (simple) {
            characters.reserve(text.size());
            offsets.reserve(text.size() + 1);
            for (std::size_t index = 0; index < text.size(); ++index) {
                offsets.push_back(static_cast<std::int32_t>(index));
                characters.push_back(text[index]);
            }
            offsets.push_back(static_cast<std::int32_t>(text.size()));
            return;
        }
        segment();
    }

    std::int32_t count() const { return static_cast<std::int32_t>(characters.size()); }
    char32_t at(std::int32_t index) const {
        return index < count() ? characters[static_cast<std::size_t>(index)] : 0;
    }

    std::u16string_view unitsOf(std::int32_t from, std::int32_t to) const {
        const auto start = static_cast<std::size_t>(offsets[static_cast<std::size_t>(from)]);
        const auto end = static_cast<std::size_t>(offsets[static_cast<std::size_t>(to)]);
        return units.substr(start, end - start);
    }

    NoteTextRange range(std::int32_t from, std::int32_t to) const {
        return {offsets[static_cast<std::size_t>(from)], offsets[static_cast<std::size_t>(to)]};
    }

  private:
    void segment() {
        const auto length = static_cast<std::int32_t>(units.size());
        icu::UnicodeString alias(false, units.data(), length);
        icu::BreakIterator* iterator = sharedCharacterIterator();
        std::int32_t start = 0;
        auto add = [&](std::int32_t end) {
            offsets.push_back(start);
            UChar32 codePoint = 0;
            std::int32_t next = start;
            U16_NEXT(units.data(), next, length, codePoint);
            characters.push_back(next == end ? static_cast<char32_t>(codePoint)
                                             : compoundCharacter);
            start = end;
        };
        if (iterator == nullptr) {
            while (start < length) {
                std::int32_t next = start;
                U16_FWD_1(units.data(), next, length);
                add(next);
            }
        } else {
            iterator->setText(alias);
            iterator->first();
            for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
                 end = iterator->next())
                add(end);
        }
        offsets.push_back(length);
    }
};

// Where every attempt succeeds and ends, worked out from the end of the text backwards.
class ScanTable {
  public:
    explicit ScanTable(const CharacterTable& table) : text_(table) {
        const std::int32_t n = table.count();
        const auto size = static_cast<std::size_t>(n) + 2;
        // Every entry below n is written by the pass; only the two past the end need values.
        entries_.reset(new Entry[size]);
        for (std::size_t past = static_cast<std::size_t>(n); past < size; ++past)
            entries_[past] = Entry{};
        for (std::int32_t p = n - 1; p >= 0; --p) {
            entry(p).end = none;
            entry(p).height = 0;
            fillLookups(p);
            attempt(p);
            fillClosings(p);
        }
    }

    std::int32_t end(std::int32_t p) const { return entry(p).end; }

    struct LinkParts {
        std::int32_t labelEnd;        // the "]"
        std::int32_t destination;     // first character of the destination
        std::int32_t destinationEnd;  // just past the destination's last character
        bool angled;
        std::int32_t end;  // just past the ")"
    };

    std::optional<LinkParts> linkParts(std::int32_t s) const {
        const std::int32_t n = text_.count();
        const std::int32_t b = entry(s + 1).stopBracket;
        if (b == none || b + 1 >= n || text_.at(b + 1) != U'(')
            return std::nullopt;
        const std::int32_t p = b + 2;
        if (p < n && text_.at(p) == U'<') {
            const std::int32_t g = entry(p + 1).nextGreater;
            if (g == none || g + 1 >= n || text_.at(g + 1) != U')')
                return std::nullopt;
            return LinkParts{b, p + 1, g, true, g + 2};
        }
        const std::int32_t r = entry(p).stopParenthesis;
        if (r == none)
            return std::nullopt;
        return LinkParts{b, p, r, false, r + 1};
    }

    // The delimiter an attempt at p opens, if it is a style attempt.
    std::optional<std::size_t> delimiterAt(std::int32_t p) const {
        switch (text_.at(p)) {
            case U'*':
                return text_.at(p + 1) == U'*' && p + 1 < text_.count() ? 0 : 1;
            case U'_':
                return text_.at(p + 1) == U'_' && p + 1 < text_.count() ? 2 : 3;
            case U'=':
                return 4;
            case U'~':
                return 5;
            default:
                return std::nullopt;
        }
    }

  private:
    bool spells(std::size_t delimiter, std::int32_t p) const {
        const auto& d = delimiters[delimiter];
        if (p + d.length > text_.count())
            return false;
        for (std::int32_t k = 0; k < d.length; ++k) {
            if (text_.at(p + k) != d.character)
                return false;
        }
        return true;
    }

    void fillLookups(std::int32_t p) {
        Entry& here = entry(p);
        const Entry& next = entry(p + 1);
        const char32_t c = text_.at(p);
        here.nextBacktick = c == U'`' ? p : next.nextBacktick;
        here.nextGreater = c == U'>' ? p : next.nextGreater;
        // Reading up to a stop character: a backslash takes the character after it, whatever it
        // is; a backslash at the very end is read as itself.
        const bool escapes = c == U'\\' && p + 1 < text_.count();
        const Entry& afterEscape = entry(p + 2);
        here.stopBracket = escapes ? afterEscape.stopBracket : (c == U']' ? p : next.stopBracket);
        here.stopParenthesis =
            escapes ? afterEscape.stopParenthesis : (c == U')' ? p : next.stopParenthesis);
    }

    void succeed(std::int32_t p, std::int32_t end, std::uint8_t height) {
        entry(p).end = end;
        entry(p).height = height;
    }

    void attempt(std::int32_t p) {
        const std::int32_t n = text_.count();
        const char32_t c = text_.at(p);
        if (c == U'\\') {
            if (p + 1 < n && isNoteEscapableCharacter(text_.at(p + 1)))
                succeed(p, p + 2, 1);
        } else if (c == U'`') {
            const std::int32_t j = entry(p + 1).nextBacktick;
            if (j != none && j > p + 1)
                succeed(p, j + 1, 1);
        } else if (c == U'!') {
            if (text_.at(p + 1) == U'[' && p + 1 < n) {
                if (auto parts = linkParts(p + 1))
                    succeed(p, parts->end, 1);
            }
        } else if (c == U'[') {
            if (auto parts = linkParts(p))
                succeed(p, parts->end, 1);
        } else if (auto delimiter = delimiterAt(p)) {
            attemptSpan(p, *delimiter);
        }
    }

    void attemptSpan(std::int32_t p, std::size_t delimiter) {
        if (!spells(delimiter, p))
            return;
        const std::int32_t start = p + delimiters[delimiter].length;
        if (start >= text_.count())
            return;
        const std::int32_t close = entry(start).closeAt[delimiter];
        if (close == none || close == start)
            return;
        const int height = 1 + entry(start).innerHeight[delimiter];
        if (height > NoteInlineScanner::maxNestingDepth)
            return;
        succeed(p, close + delimiters[delimiter].length, static_cast<std::uint8_t>(height));
    }

    void fillClosings(std::int32_t p) {
        Entry& here = entry(p);
        const bool found = here.end != none;
        const Entry& jump = entry(found ? here.end : p + 1);
        for (std::size_t d = 0; d < delimiters.size(); ++d) {
            if (spells(d, p)) {
                here.closeAt[d] = p;
                here.innerHeight[d] = 0;
            } else {
                here.closeAt[d] = jump.closeAt[d];
                here.innerHeight[d] =
                    std::max<std::uint8_t>(found ? here.height : 0, jump.innerHeight[d]);
            }
        }
    }

    // Everything known about one position, kept together: the pass reads the entry at p and the
    // one it jumps to, which on a long line may lie far ahead.
    struct Entry {
        std::int32_t end = none;  // just past the node found at p, or none
        std::int32_t nextBacktick = none;
        std::int32_t nextGreater = none;
        std::int32_t stopBracket = none;
        std::int32_t stopParenthesis = none;
        // Per delimiter: where a span's walk from p would meet the delimiter, and the tallest
        // node it passes on the way.
        std::array<std::int32_t, delimiters.size()> closeAt{none, none, none, none, none, none};
        std::array<std::uint8_t, delimiters.size()> innerHeight{};
        std::uint8_t height = 0;  // nesting height of the node found at p
    };

    Entry& entry(std::int32_t p) { return entries_[static_cast<std::size_t>(p)]; }
    const Entry& entry(std::int32_t p) const { return entries_[static_cast<std::size_t>(p)]; }

    const CharacterTable& text_;
    std::unique_ptr<Entry[]> entries_;
};

class NodeBuilder {
  public:
    NodeBuilder(const CharacterTable& text, const ScanTable& table) : text_(text), table_(table) {}

    std::vector<NoteInlineNode> nodes(std::int32_t from, std::int32_t to) const {
        std::vector<NoteInlineNode> found;
        std::int32_t p = from;
        while (p < to) {
            const std::int32_t end = table_.end(p);
            if (end == none) {
                ++p;
                continue;
            }
            found.push_back(node(p, end));
            p = end;
        }
        return found;
    }

  private:
    NoteInlineNode node(std::int32_t p, std::int32_t end) const {
        switch (text_.at(p)) {
            case U'\\':
                return make({NoteInlineNode::Kind::Escape{characters(p + 1, p + 2)}}, p, p + 1,
                            p + 2, p + 2);
            case U'`':
                return make({NoteInlineNode::Kind::Code{characters(p + 1, end - 1)}}, p, p + 1,
                            end - 1, end);
            case U'[':
                return link(p);
            case U'!':
                return image(p);
            default:
                return span(p, end);
        }
    }

    NoteInlineNode make(NoteInlineNode::Kind kind, std::int32_t start, std::int32_t contentStart,
                        std::int32_t contentEnd, std::int32_t end) const {
        NoteInlineNode node;
        node.kind = std::move(kind);
        node.range = text_.range(start, end);
        node.openMark = text_.range(start, contentStart);
        node.content = text_.range(contentStart, contentEnd);
        node.closeMark = text_.range(contentEnd, end);
        return node;
    }

    NoteInlineNode span(std::int32_t p, std::int32_t end) const {
        const std::size_t delimiter = *table_.delimiterAt(p);
        const std::int32_t length = delimiters[delimiter].length;
        NoteInlineNode::Kind kind;
        switch (delimiterKinds[delimiter]) {
            case StyleKind::bold:
                kind.value = NoteInlineNode::Kind::Bold{};
                break;
            case StyleKind::italic:
                kind.value = NoteInlineNode::Kind::Italic{};
                break;
            case StyleKind::highlight:
                kind.value = NoteInlineNode::Kind::Highlight{};
                break;
            case StyleKind::strikethrough:
                kind.value = NoteInlineNode::Kind::Strikethrough{};
                break;
        }
        auto result = make(std::move(kind), p, p + length, end - length, end);
        result.children = nodes(p + length, end - length);
        return result;
    }

    NoteInlineNode link(std::int32_t p) const {
        const auto parts = *table_.linkParts(p);
        std::string label = readText(p + 1, parts.labelEnd);
        std::string destination = destinationText(parts);
        NoteInlineNode::Kind kind;
        if (auto noteId = NoteMarkupScheme::noteId(destination))
            kind.value = NoteInlineNode::Kind::NoteLink{std::move(*noteId), std::move(label)};
        else
            kind.value = NoteInlineNode::Kind::Link{std::move(label), std::move(destination)};
        return make(std::move(kind), p, p + 1, parts.labelEnd, parts.end);
    }

    NoteInlineNode image(std::int32_t p) const {
        const auto parts = *table_.linkParts(p + 1);
        std::string alt = readText(p + 2, parts.labelEnd);
        std::string destination = destinationText(parts);
        NoteInlineNode::Kind kind;
        if (auto attachmentId = NoteMarkupScheme::attachmentId(destination))
            kind.value = NoteInlineNode::Kind::Attachment{std::move(*attachmentId), std::move(alt)};
        else
            kind.value = NoteInlineNode::Kind::Image{std::move(destination), std::move(alt)};
        return make(std::move(kind), p, p + 2, parts.labelEnd, parts.end);
    }

    std::string destinationText(const ScanTable::LinkParts& parts) const {
        if (parts.angled)
            return characters(parts.destination, parts.destinationEnd);
        return std::string(NoteText::trimBlanks(readText(parts.destination, parts.destinationEnd)));
    }

    std::string characters(std::int32_t from, std::int32_t to) const {
        return NoteText::utf8(text_.unitsOf(from, to));
    }

    // The characters from `from` up to `to`, each backslash taking the character after it.
    std::string readText(std::int32_t from, std::int32_t to) const {
        std::u16string read;
        std::int32_t p = from;
        while (p < to) {
            if (text_.at(p) == U'\\' && p + 1 < to)
                ++p;
            read += text_.unitsOf(p, p + 1);
            ++p;
        }
        return NoteText::utf8(read);
    }

    const CharacterTable& text_;
    const ScanTable& table_;
};

}  // namespace note_inline_scanner_detail

using namespace note_inline_scanner_detail;

bool isNoteEscapableCharacter(char32_t codePoint) {
    return noteEscapableCharacters.find(codePoint) != std::u32string_view::npos;
}

std::vector<NoteInlineNode> NoteInlineScanner::scan(std::u16string_view text) {
    const CharacterTable characters(text);
    if (characters.count() == 0)
        return {};
    const ScanTable table(characters);
    return NodeBuilder(characters, table).nodes(0, characters.count());
}

std::vector<NoteInlineNode> NoteInlineScanner::scan(std::string_view text) {
    const std::u16string units = NoteText::utf16(text);
    return scan(std::u16string_view(units));
}

}  // namespace TembraCore
