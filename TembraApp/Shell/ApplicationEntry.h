#pragma once

#include <string>
#include <vector>

namespace TembraApp {

// The application entry: settles the duplicate-instance question, installs the rolling log file,
// logs the launch lines, judges the previous exit, arms crash reporting, and stops gracefully.
// Returns the process exit status.
int runApplication(const std::vector<std::string>& arguments);

}  // namespace TembraApp
