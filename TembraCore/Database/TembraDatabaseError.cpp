#include "TembraCore/Database/TembraDatabaseError.h"

#include <cxxabi.h>

#include <array>
#include <typeinfo>
#include <utility>

#include "Platform/SQLite/SQLite.h"

namespace TembraCore {

namespace {

constexpr std::array<std::string_view, 10> kindNames = {
    "migrationFailed",     "unknown",  "corruptDatabase",    "diskFull",     "locked",
    "constraintViolation", "notFound", "invariantViolation", "schemaTooNew", "databaseSuspended"};

// SQLite's primary result codes that the sorting looks at.
constexpr int sqliteAbort = 4;
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;
constexpr int sqliteInterrupt = 9;
constexpr int sqliteCorrupt = 11;
constexpr int sqliteNotFound = 12;
constexpr int sqliteFull = 13;
constexpr int sqliteConstraint = 19;

std::string describe(TembraDatabaseError::Kind kind, const std::string& migrationId,
                     const std::string& underlying) {
    std::string text(TembraDatabaseError::kindName(kind));
    if (!migrationId.empty()) {
        text += ' ' + migrationId;
    }
    if (!underlying.empty()) {
        text += ": " + underlying;
    }
    return text;
}

TembraDatabaseError fromSQLite(const SQLite::Error& error, std::optional<std::string> migrationId) {
    using Kind = TembraDatabaseError::Kind;
    const int code = error.primaryCode();
    // A corrupt file, a full disk or a suspension is the condition itself, even mid-migration.
    switch (code) {
        case sqliteCorrupt:
            return TembraDatabaseError(Kind::corruptDatabase);
        case sqliteFull:
            return TembraDatabaseError(Kind::diskFull);
        case sqliteAbort:
        case sqliteInterrupt:
            return TembraDatabaseError(Kind::databaseSuspended);
        default:
            break;
    }
    std::string message =
        error.message().empty() ? "sqlite result code " + std::to_string(code) : error.message();
    if (migrationId) {
        return TembraDatabaseError::migrationFailed(std::move(*migrationId), std::move(message));
    }
    switch (code) {
        case sqliteBusy:
        case sqliteLocked:
            return TembraDatabaseError(Kind::locked);
        case sqliteConstraint:
            return TembraDatabaseError(Kind::constraintViolation);
        case sqliteNotFound:
            return TembraDatabaseError(Kind::notFound);
        default:
            return TembraDatabaseError::unknown(std::move(message));
    }
}

}  // namespace

TembraDatabaseError::TembraDatabaseError(Kind kind) : TembraDatabaseError(kind, {}, {}) {}

TembraDatabaseError::TembraDatabaseError(Kind kind, std::string migrationId, std::string underlying)
    : kind_(kind),
      migrationId_(std::move(migrationId)),
      underlying_(std::move(underlying)),
      what_(describe(kind_, migrationId_, underlying_)) {}

TembraDatabaseError TembraDatabaseError::migrationFailed(std::string id, std::string underlying) {
    return TembraDatabaseError(Kind::migrationFailed, std::move(id), std::move(underlying));
}

TembraDatabaseError TembraDatabaseError::unknown(std::string underlying) {
    return TembraDatabaseError(Kind::unknown, {}, std::move(underlying));
}

TembraDatabaseError TembraDatabaseError::from(const std::exception& error,
                                              std::optional<std::string> migrationId) {
    if (auto* own = dynamic_cast<const TembraDatabaseError*>(&error)) {
        return *own;
    }
    if (auto* database = dynamic_cast<const SQLite::Error*>(&error)) {
        return fromSQLite(*database, std::move(migrationId));
    }
    // The type, not the description: descriptions may carry paths and other user data.
    return unknown(errorTypeName(typeid(error)));
}

TembraDatabaseError TembraDatabaseError::from(std::exception_ptr error,
                                              std::optional<std::string> migrationId) {
    if (!error) {
        return unknown("unknown");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return from(thrown, std::move(migrationId));
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return unknown(type ? errorTypeName(*type) : "unknown");
    }
}

std::string_view TembraDatabaseError::kindName(Kind kind) {
    return kindNames[static_cast<std::size_t>(kind)];
}

std::string_view TembraDatabaseError::errorDomain() const {
    return "TembraCore.TembraDatabaseError";
}

int TembraDatabaseError::errorCode() const {
    return static_cast<int>(kind_) + 1;
}

}  // namespace TembraCore
