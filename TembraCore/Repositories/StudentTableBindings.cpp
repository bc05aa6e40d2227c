#include "TembraCore/Repositories/StudentTableBindings.h"

namespace TembraCore {

template class BaseRepository<Term>;
template class SyncedRepository<Term>;
template class BaseRepository<Course>;
template class SyncedRepository<Course>;
template class BaseRepository<ClassSession>;
template class SyncedRepository<ClassSession>;
template class BaseRepository<Coursework>;
template class SyncedRepository<Coursework>;

}  // namespace TembraCore
