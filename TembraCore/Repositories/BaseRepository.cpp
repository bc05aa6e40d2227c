#include "TembraCore/Repositories/BaseRepository.h"

namespace TembraCore {

std::string repositoryInsertStatement(std::string_view table, const ColumnValues& columns,
                                      InsertConflict conflict) {
    std::string names, marks;
    for (const auto& column : columns) {
        names += (names.empty() ? "" : ", ") + SQLite::quoteIdentifier(column.first);
        marks += marks.empty() ? "?" : ", ?";
    }
    const char* verb = conflict == InsertConflict::replace  ? "INSERT OR REPLACE INTO "
                       : conflict == InsertConflict::ignore ? "INSERT OR IGNORE INTO "
                                                            : "INSERT INTO ";
    return verb + SQLite::quoteIdentifier(table) + " (" + names + ") VALUES (" + marks + ")";
}

RepositoryCore::RepositoryCore(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                               std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                               bool hasAuditLog, RepositoryTelemetry telemetry,
                               std::string tableName)
    : pool_(std::move(pool)),
      identity_(std::move(identity)),
      authorizationPolicy_(std::move(authorizationPolicy)),
      telemetry_(std::move(telemetry)),
      hasAuditLog_(hasAuditLog),
      tableName_(std::move(tableName)),
      log_("repo") {}

void RepositoryCore::performWrite(MutationOp op,
                                  const std::function<void(SQLite::Connection&)>& body) {
    const auto start = std::chrono::steady_clock::now();
    const AuthorizationRequest request{op, identity_, tableName_, hasAuditLog_};
    try {
        authorizationPolicy_->authorize(request);
    } catch (...) {
        const auto denial = std::current_exception();
        try {
            writeAuditRow(request);
        } catch (...) {
            // A lost denial record must not change what the caller is told.
        }
        fail(op, start, denial);
    }
    try {
        pool_->write([&](SQLite::Connection& db) {
            authorizationPolicy_->record(request, AuthorizationDecision::allow, db);
            body(db);
        });
    } catch (...) {
        fail(op, start, std::current_exception());
    }
    reportTelemetry(op, start, true, std::nullopt, std::nullopt);
}

void RepositoryCore::fail(MutationOp op, std::chrono::steady_clock::time_point start,
                          std::exception_ptr error) {
    auto converted = TembraDatabaseError::from(error);
    std::optional<std::int64_t> code;
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::Error& sqliteError) {
        code = sqliteError.primaryCode();
    } catch (...) {
    }
    reportTelemetry(op, start, false, converted, code);
    throw converted;
}

void RepositoryCore::writeAuditRow(const AuthorizationRequest& request) {
    pool_->write([&](SQLite::Connection& db) {
        authorizationPolicy_->record(request, AuthorizationDecision::deny, db);
    });
}

void RepositoryCore::reportTelemetry(MutationOp op, std::chrono::steady_clock::time_point start,
                                     bool success, std::optional<TembraDatabaseError> failure,
                                     std::optional<std::int64_t> sqliteCode) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - start);
    const double durationMs = static_cast<double>(elapsed.count()) / 1'000'000.0;
    std::string line = tableName_ + " " + std::string(rawValue(op));
    if (!failure) {
        if (telemetry_)
            telemetry_(RepositoryTelemetryEvent{tableName_, op, durationMs, true, std::nullopt,
                                                sqliteCode});
        log_.debug(line + " success=true");
        return;
    }
    line += " success=false reason=" + std::string(failure->kindName());
    if (failure->kind() == TembraDatabaseError::Kind::unknown)
        line += " code=" + (sqliteCode ? std::to_string(*sqliteCode) : std::string("none"));
    if (telemetry_)
        telemetry_(RepositoryTelemetryEvent{tableName_, op, durationMs, success, std::move(failure),
                                            sqliteCode});
    log_.warn(line);
}

}  // namespace TembraCore
