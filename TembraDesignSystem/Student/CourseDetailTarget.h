#pragma once

// A course whose detail is presented.

#include <string>

namespace TembraDesignSystem {

struct CourseDetailTarget {
    std::string id;
    friend bool operator==(const CourseDetailTarget&, const CourseDetailTarget&) = default;
};

}  // namespace TembraDesignSystem
