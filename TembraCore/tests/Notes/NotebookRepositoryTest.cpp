#include <gtest/gtest.h>

#include <thread>

#include "TembraCore/tests/Notes/NotesTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace notebook_repository_test {

using Kind = TembraDatabaseError::Kind;

template <class Body>
void expectFailure(Kind kind, Body body) {
    try {
        body();
        ADD_FAILURE() << "no error, expected " << TembraDatabaseError::kindName(kind);
    } catch (const TembraDatabaseError& error) {
        EXPECT_EQ(error.kind(), kind) << error.what();
    }
}

Notebook notebook(NotesStore& store, const std::string& name,
                  std::optional<std::string> parent = std::nullopt, std::int64_t order = 0) {
    auto value = Notebook::make(name, "sage", std::move(parent));
    value.displayOrder = order;
    return store.notebooks.insert(value);
}

TEST(NotebookRepository, EnsureDefaultCreatesOneNotebookOnce) {
    NotesStore store;
    const auto id = store.notebooks.ensureDefaultNotebook("Notes", "graphite");
    const auto created = store.notebooks.fetchDefaultNotebook();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->id, id);
    EXPECT_TRUE(created->isDefault);
    EXPECT_EQ(created->displayOrder, 0);
    EXPECT_FALSE(created->parentNotebookId);
    EXPECT_EQ(created->colorHue, "graphite");
    EXPECT_EQ(store.outbox("notebooks", id), std::vector<std::string>{"insert"});
    EXPECT_EQ(store.notebooks.ensureDefaultNotebook("Other", "rose"), id);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM notebooks"), 1);
    EXPECT_EQ(store.outboxSize(), 1);
}

