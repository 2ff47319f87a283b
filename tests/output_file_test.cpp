// Complete-or-nothing output file: the new content or the old one under the final
// name, never a part, and no temporary left after any failure a process survives.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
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

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Runs `body` in a child process (for process-wide limits and signals) and returns
// its wait status.
int inChild(const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

}  // namespace

TEST(OutputFile, CommitReplacesTheOldContentWithTheUsualPermissionsAndLeavesNothingElse) {
    const fs::path dir = scratchDir("commit");
    const fs::path p = dir / "out.txt";
    std::ofstream(p) << "old content that is longer than the new one\n";
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    {
        OutputFile out(p.string(), "unused\n");
        EXPECT_EQ(fs::path(out.temporaryPath()).parent_path(), dir);
        EXPECT_EQ(fs::path(out.temporaryPath()).filename().string().rfind(".out.txt.tmp.", 0), 0u);
        out.stream() << "a\tb\n" << 1.5 << '\n' << std::string(200000, 'z');
        // Nothing shows under the final name until the commit.
        EXPECT_EQ(slurp(p), "old content that is longer than the new one\n");
        out.commit();
    }
    EXPECT_EQ(slurp(p), "a\tb\n1.5\n" + std::string(200000, 'z'));
    EXPECT_EQ(entries(dir), std::set<std::string>{"out.txt"});
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(OutputFile, UnopenablePathsThrowTheCallersTextAndTouchNothing) {
    const fs::path dir = scratchDir("open");
    fs::create_directory(dir / "a_directory");
    std::ofstream(dir / "a_directory" / "inside") << "kept\n";
    for (const fs::path& p : {dir / "no_such_dir" / "out.txt", dir / "a_directory", fs::path("")}) {
        SCOPED_TRACE(p.string());
        try {
            OutputFile out(p.string(), "Could not open output file: " + p.string() + "\n");
            FAIL() << "opened";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.text(), "Could not open output file: " + p.string() + "\n");
            EXPECT_EQ(e.stream(), kestrelon::Stream::Err);
            EXPECT_EQ(e.status(), 1);
        }
    }
    EXPECT_EQ(entries(dir), std::set<std::string>{"a_directory"});
    EXPECT_EQ(slurp(dir / "a_directory" / "inside"), "kept\n");
}

TEST(OutputFile, AbandonedFileLeavesThePreviousContent) {
    const fs::path dir = scratchDir("abandon");
    const fs::path p = dir / "out.txt";
    std::ofstream(p) << "previous run\n";
    try {
        OutputFile out(p.string(), "unused\n");
        out.stream() << "half of a result";
        out.finish();  // even a finished file is only a temporary until committed
        kestrelon::fail("stopped while writing\n");
    } catch (const FatalError&) {}
    EXPECT_EQ(slurp(p), "previous run\n");
    EXPECT_EQ(entries(dir), std::set<std::string>{"out.txt"});
}

// A write that the file system refuses (the file-size limit, its signal ignored) is a
// fatal error naming the final path; the previous file stays and the temporary goes.
TEST(OutputFile, RefusedWriteNamesThePathAndKeepsThePreviousFile) {
    const fs::path dir = scratchDir("write");
    const fs::path p = dir / "out.txt";
    std::ofstream(p) << "previous run\n";
    const int status = inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        try {
            OutputFile out(p.string(), "unused\n");
            out.stream() << std::string(70000, 'x');
            out.commit();
        } catch (const FatalError& e) {
            _exit(e.text() == "Could not write output file: " + p.string() + "\n" && e.status() == 1 ? 0 : 11);
        }
        _exit(12);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp(p), "previous run\n");
    EXPECT_EQ(entries(dir), std::set<std::string>{"out.txt"});
}

