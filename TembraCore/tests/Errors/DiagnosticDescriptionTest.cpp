#include "TembraCore/Errors/DiagnosticDescription.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <ios>
#include <stdexcept>
#include <system_error>

namespace TembraCore {
namespace {

struct Outer {
    struct TimedOut : std::runtime_error {
        TimedOut() : std::runtime_error("timed out") {}
    };
};

struct OwnError : std::exception, DiagnosableError {
    std::string_view errorDomain() const override { return "Tests.OwnError"; }
    int errorCode() const override { return 7; }
};

std::exception_ptr capture(auto&& throwing) {
    try {
        throwing();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A chain of `length` errors, each nesting the next; the last is ENOENT when `posixLast`.
std::exception_ptr chain(int length, bool posixLast = true) {
    return capture([&] {
        if (length == 1) {
            if (posixLast) {
                throw std::system_error(ENOENT, std::generic_category(), "open");
            }
            throw std::runtime_error("innermost");
        }
        try {
            std::rethrow_exception(chain(length - 1, posixLast));
        } catch (...) {
            std::throw_with_nested(std::runtime_error("level"));
        }
    });
}

std::optional<int> posixCodeOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return posixCode(thrown);
    }
}

TEST(DiagnosticDescriptionTest, FileSystemErrorOverPosixErrorGivesFivePartsInOrder) {
    auto error = capture([] {
        try {
            throw std::system_error(ENOENT, std::generic_category(), "open");
        } catch (...) {
            std::throw_with_nested(std::filesystem::filesystem_error(
                "copy", "/tmp/missing", std::make_error_code(std::io_errc::stream)));
        }
    });
    EXPECT_EQ(diagnosticDescription(error),
              "type=filesystem_error domain=iostream code=1 cocoa=1 errno=2");
}

TEST(DiagnosticDescriptionTest, FileSystemErrorWithPosixCodeReportsItAsBothCodes) {
    std::filesystem::filesystem_error error(
        "remove", "/tmp/missing", std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(diagnosticDescription(error),
              "type=filesystem_error domain=generic code=2 cocoa=2 errno=2");
}

TEST(DiagnosticDescriptionTest, OwnErrorGivesExactlyThreeParts) {
    EXPECT_EQ(diagnosticDescription(OwnError()), "type=OwnError domain=Tests.OwnError code=7");
}

TEST(DiagnosticDescriptionTest, NestedTypeKeepsItsEnclosingClass) {
    EXPECT_EQ(diagnosticDescription(Outer::TimedOut()),
              "type=Outer.TimedOut domain=TembraCore.Outer.TimedOut code=0");
    std::ios_base::failure streamFailure("read");
    EXPECT_EQ(diagnosticDescription(streamFailure), "type=ios_base.failure domain=iostream code=1");
}

TEST(DiagnosticDescriptionTest, StandardErrorsNameTheirTypeAndDomain) {
    EXPECT_EQ(diagnosticDescription(std::runtime_error("x")),
              "type=runtime_error domain=std.runtime_error code=0");
    EXPECT_EQ(diagnosticDescription(std::system_error(EACCES, std::system_category())),
              "type=system_error domain=system code=13 errno=13");
    EXPECT_EQ(diagnosticDescription(std::system_error(std::make_error_code(std::io_errc::stream))),
              "type=system_error domain=iostream code=1");
}

TEST(DiagnosticDescriptionTest, NestingWrapperIsNotTheReportedType) {
    auto error = capture([] {
        try {
            throw std::runtime_error("inner");
        } catch (...) {
            std::throw_with_nested(OwnError());
        }
    });
    EXPECT_EQ(diagnosticDescription(error), "type=OwnError domain=Tests.OwnError code=7");
}

TEST(DiagnosticDescriptionTest, PosixSearchLooksAtEightErrorsAtMost) {
    EXPECT_EQ(posixCodeOf(chain(1)), ENOENT);
    EXPECT_EQ(posixCodeOf(chain(8)), ENOENT);
    EXPECT_EQ(posixCodeOf(chain(9)), std::nullopt);
    EXPECT_EQ(posixCodeOf(chain(8, false)), std::nullopt);
    EXPECT_EQ(diagnosticDescription(chain(8)),
              "type=runtime_error domain=std.runtime_error code=0 errno=2");
    EXPECT_EQ(diagnosticDescription(chain(9)),
              "type=runtime_error domain=std.runtime_error code=0");
}

TEST(DiagnosticDescriptionTest, NestedValueThatIsNoErrorEndsTheSearch) {
    auto error = capture([] {
        try {
            throw 42;
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    });
    EXPECT_EQ(posixCodeOf(error), std::nullopt);
    EXPECT_EQ(diagnosticDescription(error), "type=runtime_error domain=std.runtime_error code=0");
}

TEST(DiagnosticDescriptionTest, AnythingThrownIsDescribed) {
    EXPECT_EQ(diagnosticDescription(std::exception_ptr()), "type=unknown domain=unknown code=0");
    EXPECT_EQ(diagnosticDescription(std::make_exception_ptr(42)), "type=int domain=unknown code=0");
    EXPECT_EQ(diagnosticDescription(std::make_exception_ptr(OwnError())),
              "type=OwnError domain=Tests.OwnError code=7");
}

}  // namespace
}  // namespace TembraCore
