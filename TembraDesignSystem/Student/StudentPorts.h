#pragma once

// How the student screens read and write terms, courses, coursework, the student home and the
// lecture library, and the routes they take out of themselves. The student screens' own work gives
// the readers and writers their operations.

#include <functional>
#include <memory>
#include <string>

namespace TembraDesignSystem {

class CourseReading {
  public:
    virtual ~CourseReading() = default;
};
class CourseWriting {
  public:
    virtual ~CourseWriting() = default;
};
// One object reading and writing terms, courses and class sessions.
class CourseReadingWriting : public CourseReading, public CourseWriting {};

class CourseworkReading {
  public:
    virtual ~CourseworkReading() = default;
};
class CourseworkWriting {
  public:
    virtual ~CourseworkWriting() = default;
};
class CourseworkReadingWriting : public CourseworkReading, public CourseworkWriting {};

class StudentDashboardReading {
  public:
    virtual ~StudentDashboardReading() = default;
};

class LectureLibraryReading {
  public:
    virtual ~LectureLibraryReading() = default;
};
class LectureLibraryWriting {
  public:
    virtual ~LectureLibraryWriting() = default;
};
class LectureNotesReading {
  public:
    virtual ~LectureNotesReading() = default;
};
class LectureReadingHeadReading {
  public:
    virtual ~LectureReadingHeadReading() = default;
};

// The lecture notes beside a lecture transcript. Callbacks run on the main thread.
struct LectureNotesSurface {
    std::shared_ptr<LectureNotesReading> reader;
    std::shared_ptr<LectureReadingHeadReading> head;
    std::function<void()> onOpenCoursework = [] {};
    std::shared_ptr<LectureLibraryWriting> writer;  // null: no writer
};

// Routes the student screens take out of themselves; callbacks run on the main thread.
struct StudentSectionRoutes {
    std::function<void()> openSchedule = [] {};
    std::function<void()> openCoursework = [] {};
    std::function<void()> openLectures = [] {};
    std::function<void()> openRecord = [] {};
    // The course id and class session id of the session to join and record.
    std::function<void(const std::string&, const std::string&)> joinAndRecordSession =
        [](const std::string&, const std::string&) {};
    std::function<void(const std::string& courseId)> openCourse;  // empty: absent
};

}  // namespace TembraDesignSystem