// A caught signal while files are open removes their temporaries, then ends the
// process by that same signal.
TEST(OutputFile, CaughtSignalRemovesTheTemporariesAndStillEndsTheProcess) {
    const fs::path dir = scratchDir("signal");
    std::ofstream(dir / "a.txt") << "old a\n";
    for (int sig : {SIGTERM, SIGINT, SIGXFSZ, SIGPIPE}) {
        SCOPED_TRACE(sig);
        const int status = inChild([&] {
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            OutputFile a((dir / "a.txt").string(), "unused\n");
            OutputFile b((dir / "b.txt").string(), "unused\n");
            a.stream() << "new a\n";
            a.finish();
            b.stream() << "new b, half";
            raise(sig);
            _exit(20);
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(slurp(dir / "a.txt"), "old a\n");
        EXPECT_EQ(entries(dir), std::set<std::string>{"a.txt"});
    }
}

TEST(OutputFile, CommitTogetherRenamesBoth) {
    const fs::path dir = scratchDir("together");
    std::ofstream(dir / "a") << "old A";
    {
        OutputFile a((dir / "a").string(), "unused\n");
        OutputFile b((dir / "b").string(), "unused\n");
        a.stream() << "A";
        b.stream() << "B";
        kestrelon::commitTogether(a, b);
    }
    EXPECT_EQ(slurp(dir / "a"), "A");
    EXPECT_EQ(slurp(dir / "b"), "B");
    EXPECT_EQ(entries(dir), (std::set<std::string>{"a", "b"}));
}

// The second name is taken by a directory after its file was opened: its rename fails,
// and the first name, already renamed over, gets back what it held: an earlier file, a
// link (itself, not its target), or nothing.
TEST(OutputFile, CommitTogetherWhoseSecondRenameFailsPutsTheFirstNameBack) {
    enum class Earlier { None, File, Link };
    for (Earlier earlier : {Earlier::None, Earlier::File, Earlier::Link}) {
        SCOPED_TRACE(int(earlier));
        const fs::path dir = scratchDir("together_fails");
        std::set<std::string> expected{"b"};
        if (earlier == Earlier::File) std::ofstream(dir / "a") << "old A";
        if (earlier == Earlier::Link) fs::create_symlink("target", dir / "a");
        if (earlier != Earlier::None) expected.insert("a");
        try {
            OutputFile a((dir / "a").string(), "unused\n");
            OutputFile b((dir / "b").string(), "unused\n");
            a.stream() << "A2";
            b.stream() << "B2";
            fs::create_directory(dir / "b");
            kestrelon::commitTogether(a, b);
            FAIL() << "committed over a directory";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.text(), "Could not write output file: " + (dir / "b").string() + "\n");
        }
        EXPECT_EQ(entries(dir), expected);
        EXPECT_TRUE(fs::is_directory(dir / "b"));
        if (earlier == Earlier::File) {
            EXPECT_EQ(slurp(dir / "a"), "old A");
        }
        if (earlier == Earlier::Link) {
            EXPECT_EQ(fs::read_symlink(dir / "a"), "target");
        }
    }
}

// Names are checked against the directory's limits, the temporary's longest name and
// path included: the longest name that fits passes, one byte more does not, and a path
// whose temporary would not fit is refused though the path itself would.
TEST(OutputFile, OutputNamesBeyondTheFileSystemLimitsAreRefused) {
    const fs::path dir = scratchDir("names");
    const std::string base = dir.string() + "/";
    const long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
    const long pathMax = pathconf(dir.c_str(), _PC_PATH_MAX);
    ASSERT_EQ(nameMax, 255);
    ASSERT_EQ(pathMax, 4096);
    // The temporary's longest name is ".<name>.tmp.<pid>.<20 digits>" cut to 255 bytes.
    const std::size_t suffix = std::string(".tmp.").size() + std::to_string(getpid()).size() + 1 + 20;
    // Nested directories need not exist: the system's limits then stand. 3900 bytes of
    // directories leave 195 for a name and its temporary's path room for 194 - suffix.
    std::string deep = base;
    while (deep.size() + 100 < 3900) deep += std::string(99, 'd') + "/";
    deep += std::string(3900 - deep.size() - 1, 'e') + "/";
    ASSERT_EQ(deep.size(), 3900u);
    const std::string pathRefused =
        "Output file path too long (the file system allows " + std::to_string(4095 - 1 - suffix) + " bytes for it): ";
    struct Case {
        std::string path;
        std::string err;  // empty: accepted
    };
    const Case cases[] = {
        {base + "model.pxml.en", ""},
        {base + std::string(255, 'n'), ""},
        {base + std::string(256, 'n'), "Output file name too long (the file system allows 255 bytes): "},
        {deep + std::string(194 - suffix, 'x'), ""},
        {deep + std::string(195 - suffix, 'x'), pathRefused},
        {deep + std::string(195, 'x'), pathRefused},  // fits itself, its temporary does not
        {deep + std::string(200, 'x'), pathRefused},  // beyond the limit itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        try {
            kestrelon::requireWritableOutputName(c.path);
            EXPECT_EQ(c.err, "");
        } catch (const FatalError& e) {
            EXPECT_EQ(e.text(), c.err + c.path + "\n");
            EXPECT_EQ(e.stream(), kestrelon::Stream::Err);
            EXPECT_EQ(e.status(), 1);
        }
    }
    EXPECT_TRUE(entries(dir).empty());
}
