// Complete-or-nothing output file: content on success, no file left on any failure.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "error.h"
#include "output_file.h"
#include "support/files.h"

namespace fs = std::filesystem;
using kestrelon::FatalError;
using kestrelon::OutputFile;
using kestrelon::testing_support::slurp;

namespace {

fs::path scratchDir(const std::string& name) {
    fs::path dir = fs::path(KESTRELON_WORK_DIR) / ("output_file_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace

TEST(OutputFile, CommitLeavesExactlyTheWrittenBytesAndTruncatesOldContent) {
    fs::path p = scratchDir("commit") / "out.txt";
    std::ofstream(p) << "old content that is longer than the new one\n";
    {
        OutputFile out(p.string(), "unused\n");
        out.stream() << "a\tb\n" << 1.5 << '\n';
        out.commit();
    }
    EXPECT_EQ(slurp(p), "a\tb\n1.5\n");
}

TEST(OutputFile, FailedOpenThrowsTheCallersTextOnStderrWithStatusOne) {
    fs::path p = scratchDir("open") / "no_such_dir" / "out.txt";
    try {
        OutputFile out(p.string(), "Could not open output file: " + p.string() + "\n");
        FAIL() << "open of a path in a missing directory succeeded";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.text(), "Could not open output file: " + p.string() + "\n");
        EXPECT_EQ(e.stream(), kestrelon::Stream::Err);
        EXPECT_EQ(e.status(), 1);
    }
    EXPECT_FALSE(fs::exists(p));
}

TEST(OutputFile, AbandonedFileIsRemoved) {
    fs::path p = scratchDir("abandon") / "out.txt";
    std::ofstream(p) << "previous run\n";
    try {
        OutputFile out(p.string(), "unused\n");
        out.stream() << "half of a result";
        kestrelon::fail("stopped while writing\n");
    } catch (const FatalError&) {
    }
    EXPECT_FALSE(fs::exists(p));
}

// A write that the file system refuses (here: the file-size limit) must be a
// fatal error with the path, and the partial file must be gone. Runs in a
// child process because the limit is process-wide.
TEST(OutputFile, FailedWriteRemovesThePartialFileAndNamesThePath) {
    fs::path p = scratchDir("write") / "out.txt";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // make the oversized write fail with EFBIG instead
        rlimit limit{100, 100};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        try {
            OutputFile out(p.string(), "unused\n");
            out.stream() << std::string(5000, 'x');
            out.commit();
        } catch (const FatalError& e) {
            bool right = e.text() == "Could not write output file: " + p.string() + "\n" &&
                         e.status() == 1 && e.stream() == kestrelon::Stream::Err;
            _exit(right ? 0 : 11);
        }
        _exit(12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(p));
}