TEST(NotebookRepository, ConcurrentFirstCallsCreateOneDefault) {
    NotesStore store;
    std::vector<std::string> ids(8);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < ids.size(); ++k)
        threads.emplace_back(
            [&, k] { ids[k] = store.notebooks.ensureDefaultNotebook("Notes", "graphite"); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM notebooks WHERE is_default = 1"), 1);
    for (const auto& id : ids)
        EXPECT_EQ(id, ids.front());
}

TEST(NotebookRepository, NewDefaultGoesAfterTheLastLiveTopLevelNotebook) {
    NotesStore store;
    const auto a = notebook(store, "a", std::nullopt, 0);
    notebook(store, "b", std::nullopt, 3);
    notebook(store, "c", std::nullopt, 1);
    notebook(store, "child", a.id, 9);
    store.notebooks.softDelete(notebook(store, "gone", std::nullopt, 20).id);
    const auto id = store.notebooks.ensureDefaultNotebook("Notes", "graphite");
    EXPECT_EQ(store.notebooks.fetch(id)->displayOrder, 4);
    store.database.pool->read([&](SQLite::Connection& db) {
        EXPECT_EQ(NotebookRepository::nextDisplayOrder(a.id, db), 10);
        EXPECT_EQ(NotebookRepository::nextDisplayOrder(std::string("none"), db), 0);
    });
}

TEST(NotebookRepository, SetDefaultMovesTheFlag) {
    NotesStore store;
    const auto old = store.notebooks.ensureDefaultNotebook("Notes", "graphite");
    const auto next = notebook(store, "Next");
    EXPECT_EQ(store.notebooks.setDefaultNotebook(old).version, 1);
    const auto chosen = store.notebooks.setDefaultNotebook(next.id);
    EXPECT_TRUE(chosen.isDefault);
    EXPECT_EQ(chosen.version, 2);
    const auto cleared = store.notebooks.fetch(old);
    EXPECT_FALSE(cleared->isDefault);
    EXPECT_EQ(cleared->version, 2);
    EXPECT_EQ(store.outbox("notebooks", old), std::vector<std::string>{"update"});
    EXPECT_EQ(store.notebooks.fetchDefaultNotebook()->id, next.id);
    expectFailure(Kind::notFound, [&] { store.notebooks.setDefaultNotebook("missing"); });
}

TEST(NotebookRepository, MovesKeepTheTreeTwoLevelsDeep) {
    NotesStore store;
    const auto top = notebook(store, "top");
    const auto other = notebook(store, "other");
    const auto child = notebook(store, "child", top.id);
    const auto trashed = notebook(store, "trashed");
    store.notebooks.softDelete(trashed.id);

    expectFailure(Kind::invariantViolation, [&] { store.notebooks.moveNotebook(top.id, top.id); });
    expectFailure(Kind::invariantViolation,
                  [&] { store.notebooks.moveNotebook(other.id, child.id); });
    expectFailure(Kind::invariantViolation,
                  [&] { store.notebooks.moveNotebook(top.id, other.id); });
    expectFailure(Kind::notFound, [&] { store.notebooks.moveNotebook(other.id, trashed.id); });
    expectFailure(Kind::notFound, [&] { store.notebooks.moveNotebook("missing", std::nullopt); });
    EXPECT_EQ(store.notebooks.fetch(other.id), other);

    const auto under = store.notebooks.moveNotebook(other.id, top.id);
    EXPECT_EQ(under.parentNotebookId, top.id);
    EXPECT_EQ(under.displayOrder, other.displayOrder);
    EXPECT_EQ(store.notebooks.childNotebooks(top.id).size(), 2u);
    const auto lifted = store.notebooks.moveNotebook(child.id, std::nullopt);
    EXPECT_FALSE(lifted.parentNotebookId);
    EXPECT_EQ(store.outbox("notebooks", child.id), std::vector<std::string>{"update"});
}

TEST(NotebookRepository, DeleteMovesNotesToTheDefault) {
    NotesStore store;
    const auto home = store.notebooks.ensureDefaultNotebook("Notes", "graphite");
    const auto doomed = notebook(store, "doomed");
    const auto child = notebook(store, "child", doomed.id);
    const auto note = store.notes.createNote(doomed.id, "n", "b");
    const auto childNote = store.notes.createNote(child.id, "c", "b");

    const auto deleted = store.notebooks.deleteNotebook(
        doomed.id, NotebookRepository::DeleteStrategy::moveToDefault);
    EXPECT_TRUE(deleted.deletedAt);
    EXPECT_EQ(store.outbox("notebooks", doomed.id), std::vector<std::string>{"soft_delete"});
    const auto moved = store.notes.fetch(note.id);
    EXPECT_EQ(moved->notebookId, home);
    EXPECT_EQ(moved->editedAtMs, note.editedAtMs);
    EXPECT_EQ(store.notebooks.fetch(child.id)->parentNotebookId, std::nullopt);
    EXPECT_EQ(store.notes.fetch(childNote.id)->notebookId, child.id);
    expectFailure(Kind::invariantViolation, [&] {
        store.notebooks.deleteNotebook(home, NotebookRepository::DeleteStrategy::cascade);
    });
    expectFailure(Kind::notFound, [&] {
        store.notebooks.deleteNotebook(doomed.id, NotebookRepository::DeleteStrategy::cascade);
    });
}

TEST(NotebookRepository, CascadeDeleteTrashesTheNotes) {
    NotesStore store;
    store.notebooks.ensureDefaultNotebook("Notes", "graphite");
    const auto doomed = notebook(store, "doomed");
    const auto child = notebook(store, "child", doomed.id);
    const auto note = store.notes.createNote(doomed.id, "n", "[l](tembra-note://x)");
    const auto childNote = store.notes.createNote(child.id, "c", "b");
    store.notebooks.deleteNotebook(doomed.id, NotebookRepository::DeleteStrategy::cascade);
    const auto trashed = store.notes.fetchIncludingDeleted(note.id);
    EXPECT_TRUE(trashed->deletedAt);
    EXPECT_EQ(trashed->deletedSource, "notebook_delete");
    EXPECT_EQ(store.outbox("notes", note.id), std::vector<std::string>{"soft_delete"});
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM note_links WHERE deleted_at IS NULL"), 0);
    EXPECT_TRUE(store.notes.fetch(childNote.id));
    EXPECT_FALSE(store.notebooks.fetch(child.id)->parentNotebookId);
}

TEST(NotebookRepository, DeleteWithoutADefaultChangesNothing) {
    NotesStore store;
    const auto doomed = notebook(store, "doomed");
    const auto note = store.notes.createNote(doomed.id, "n", "b");
    expectFailure(Kind::invariantViolation, [&] {
        store.notebooks.deleteNotebook(doomed.id, NotebookRepository::DeleteStrategy::cascade);
    });
    EXPECT_TRUE(store.notebooks.fetch(doomed.id));
    EXPECT_TRUE(store.notes.fetch(note.id));
}

TEST(NotebookRepository, ReorderSkipsUnknownIdsAndUnmovedNotebooks) {
    NotesStore store;
    const auto a = notebook(store, "a", std::nullopt, 2);
    const auto b = notebook(store, "b", std::nullopt, 5);
    store.notebooks.reorderNotebooks({b.id, "x", a.id});
    EXPECT_EQ(store.notebooks.fetch(b.id)->displayOrder, 0);
    const auto unmoved = store.notebooks.fetch(a.id);
    EXPECT_EQ(unmoved->displayOrder, 2);
    EXPECT_EQ(unmoved->version, 1);
    std::vector<std::string> names;
    for (const auto& listed : store.notebooks.listNotebooks())
        names.push_back(listed.name);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));
}

}  // namespace notebook_repository_test
