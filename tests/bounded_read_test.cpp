// Whole-file reads with a size bound: exact at the bound, refused one byte past it,
// for files whose size is known and for sources read to their end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bounded_read.h"

namespace fs = std::filesystem;
using kestrelon::readBounded;
using kestrelon::ReadOutcome;

namespace {

// A path that reads as a pipe holding `bytes` and then its end.
struct PipeSource {
    explicit PipeSource(const std::string& bytes) {
        if (pipe(fds) != 0) return;
        if (write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return;
        close(fds[1]);
        fds[1] = -1;
    }
    ~PipeSource() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fds[0]); }
    int fds[2] = {-1, -1};
};

}  // namespace

TEST(BoundedRead, ExactlyTheBoundReadsAndOneByteMoreIsRefused) {
    const fs::path dir = fs::path(KESTRELON_WORK_DIR) / "bounded_read";
    fs::remove_all(dir);
    fs::create_directories(dir);
    constexpr std::size_t limit = 3000;
    for (std::size_t size : {std::size_t{0}, limit - 1, limit, limit + 1}) {
        SCOPED_TRACE(size);
        std::string bytes(size, 'x');
        for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>('a' + k % 26);
        const ReadOutcome expected = size > limit ? ReadOutcome::TooLarge : ReadOutcome::Read;
        std::ofstream(dir / "file", std::ios::binary) << bytes;
        std::string text = "stale";
        EXPECT_EQ(readBounded((dir / "file").string(), limit, text), expected);
        EXPECT_EQ(text, expected == ReadOutcome::Read ? bytes : "");
        PipeSource pipe(bytes);
        text = "stale";
        EXPECT_EQ(readBounded(pipe.path(), limit, text), expected);
        EXPECT_EQ(text, expected == ReadOutcome::Read ? bytes : "");
    }
    std::string text;
    EXPECT_EQ(readBounded("/dev/zero", limit, text), ReadOutcome::TooLarge);
    EXPECT_EQ(readBounded(dir.string(), limit, text), ReadOutcome::CannotOpen);
    EXPECT_EQ(readBounded((dir / "missing").string(), limit, text), ReadOutcome::CannotOpen);
    EXPECT_EQ(kestrelon::sizeLimitText(std::size_t(1) << 30), "1073741824 bytes (1 GiB)");
}

// A file large enough to be mapped reads the same bytes as one that is read, and one
// FileBytes taken again for a small file after a large one releases each kind rightly.
TEST(BoundedRead, MappedLargeFilesReadTheSameBytes) {
    const fs::path dir = fs::path(KESTRELON_WORK_DIR) / "bounded_read_mapped";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string large((std::size_t(1) << 20) + 7, ' ');
    for (std::size_t k = 0; k < large.size(); ++k) large[k] = static_cast<char>('0' + k % 61);
    std::ofstream(dir / "large", std::ios::binary) << large;
    std::ofstream(dir / "small", std::ios::binary) << "small";
    kestrelon::FileBytes bytes;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(readBounded((dir / "large").string(), std::size_t(1) << 30, bytes), ReadOutcome::Read);
        EXPECT_TRUE(bytes.view() == large);
        ASSERT_EQ(readBounded((dir / "small").string(), std::size_t(1) << 30, bytes), ReadOutcome::Read);
        EXPECT_EQ(bytes.view(), "small");
    }
    EXPECT_EQ(readBounded((dir / "large").string(), large.size() - 1, bytes), ReadOutcome::TooLarge);
    EXPECT_TRUE(bytes.view().empty());
}
