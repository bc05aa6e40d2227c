#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "TembraCore/Notes/NoteArchiveWriter.h"
#include "TembraCore/Notes/NoteAttachmentRepository.h"
#include "TembraCore/Notes/NoteExporter.h"
#include "TembraCore/Notes/NoteMarkupParser.h"
#include "TembraCore/tests/Notes/NotesTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;
namespace fs = std::filesystem;

namespace note_export_test {

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Label (or alt text) and destination of every link and image, nested ones included.
using Destinations = std::vector<std::pair<std::string, std::string>>;

void collectDestinations(const std::vector<NoteInline>& inlines, Destinations& found) {
    for (const auto& node : inlines) {
        if (const auto* link = std::get_if<NoteInline::Link>(&node.value))
            found.emplace_back(link->label, link->url);
        else if (const auto* image = std::get_if<NoteInline::Image>(&node.value))
            found.emplace_back(image->alt, image->url);
        std::visit(
            [&](const auto& value) {
                if constexpr (requires { value.inlines; })
                    collectDestinations(value.inlines, found);
            },
            node.value);
    }
}

void collectDestinations(const std::vector<NoteBlock>& blocks, Destinations& found) {
    for (const auto& block : blocks)
        std::visit(
            [&](const auto& value) {
                if constexpr (requires { value.inlines; })
                    collectDestinations(value.inlines, found);
                else if constexpr (requires { value.items; })
                    for (const auto& item : value.items)
                        collectDestinations(item, found);
                else if constexpr (requires { value.blocks; })
                    collectDestinations(value.blocks, found);
            },
            block.value);
}

TEST(NoteExporter, SanitisesNamesAndMakesPathsUnique) {
    struct Case {
        std::string raw, component;
    };
    for (const auto& c : std::vector<Case>{{"a/b:c?d", "a-b-c-d"},
                                           {"  \n ", "Untitled"},
                                           {"..", "-"},
                                           {" . ", "-"},
                                           {"...", "..."},
                                           {"tab\tin\x7F"
                                            "side\xC2\x85",
                                            "tab-in-side"},
                                           {"\\*\"<>|", "------"}})
        EXPECT_EQ(NoteExporter::sanitizedComponent(c.raw), c.component) << c.raw;

    std::set<std::string> used;
    EXPECT_EQ(NoteExporter::uniquePath("A/title.md", used), "A/title.md");
    EXPECT_EQ(NoteExporter::uniquePath("A/title.md", used), "A/title (2).md");
    EXPECT_EQ(NoteExporter::uniquePath("A/title (2).md", used), "A/title (2) (2).md");
    EXPECT_EQ(NoteExporter::uniquePath("a.b/plain", used), "a.b/plain");
    EXPECT_EQ(NoteExporter::uniquePath("a.b/plain", used), "a.b/plain (2)");
    EXPECT_EQ(NoteExporter::uniquePath(".hidden", used), ".hidden");
    EXPECT_EQ(NoteExporter::uniquePath(".hidden", used), ".hidden (2)");

    EXPECT_EQ(NoteExporter::relativeLink("top.md", "A/B/x.md"), "A/B/x.md");
    EXPECT_EQ(NoteExporter::relativeLink("A/B/n.md", "attachments/i.png"),
              "../../attachments/i.png");
}

TEST(NoteExporter, LinksPointAtTheFinalPathsAndLoopingNotebooksStopAt64) {
    Notebook a = Notebook::make("A", "sage", std::string("b"));
    a.id = "a";
    Notebook b = Notebook::make("B", "sage", std::string("a"));
    b.id = "b";
    auto first = Note::make("a", "Same", "first body");
    first.id = "n1";
    auto second = Note::make("a", "Same", "second body");
    second.id = "n2";
    auto linking = Note::make("unknown-notebook", "Index",
                              "[one](tembra-note://n1) [two](tembra-note://n2) "
                              "[gone](tembra-note://deleted) ![pic](tembra-attachment://att) "
                              "![lost](tembra-attachment://no-row) [web](https://x.test/a b)");
    linking.id = "n3";
    auto att = NoteAttachment::make("n3", "../../evil.md", "IMAGE/JPEG", "../x", 1);
    att.id = "att";
    const auto tree = NoteExporter::exportTree({{first, second, linking}, {a, b}, {att}});

    std::string folders;
    for (int i = 0; i < 32; ++i)
        folders += "B/A/";
    ASSERT_EQ(tree.notes.size(), 3u);
    EXPECT_EQ(tree.notes[0].path, folders + "Same.md");
    EXPECT_EQ(tree.notes[1].path, folders + "Same (2).md");
    EXPECT_EQ(tree.notes[2].path, "Index.md");
    EXPECT_EQ(
        tree.attachments,
        (std::vector<NoteExporter::ExportedAttachment>{{"att", "attachments/att.jpg", "../x"}}));
    const auto& markdown = tree.notes[2].markdown;
    EXPECT_NE(markdown.find("[one](" + folders + "Same.md)"), std::string::npos) << markdown;
    EXPECT_NE(markdown.find("[two](<" + folders + "Same (2).md>)"), std::string::npos) << markdown;
    EXPECT_NE(markdown.find("gone ![pic](attachments/att.jpg) lost"), std::string::npos)
        << markdown;
    EXPECT_EQ(markdown.find("tembra-"), std::string::npos) << markdown;
}

// A realistic account with hostile rows, exported, checked with unzip and extracted.
struct ExportScene : NotesStore {
    NoteAttachmentRepository attachments{database.pool, testIdentity(), policy,
                                         database.telemetry()};
    fs::path directory = database.folder.path() / "notes-attachments";
    fs::path outside = database.folder.path() / "private";
    const std::string secret = "SECRET-OF-THE-USER";
    std::map<std::string, std::string> markerById;  // note id -> a word only its body holds

