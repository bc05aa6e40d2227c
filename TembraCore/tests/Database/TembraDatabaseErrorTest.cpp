#include "TembraCore/Database/TembraDatabaseError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "Platform/SQLite/SQLite.h"

namespace TembraCore {
namespace {

using Kind = TembraDatabaseError::Kind;

struct SortingCase {
    const char* name;
    int extendedCode;
    std::string message;
    std::optional<std::string> migrationId;
    TembraDatabaseError expected;
};

TEST(TembraDatabaseError, SortsDatabaseErrorsByPrimaryCode) {
    const SortingCase cases[] = {
        {"constraint", 19, "UNIQUE constraint failed: notes.id", std::nullopt,
         TembraDatabaseError(Kind::constraintViolation)},
        {"extended unique constraint", 2067, "UNIQUE constraint failed", std::nullopt,
         TembraDatabaseError(Kind::constraintViolation)},
        {"constraint in a migration", 19, "NOT NULL constraint failed", "0003_speakers",
         TembraDatabaseError::migrationFailed("0003_speakers", "NOT NULL constraint failed")},
        {"busy in a migration", 5, "", "0007_notes",
         TembraDatabaseError::migrationFailed("0007_notes", "sqlite result code 5")},
        {"interrupt in a migration", 9, "interrupted", "0003_speakers",
         TembraDatabaseError(Kind::databaseSuspended)},
        {"abort", 4, "query aborted", std::nullopt, TembraDatabaseError(Kind::databaseSuspended)},
        {"corrupt in a migration", 11, "database disk image is malformed", "0001_tier1",
         TembraDatabaseError(Kind::corruptDatabase)},
        {"extended corrupt", 267, "", std::nullopt, TembraDatabaseError(Kind::corruptDatabase)},
        {"full", 13, "database or disk is full", std::nullopt, TembraDatabaseError(Kind::diskFull)},
        {"busy", 5, "database is locked", std::nullopt, TembraDatabaseError(Kind::locked)},
        {"extended busy snapshot", 517, "", std::nullopt, TembraDatabaseError(Kind::locked)},
        {"locked", 6, "database table is locked", std::nullopt, TembraDatabaseError(Kind::locked)},
        {"not found", 12, "", std::nullopt, TembraDatabaseError(Kind::notFound)},
        {"error without message", 1, "", std::nullopt,
         TembraDatabaseError::unknown("sqlite result code 1")},
        {"error with message", 1, "no such table: notes", std::nullopt,
         TembraDatabaseError::unknown("no such table: notes")},
        {"read-only", 8, "attempt to write a readonly database", std::nullopt,
         TembraDatabaseError::unknown("attempt to write a readonly database")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SQLite::Error error(c.extendedCode, c.message);
        EXPECT_EQ(TembraDatabaseError::from(error, c.migrationId), c.expected);
        EXPECT_EQ(TembraDatabaseError::from(std::make_exception_ptr(error), c.migrationId),
                  c.expected);
    }
}

TEST(TembraDatabaseError, PassesItsOwnCasesUnchanged) {
    const TembraDatabaseError cases[] = {
        TembraDatabaseError(Kind::locked),
        TembraDatabaseError(Kind::invariantViolation),
        TembraDatabaseError::unknown("accounts folder could not be moved"),
        TembraDatabaseError::migrationFailed("0002_x", "boom"),
    };
    for (const auto& error : cases) {
        SCOPED_TRACE(error.kindName());
        EXPECT_EQ(TembraDatabaseError::from(error, "0009_other"), error);
        EXPECT_EQ(TembraDatabaseError::from(std::make_exception_ptr(error), "0009_other"), error);
    }
}

struct Unrelated {};

TEST(TembraDatabaseError, NamesTheTypeOfForeignErrorsNotTheirDescription) {
    const std::filesystem::filesystem_error fileSystem(
        "rename /home/someone/secret", std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(TembraDatabaseError::from(fileSystem),
              TembraDatabaseError::unknown("filesystem_error"));
    EXPECT_EQ(TembraDatabaseError::from(fileSystem, "0004_fts"),
              TembraDatabaseError::unknown("filesystem_error"));
    EXPECT_EQ(TembraDatabaseError::from(std::make_exception_ptr(std::runtime_error("x"))),
              TembraDatabaseError::unknown("runtime_error"));
    EXPECT_EQ(TembraDatabaseError::from(std::make_exception_ptr(Unrelated{})).kind(),
              Kind::unknown);
    EXPECT_NE(TembraDatabaseError::from(std::make_exception_ptr(Unrelated{}))
                  .underlying()
                  .find("Unrelated"),
              std::string::npos);
    EXPECT_EQ(TembraDatabaseError::from(std::exception_ptr()).kind(), Kind::unknown);
}

TEST(TembraDatabaseError, KindNamesAndDiagnosticCodesFollowTheCaseOrder) {
    const std::pair<Kind, const char*> names[] = {
        {Kind::migrationFailed, "migrationFailed"},
        {Kind::unknown, "unknown"},
        {Kind::corruptDatabase, "corruptDatabase"},
        {Kind::diskFull, "diskFull"},
        {Kind::locked, "locked"},
        {Kind::constraintViolation, "constraintViolation"},
        {Kind::notFound, "notFound"},
        {Kind::invariantViolation, "invariantViolation"},
        {Kind::schemaTooNew, "schemaTooNew"},
        {Kind::databaseSuspended, "databaseSuspended"},
    };
    int code = 1;
    for (auto [kind, name] : names) {
        EXPECT_EQ(TembraDatabaseError::kindName(kind), name);
        EXPECT_EQ(TembraDatabaseError(kind).errorCode(), code++);
    }
    EXPECT_EQ(diagnosticDescription(TembraDatabaseError(Kind::diskFull)),
              "type=TembraDatabaseError domain=TembraCore.TembraDatabaseError code=4");
}

TEST(TembraDatabaseError, EqualityComparesCaseAndTexts) {
    EXPECT_EQ(TembraDatabaseError::unknown("a"), TembraDatabaseError::unknown("a"));
    EXPECT_NE(TembraDatabaseError::unknown("a"), TembraDatabaseError::unknown("b"));
    EXPECT_NE(TembraDatabaseError::migrationFailed("1", "a"),
              TembraDatabaseError::migrationFailed("2", "a"));
    EXPECT_NE(TembraDatabaseError::unknown(""), TembraDatabaseError(Kind::locked));
}

}  // namespace
}  // namespace TembraCore
