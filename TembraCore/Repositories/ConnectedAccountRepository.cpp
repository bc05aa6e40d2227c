#include "TembraCore/Repositories/ConnectedAccountRepository.h"

namespace TembraCore {

template class BaseRepository<ConnectedAccount>;

std::vector<ConnectedAccount> ConnectedAccountRepository::all() {
    return read([](SQLite::Connection& db) {
        return fetchRecords(db, "SELECT * FROM connected_accounts");
    });
}

}  // namespace TembraCore