    Note note(const std::string& notebook, const std::string& title, const std::string& marker,
              const std::string& more = "") {
        auto created = notes.createNote(notebook, title, marker + " " + more);
        markerById[created.id] = marker;
        return created;
    }

    std::string image(const std::string& noteId) {
        return attachments
            .storeAttachment(NoteAttachment::make(noteId, "", "image/png", "", 3), {1, 2, 3}, "png",
                             directory)
            .id;
    }

    void hostileRow(const std::string& id, const std::string& filename,
                    const std::string& relativePath) {
        auto row = NoteAttachment::make("n", filename, "image/png", relativePath, 3);
        row.id = id;
        row.userSub = "u";
        row.originDeviceId = "d";
        database.pool->write(
            [&](SQLite::Connection& db) { db.insert("note_attachments", row.columnValues()); });
    }
};

TEST(NotesExport, ARealisticAccountExtractsIntoASoundTree) {
    if (std::system("command -v unzip > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "unzip is not installed";
    ExportScene scene;
    fs::create_directories(scene.outside);
    std::ofstream(scene.outside / "secret.txt") << scene.secret;
    std::ofstream(scene.outside / "secret.png") << scene.secret;

    auto& notebooks = scene.notebooks;
    const auto work = notebooks.insert(Notebook::make("Work", "sage", std::nullopt)).id;
    const auto projects = notebooks.insert(Notebook::make("Pro/jects", "sage", work)).id;
    const auto dots = notebooks.insert(Notebook::make("..", "rust", std::nullopt)).id;

    const auto planA = scene.note(projects, "Plan", "alphaword");
    const auto planB = scene.note(projects, "Plan", "betaword");
    const auto odd = scene.note(work, "a/b: what?", "gammaword");
    const auto gone = scene.note(work, "Gone", "deadword");
    scene.notes.deleteNote(gone.id);
    const auto root = scene.note("no-such-notebook", "Root", "rootword");
    const auto deep = scene.note(projects, "Deep", "deepword");
    const auto escape = scene.note(dots, "..", "dotword");

    const auto rootImage = scene.image(root.id);
    const auto deepImage = scene.image(deep.id);
    const auto missingImage = scene.image(escape.id);
    fs::remove(scene.directory / (missingImage + ".png"));
    fs::create_directory_symlink(scene.outside, scene.directory / "link");
    scene.hostileRow("../../up", "../../../evil.md", "../private/secret.txt");
    scene.hostileRow("via-link", "/etc/passwd", "link/secret.png");
    scene.hostileRow("absolute", "..", (scene.outside / "secret.png").string());
    scene.hostileRow("dot", ".", ".");

    auto links = [&](const Note& target, const std::string& label) {
        return "[" + label + "](tembra-note://" + target.id + ")";
    };
    scene.notes.updateBody(root.id, "rootword ![img-r](tembra-attachment://" + rootImage + ") " +
                                        links(planA, "a") + " " + links(planB, "b") + " " +
                                        links(deep, "d") + " " + links(gone, "gone"));
    scene.notes.updateBody(deep.id, "deepword ![img-d](tembra-attachment://" + deepImage + ") " +
                                        links(root, "up") + " " + links(odd, "odd") + " " +
                                        links(escape, "dots"));
    scene.notes.updateBody(escape.id, "dotword ![img-m](tembra-attachment://" + missingImage +
                                          ") " + links(planB, "b") + " " + links(deep, "d"));

    NotesExportAssembler assembler(scene.notes, scene.notebooks, scene.attachments,
                                   scene.directory);
    const auto archive = assembler.makeArchive();
    const auto work_dir = scene.database.folder.path() / "export";
    fs::create_directories(work_dir / "tree");
    const auto zip = work_dir / "notes.zip";
    std::ofstream(zip, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()),
               static_cast<std::streamsize>(archive.size()));
    ASSERT_EQ(std::system(("unzip -tq '" + zip.string() + "' > /dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("unzip -q '" + zip.string() + "' -d '" + (work_dir / "tree").string() +
                           "' > /dev/null 2>&1")
                              .c_str()),
              0);
    const auto tree = fs::canonical(work_dir / "tree");

    // Every entry name stays inside the tree before any extractor cleans it.
    const auto names = scene.database.folder.path() / "names.txt";
    ASSERT_EQ(std::system(("unzip -Z1 '" + zip.string() + "' > '" + names.string() + "'").c_str()),
              0);
    std::ifstream listed(names);
    int entries = 0;
    for (std::string name; std::getline(listed, name); ++entries) {
        EXPECT_FALSE(name.starts_with("/")) << name;
        EXPECT_EQ(name.find('\\'), std::string::npos) << name;
        for (const auto& part : fs::path(name))
            EXPECT_TRUE(part != ".." && part != ".") << name;
    }
    EXPECT_EQ(entries, 8);

    // Nothing outside the tree, nothing from outside the attachments folder.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(work_dir)) {
        if (!entry.is_regular_file() || entry.path() == zip)
            continue;
        const auto path = fs::canonical(entry.path());
        ASSERT_TRUE(path.string().starts_with(tree.string() + "/")) << path;
        EXPECT_EQ(readText(path).find(scene.secret), std::string::npos) << path;
        files.insert(path.lexically_relative(tree).string());
    }
    EXPECT_EQ(files,
              (std::set<std::string>{"Work/Pro-jects/Plan.md", "Work/Pro-jects/Plan (2).md",
                                     "Work/Pro-jects/Deep.md", "Work/a-b- what-.md", "Root.md",
                                     "-/-.md", "attachments/" + rootImage + ".png",
                                     "attachments/" + deepImage + ".png"}));

    // Every relative link of every note resolves inside the tree, to the note it named.
    const std::map<std::string, std::string> markerOfLabel{
        {"a", "alphaword"}, {"b", "betaword"},    {"d", "deepword"},
        {"up", "rootword"}, {"odd", "gammaword"}, {"dots", "dotword"}};
    int checked = 0;
    for (const auto& file : files) {
        if (!file.ends_with(".md"))
            continue;
        const auto text = readText(tree / file);
        EXPECT_EQ(text.find("tembra-"), std::string::npos) << file;
        Destinations destinations;
        collectDestinations(NoteMarkupParser::parse(text).blocks, destinations);
        for (const auto& [label, destination] : destinations) {
            const auto target = (tree / file).parent_path() / destination;
            if (destination.ends_with(missingImage + ".png")) {
                EXPECT_EQ(destination, "../attachments/" + missingImage + ".png");
                EXPECT_FALSE(fs::exists(target));
                continue;
            }
            ASSERT_TRUE(fs::exists(target)) << file << " -> " << destination;
            EXPECT_TRUE(fs::canonical(target).string().starts_with(tree.string() + "/"));
            if (markerOfLabel.contains(label))
                EXPECT_TRUE(readText(target).starts_with(markerOfLabel.at(label)))
                    << file << " -> " << destination;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 4 + 4 + 2);
    for (const auto& [id, marker] : scene.markerById) {
        if (id == gone.id)
            continue;
        int holders = 0;
        for (const auto& file : files)
            holders += file.ends_with(".md") && readText(tree / file).starts_with(marker);
        EXPECT_EQ(holders, 1) << marker;
    }
    EXPECT_NE(readText(tree / "Work/Pro-jects/Deep.md").find("[dots](../../-/-.md)"),
              std::string::npos);
}

}  // namespace note_export_test
