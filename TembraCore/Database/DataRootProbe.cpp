#include "TembraCore/Database/DataRootProbe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <system_error>

#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Errors/DiagnosticDescription.h"
#include "TembraCore/Files/PrivateFiles.h"

namespace TembraCore::DataRootProbe {

namespace {

std::string probeName() {
    std::string name = UUID::random().text();
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return ".tembra-write-probe-" + name;
}

[[noreturn]] void throwErrno(const char* operation, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(operation, path,
                                            std::error_code(errno, std::generic_category()));
}

void writeEmptyFile(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        throwErrno("write probe file", file);
    }
    if (::close(descriptor) != 0) {
        throwErrno("write probe file", file);
    }
}

void deleteFile(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0) {
        throwErrno("delete probe file", file);
    }
}

}  // namespace

Outcome probe(const std::filesystem::path& dataRoot) {
    try {
        const auto file = dataRoot / probeName();
        createPrivateDirectories(dataRoot);
        writeEmptyFile(file);
        deleteFile(file);
        return Writable{};
    } catch (...) {
        return Unwritable{diagnosticDescription(std::current_exception())};
    }
}

TembraError startupError(bool dataRootProbeFailed, std::int64_t failedRelocationLegs) {
    if (dataRootProbeFailed || failedRelocationLegs > 0) {
        return TembraError(TembraError::DataProblem::dataRootUnavailable);
    }
    return TembraError(TembraError::Auth::providerUnavailable);
}

}  // namespace TembraCore::DataRootProbe
