#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/Migrations/MigrationSupport.h"
#include "TembraCore/Database/Migrations/Migrations.h"

namespace TembraCore {

using MigrationSupport::executeAll;

// One rule per scope and key: with two rows for a pair, a lookup could find an older "allow"
// instead of the newer "deny". Older writers could leave such pairs, so they are settled first:
// the newest write stays (then the greatest id). An absent key and the empty key are one pair.
void M0041_ConsentPolicyScopeUnique::apply(SQLite::Connection& db) {
    executeAll(db, {
                       "DELETE FROM consent_policies WHERE id IN ( SELECT id FROM ( SELECT id, "
                       "ROW_NUMBER() OVER ( PARTITION BY scope, IFNULL(scope_key, '') ORDER BY "
                       "updated_at_ms DESC NULLS LAST, id DESC ) AS rn FROM consent_policies ) "
                       "WHERE rn > 1 );",
                       "CREATE UNIQUE INDEX ux_consent_policies_scope ON "
                       "consent_policies(scope, IFNULL(scope_key, ''));",
                   });
}

}  // namespace TembraCore
