#pragma once

// The two value models of a note body. The block tree (`NoteDocument`) is what the parser builds
// and the serializer, the plain-text reductions and the derived-data refresh read; the flat span
// list (`NoteInlineNode`) is what the inline scanner finds in one line of text, with every marker
// position in UTF-16 code units so that a text view can style the raw Markdown in place.
//
// Texts are UTF-8 and compare by canonical equivalence: two payloads that differ only in how an
// accented letter is composed are equal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace TembraCore {

// Whether two texts are canonically equivalent (equal once both are in NFC).
bool canonicallyEqual(std::string_view a, std::string_view b);

struct NoteInline {
    struct Text {
        std::string text;  // escapes already resolved
    };
    struct Bold {
        std::vector<NoteInline> inlines;
    };
    struct Italic {
        std::vector<NoteInline> inlines;
    };
    struct Code {
        std::string code;  // verbatim
    };
    struct Highlight {
        std::vector<NoteInline> inlines;
    };
    struct Strikethrough {
        std::vector<NoteInline> inlines;
    };
    struct Link {
        std::string label;
        std::string url;
    };
    struct Image {
        std::string url;
        std::string alt;
    };
    struct NoteLink {
        std::string noteId;
        std::string label;
    };
    struct Attachment {
        std::string attachmentId;
        std::string alt;
    };

    using Value = std::variant<Text, Bold, Italic, Code, Highlight, Strikethrough, Link, Image,
                               NoteLink, Attachment>;
    Value value;

    friend bool operator==(const NoteInline& a, const NoteInline& b);
};

bool operator==(const NoteInline::Text& a, const NoteInline::Text& b);
bool operator==(const NoteInline::Bold& a, const NoteInline::Bold& b);
bool operator==(const NoteInline::Italic& a, const NoteInline::Italic& b);
bool operator==(const NoteInline::Code& a, const NoteInline::Code& b);
bool operator==(const NoteInline::Highlight& a, const NoteInline::Highlight& b);
bool operator==(const NoteInline::Strikethrough& a, const NoteInline::Strikethrough& b);
bool operator==(const NoteInline::Link& a, const NoteInline::Link& b);
bool operator==(const NoteInline::Image& a, const NoteInline::Image& b);
bool operator==(const NoteInline::NoteLink& a, const NoteInline::NoteLink& b);
bool operator==(const NoteInline::Attachment& a, const NoteInline::Attachment& b);

struct NoteBlock {
    // One list item: its blocks in order; the first block of a parsed item is a paragraph.
    using Item = std::vector<NoteBlock>;

    struct Heading {
        int level = 1;  // parsed levels are 1...6; the serializer clamps any other value
        std::vector<NoteInline> inlines;
    };
    struct Paragraph {
        std::vector<NoteInline> inlines;
    };
    struct BulletList {
        std::vector<Item> items;
    };
    // No start number: output always counts from 1.
    struct OrderedList {
        std::vector<Item> items;
    };
    // One task line; consecutive task lines are separate blocks, not a list.
    struct TaskItem {
        bool checked = false;
        std::vector<NoteInline> inlines;
    };
    struct Quote {
        std::vector<NoteBlock> blocks;
    };
    struct CodeBlock {
        std::optional<std::string> language;  // absent when the opening fence names none
        std::string code;                     // lines joined by LF
    };
    struct ThematicBreak {};

    using Value = std::variant<Heading, Paragraph, BulletList, OrderedList, TaskItem, Quote,
                               CodeBlock, ThematicBreak>;
    Value value;

    friend bool operator==(const NoteBlock& a, const NoteBlock& b);
};

bool operator==(const NoteBlock::Heading& a, const NoteBlock::Heading& b);
bool operator==(const NoteBlock::Paragraph& a, const NoteBlock::Paragraph& b);
bool operator==(const NoteBlock::BulletList& a, const NoteBlock::BulletList& b);
bool operator==(const NoteBlock::OrderedList& a, const NoteBlock::OrderedList& b);
bool operator==(const NoteBlock::TaskItem& a, const NoteBlock::TaskItem& b);
bool operator==(const NoteBlock::Quote& a, const NoteBlock::Quote& b);
bool operator==(const NoteBlock::CodeBlock& a, const NoteBlock::CodeBlock& b);
bool operator==(const NoteBlock::ThematicBreak& a, const NoteBlock::ThematicBreak& b);

struct NoteDocument {
    std::vector<NoteBlock> blocks;

    friend bool operator==(const NoteDocument&, const NoteDocument&) = default;
};

// A half-open range of UTF-16 code units, counted from the start of the scanned text.
struct NoteTextRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    std::int64_t length() const { return upperBound - lowerBound; }
    friend bool operator==(const NoteTextRange&, const NoteTextRange&) = default;
};

// One construct the inline scanner found, with the positions of its markers and content.
struct NoteInlineNode {
    struct Kind {
        struct Code {
            std::string code;
        };
        struct Link {
            std::string label;  // unescaped
            std::string url;
        };
        struct Image {
            std::string url;
            std::string alt;  // unescaped
        };
        struct NoteLink {
            std::string noteId;
            std::string label;  // unescaped
        };
        struct Attachment {
            std::string attachmentId;
            std::string alt;  // unescaped
        };
        struct Escape {
            std::string character;
        };
        struct Bold {};
        struct Italic {};
        struct Highlight {};
        struct Strikethrough {};

        using Value = std::variant<Code, Link, Image, NoteLink, Attachment, Escape, Bold, Italic,
                                   Highlight, Strikethrough>;
        Value value;

        // Bold, italic, highlight and strikethrough: the kinds that hold children.
        bool isStyle() const;

        friend bool operator==(const Kind& a, const Kind& b);
    };

    Kind kind;
    NoteTextRange range;                   // the whole construct, markers included
    NoteTextRange content;                 // between the markers
    NoteTextRange openMark;                // may be empty only for the escape's close mark
    NoteTextRange closeMark;               // the escape's is empty
    std::vector<NoteInlineNode> children;  // only style kinds have children

    friend bool operator==(const NoteInlineNode& a, const NoteInlineNode& b);
};

// The two in-app destinations that turn a Markdown link into a link to another note and an image
// into an embedded note attachment. Everything after the prefix is the id.
struct NoteMarkupScheme {
    static constexpr std::string_view noteLinkScheme = "tembra-note://";
    static constexpr std::string_view attachmentScheme = "tembra-attachment://";
    static constexpr std::string_view highlightDelimiter = "==";

    // The rest of `url` after the exact, case-sensitive prefix; nothing for the bare prefix.
    static std::optional<std::string> noteId(std::string_view url);
    static std::optional<std::string> attachmentId(std::string_view url);
};

// The note ids of every note link, in document order, repeats included; list items, quotes and
// emphasis are walked, code blocks are not.
std::vector<std::string> noteLinkTargets(const std::vector<NoteBlock>& blocks);
// The same with every later repeat removed.
std::vector<std::string> uniqueNoteLinkTargets(const std::vector<NoteBlock>& blocks);
// The attachment ids of every embedded attachment, likewise.
std::vector<std::string> attachmentTargets(const std::vector<NoteBlock>& blocks);
std::vector<std::string> uniqueAttachmentTargets(const std::vector<NoteBlock>& blocks);

}  // namespace TembraCore
