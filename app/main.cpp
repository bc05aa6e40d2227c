#include <string>
#include <vector>

#include "TembraApp/Shell/ApplicationEntry.h"

int main(int argc, char** argv) {
    return TembraApp::runApplication(std::vector<std::string>(argv, argv + argc));
}
