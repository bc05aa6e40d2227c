#pragma once

#include <filesystem>

#include "TembraCore/Host/HostEnvironmentProviding.h"

namespace TembraCore::Testing {

// A host whose every folder lies under one root, so a test or benchmark owns all it writes.
struct FolderHost : HostEnvironmentProviding {
    explicit FolderHost(std::filesystem::path root) : root(std::move(root)) {}
    std::filesystem::path applicationSupportDirectory() const override { return root; }
    std::filesystem::path logsDirectory() const override { return root / "logs"; }
    std::filesystem::path cachesDirectory() const override { return root / "caches"; }
    std::filesystem::path appSupportDirectory() const override { return root / "Tembra"; }
    std::filesystem::path sharedContainerDirectory() const override { return root; }
    std::filesystem::path root;
};

}  // namespace TembraCore::Testing
