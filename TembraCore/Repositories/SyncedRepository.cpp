#include "TembraCore/Repositories/SyncedRepository.h"

#include "TembraCore/Database/Migrations/MigrationRunner.h"

namespace TembraCore {

int currentSyncSchemaVersion() {
    return static_cast<int>(schemaVersion);
}

}  // namespace TembraCore
