#pragma once

#include "TembraCore/Errors/DiagnosticDescription.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace TembraCore {

// The one error that leaves the storage layer. Whatever fails in SQLite, in a migration or in the
// file system around a database file is sorted into one of these cases by `from`, so callers
// never see the access layer's own errors.
class TembraDatabaseError : public std::exception, public DiagnosableError {
  public:
    // Declaration order is part of the contract: errorCode() is the position, counted from 1.
    enum class Kind {
        migrationFailed,
        unknown,
        corruptDatabase,
        diskFull,
        locked,
        constraintViolation,
        notFound,
        invariantViolation,
        schemaTooNew,
        databaseSuspended
    };

    // The cases that carry no texts; migrationFailed and unknown have their own factories.
    explicit TembraDatabaseError(Kind kind);

    static TembraDatabaseError migrationFailed(std::string id, std::string underlying);
    static TembraDatabaseError unknown(std::string underlying);

    // Sorts any error into a case. A TembraDatabaseError passes unchanged; an SQLite::Error is
    // sorted by its primary result code (with `migrationId`, failures that are not a corrupt file,
    // a full disk or a suspension become migrationFailed); anything else becomes unknown carrying
    // the error's type name. Never throws.
    static TembraDatabaseError from(const std::exception& error,
                                    std::optional<std::string> migrationId = std::nullopt);
    // As above for anything thrown, including values that are not std::exception.
    static TembraDatabaseError from(std::exception_ptr error,
                                    std::optional<std::string> migrationId = std::nullopt);

    Kind kind() const { return kind_; }
    // The migration step that failed; empty unless the kind is migrationFailed.
    const std::string& migrationId() const { return migrationId_; }
    // The message of migrationFailed and unknown; empty for the other kinds.
    const std::string& underlying() const { return underlying_; }

    // The case's name, e.g. "constraintViolation"; what log lines and telemetry show.
    std::string_view kindName() const { return kindName(kind_); }
    static std::string_view kindName(Kind kind);

    const char* what() const noexcept override { return what_.c_str(); }

    std::string_view errorDomain() const override;
    int errorCode() const override;

    friend bool operator==(const TembraDatabaseError& a, const TembraDatabaseError& b) {
        return a.kind_ == b.kind_ && a.migrationId_ == b.migrationId_ &&
               a.underlying_ == b.underlying_;
    }

  private:
    TembraDatabaseError(Kind kind, std::string migrationId, std::string underlying);

    Kind kind_;
    std::string migrationId_;
    std::string underlying_;
    std::string what_;
};

}  // namespace TembraCore
