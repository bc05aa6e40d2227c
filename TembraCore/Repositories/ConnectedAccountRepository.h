#pragma once

#include <vector>

#include "TembraCore/Models/AccountRecords.h"
#include "TembraCore/Repositories/BaseRepository.h"

namespace TembraCore {

extern template class BaseRepository<ConnectedAccount>;

// The calendar accounts connected to this account (account file), keyed by their source subject.
class ConnectedAccountRepository : public BaseRepository<ConnectedAccount> {
  public:
    using BaseRepository::BaseRepository;

    // Every connected account, in no particular order.
    std::vector<ConnectedAccount> all();
};

}  // namespace TembraCore
