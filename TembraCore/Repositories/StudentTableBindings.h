#pragma once

#include "TembraCore/Models/StudentRecords.h"
#include "TembraCore/Repositories/SyncedRepository.h"

namespace TembraCore {

// Compiled once, in StudentTableBindings.cpp.
extern template class BaseRepository<Term>;
extern template class SyncedRepository<Term>;
extern template class BaseRepository<Course>;
extern template class SyncedRepository<Course>;
extern template class BaseRepository<ClassSession>;
extern template class SyncedRepository<ClassSession>;
extern template class BaseRepository<Coursework>;
extern template class SyncedRepository<Coursework>;

// The student store's tables, bound to their record types with the synced write rules and no
// queries of their own yet: the account jobs and the cloud sync need only the generic reads and
// writes.
class TermRepository : public SyncedRepository<Term> {
  public:
    using SyncedRepository::SyncedRepository;
};

class CourseRepository : public SyncedRepository<Course> {
  public:
    using SyncedRepository::SyncedRepository;
};

class ClassSessionRepository : public SyncedRepository<ClassSession> {
  public:
    using SyncedRepository::SyncedRepository;
};

class CourseworkRepository : public SyncedRepository<Coursework> {
  public:
    using SyncedRepository::SyncedRepository;
};

}  // namespace TembraCore
