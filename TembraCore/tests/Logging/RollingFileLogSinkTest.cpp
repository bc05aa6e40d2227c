#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Logging/RollingFileLogSink.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

using namespace TembraCore;
using TembraCore::Testing::readFile;
using TembraCore::Testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

void writeLine(RollingFileLogSink& sink, std::string line) {
    Async::blockOn([&sink, line] { return sink.write(line); });
}

void fill(const fs::path& file, std::size_t bytes, char c) {
    std::ofstream(file, std::ios::binary) << std::string(bytes, c);
}

}  // namespace

TEST(RollingFileLogSink, CreatesAnOwnerOnlyFileAndAppendsToAnExistingOne) {
    TemporaryFolder folder;
    const auto logs = folder.path() / "Logs" / "Tembra";
    {
        RollingFileLogSink sink(logs, "tembra");
        writeLine(sink, "first");
    }
    RollingFileLogSink sink(logs, "tembra");
    writeLine(sink, "second\nstill second");
    EXPECT_EQ(readFile(logs / "tembra.log"), "first\nsecond\nstill second\n");
    struct stat info {};
    ASSERT_EQ(::stat((logs / "tembra.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(logs.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(RollingFileLogSink, RotatesBeforeALineWouldPassTheLimit) {
    TemporaryFolder folder;
    fill(folder.path() / "tembra.log", 1'048'000, 'a');
    RollingFileLogSink sink(folder.path(), "tembra");
    writeLine(sink, std::string(599, 'b'));
    EXPECT_EQ(fs::file_size(folder.path() / "tembra.1.log"), 1'048'000u);
    EXPECT_EQ(readFile(folder.path() / "tembra.log"), std::string(599, 'b') + "\n");

    // Exactly at the limit is still allowed: the test is "would pass", not "would reach".
    fill(folder.path() / "tembra.log", 1'048'000, 'c');
    RollingFileLogSink exact(folder.path(), "tembra");
    writeLine(exact, std::string(575, 'd'));
    EXPECT_EQ(fs::file_size(folder.path() / "tembra.log"), 1'048'576u);
}

TEST(RollingFileLogSink, ShiftsExistingFilesUpAndDropsTheOldest) {
    TemporaryFolder folder;
    RollingFileLogSink sink(folder.path(), "tembra");
    for (int index = 1; index <= 9; ++index) {
        if (index == 3)
            continue;  // a gap is carried along
        fill(sink.fileURL(index), 10, static_cast<char>('0' + index));
    }
    fill(sink.currentFileURL(), RollingFileLogSink::maxBytes, 'C');
    writeLine(sink, "new");
    EXPECT_EQ(readFile(sink.fileURL(1)), std::string(RollingFileLogSink::maxBytes, 'C'));
    EXPECT_EQ(readFile(sink.fileURL(2)), std::string(10, '1'));
    EXPECT_EQ(readFile(sink.fileURL(3)), std::string(10, '2'));
    EXPECT_FALSE(fs::exists(sink.fileURL(4)));
    EXPECT_EQ(readFile(sink.fileURL(5)), std::string(10, '4'));
    EXPECT_EQ(readFile(sink.fileURL(9)), std::string(10, '8'));
    EXPECT_FALSE(fs::exists(folder.path() / "tembra.10.log"));
    EXPECT_EQ(readFile(sink.currentFileURL()), "new\n");
}

TEST(RollingFileLogSink, AnOversizedLineGoesWholeIntoAFreshFile) {
    TemporaryFolder folder;
    RollingFileLogSink sink(folder.path(), "tembra");
    writeLine(sink, "");
    const std::string huge(RollingFileLogSink::maxBytes + 10, 'x');
    writeLine(sink, huge);
    EXPECT_EQ(readFile(sink.fileURL(1)), "\n");
    EXPECT_EQ(readFile(sink.currentFileURL()), huge + "\n");
}

TEST(RollingFileLogSink, DropsLinesWhileTheFolderCannotBeMadeAndRecoversAfter) {
    TemporaryFolder folder;
    const auto blocker = folder.path() / "Logs";
    fill(blocker, 1, 'x');  // a file where the folder should be
    RollingFileLogSink sink(blocker / "Tembra", "tembra");
    writeLine(sink, "lost");
    fs::remove(blocker);
    writeLine(sink, "kept");
    EXPECT_EQ(readFile(blocker / "Tembra" / "tembra.log"), "kept\n");
}
