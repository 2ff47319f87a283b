// The real binary under the faults a batch run meets: failures and signals that must leave
// earlier outputs as they were, a reader that closes the pipe early, links at the output
// paths, endless inputs, and a file called "none" beside the input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "input/pxml_fixture.h"
#include "support/locking_child.h"
#include "support/run_binary.h"
#include "support/sanitizers.h"
#include "support/unprivileged_place.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using testing::freshDir;
using testing::runBinary;
using testing::runKestrelon;
using testing::RunOptions;
using testing::RunResult;
using testing::slurp;
using testing::writeText;

const std::string kEarlierEnergies = "earlier energies\n";
const std::string kEarlierModel = "REMARK   6 Energy=1\nearlier model\n";
const std::string kPlacementDone = "Finished calculating E_ALL-ATOM.\n\n";

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string example(const std::string& stem) { return slurp(fs::path(KESTRELON_EXAMPLES) / (stem + ".pxml")); }

// Applies `edit` to every backbone coordinate line (x, y, z parsed; written back in
// the input's 8-column fields).
std::string editCoordinates(const std::string& text, const std::function<void(double*)>& edit) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("ATOM", 0) == 0 && line.size() >= 54) {
            double xyz[3];
            for (int c = 0; c < 3; ++c) xyz[c] = std::stod(line.substr(30 + 8 * c, 8));
            edit(xyz);
            char fields[64];
            std::snprintf(fields, sizeof fields, "%8.2f%8.2f%8.2f", xyz[0], xyz[1], xyz[2]);
            line = line.substr(0, 30) + fields + line.substr(54);
        }
        out += line + "\n";
    }
    return out;
}

// Every residue letter replaced by J, which is no amino acid: each pass over the
// residues, the model file's writing included, then prints one line per residue.
std::string allIllegal(const std::string& text) {
    std::string out = text;
    const std::size_t open = out.find("<amino_acids>") + 13;
    const std::size_t close = out.find("</amino_acids>");
    for (std::size_t i = open; i < close; ++i) {
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = 'J';
    }
    return out;
}

// A complete library (rank 0 of every bin of every type) that differs from the fallback
// rotamers, so that a run with it scores otherwise than a run with none.
std::string uniformLibrary() {
    std::string library;
    for (int type = 0; type < 20; ++type)
        for (int phi = 0; phi < 37; ++phi)
            for (int psi = 0; psi < 37; ++psi)
                library += std::to_string(type) + " " + std::to_string(phi) + " " + std::to_string(psi) +
                           " 0 1.0 -60 -60 -60 -60 0 0 0 0\n";
    return library;
}

struct Outputs {
    std::string en;
    std::string pdb;
};

// The files a plain run of `text` writes, for comparison; with `library`, a run with that
// library text (as "library.txt").
Outputs referenceRun(const std::string& name, const std::string& text, const std::string& library = "") {
    const fs::path dir = freshDir(name + "_reference");
    writeText(dir / "model.pxml", text);
    std::vector<std::string> args{"model.pxml"};
    if (!library.empty()) {
        writeText(dir / "library.txt", library);
        args.push_back("library.txt");
    }
    const RunResult r = runKestrelon(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return {slurp(dir / "model.pxml.en"), slurp(dir / "model.pxml.pdb")};
}

// `dir` given model.pxml and the outputs of an earlier run under both names.
fs::path withEarlierOutputsIn(const fs::path& dir, const std::string& text) {
    writeText(dir / "model.pxml", text);
    writeText(dir / "model.pxml.en", kEarlierEnergies);
    writeText(dir / "model.pxml.pdb", kEarlierModel);
    return dir;
}

// A fresh directory holding model.pxml and the outputs of an earlier run under both names.
fs::path withEarlierOutputs(const std::string& name, const std::string& text) {
    return withEarlierOutputsIn(freshDir(name), text);
}

// Whatever stops a run before its files are committed, a failure or a signal, the
// earlier outputs stay as they were and nothing else is left in the directory.
TEST(CommitGuarantee, FailedOrStoppedRunKeepsEarlierOutputsAndLeavesNothingElse) {
    struct Case {
        const char* name;
        std::string input;
        RunOptions options;
        int status;
        int signal;
        std::string err;
        const char* directoryAt;        // an output name taken by a directory, or nullptr
        bool readOnlyEnergies = false;  // the earlier energies file may not be written
    };
    const std::string ubiquitin = example("1ubq_A");
    const Case cases[] = {
        {"refused_write",
         ubiquitin,
         {.fileSizeLimit = 4096},
         1,
         0,
         "Could not write output file: model.pxml.pdb\n",
         nullptr},
        {"file_size_signal", ubiquitin, {.fileSizeLimit = 4096, .fileSizeSignal = true}, -1, SIGXFSZ, "", nullptr},
        {"model_name_is_a_directory",
         ubiquitin,
         {},
         1,
         0,
         "Could not open output file: model.pxml.pdb\n",
         "model.pxml.pdb"},
        {"energies_name_is_a_directory", ubiquitin, {}, 1, 0, "Could not open output file\n", "model.pxml.en"},
        {"energies_file_read_only",
         ubiquitin,
         {.unprivileged = true},
         1,
         0,
         "Could not open output file\n",
         nullptr,
         true},
        // -1100 Å in x: valid in the input's fields, beyond the output's.
        {"coordinate_too_wide",
         editCoordinates(ubiquitin, [](double* xyz) { xyz[0] -= 1100.0; }),
         {},
         1,
         0,
         "Atom N of residue 1 (MET) has x = -1072.660, outside the -999.999 to 9999.999 a PDB coordinate "
         "field can hold; no output file written.\n",
         nullptr},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("guarantee_") + c.name;
        std::optional<testing::UnprivilegedPlace> place;
        if (c.options.unprivileged) {
            place.emplace(name);
            if (!place->unavailable().empty()) {
                skipped += std::string(c.name) + ": " + place->unavailable() + "\n";
                continue;
            }
        }
        const fs::path dir = place ? withEarlierOutputsIn(place->dir(), c.input) : withEarlierOutputs(name, c.input);
        if (c.directoryAt) {
            fs::remove(dir / c.directoryAt);
            fs::create_directory(dir / c.directoryAt);
        }
        if (c.readOnlyEnergies) {
            // The directory is open to all (an unprivileged run could otherwise
            // create nothing); only the earlier file is protected.
            fs::permissions(dir, fs::perms::all);
            fs::permissions(dir / "model.pxml.en",
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
        const RunResult r = runBinary(place ? place->binary() : KESTRELON_BINARY, {"model.pxml"}, dir, c.options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(endsWith(r.out, kPlacementDone))
            << r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 200));
        for (const auto& [file, earlier] :
             {std::pair{"model.pxml.en", &kEarlierEnergies}, std::pair{"model.pxml.pdb", &kEarlierModel}}) {
            if (c.directoryAt && std::string(c.directoryAt) == file) {
                EXPECT_TRUE(fs::is_directory(dir / file));
                EXPECT_TRUE(fs::is_empty(dir / file));
            } else {
                EXPECT_EQ(slurp(dir / file), *earlier) << file;
            }
        }
        EXPECT_EQ(entries(dir), (std::set<std::string>{"model.pxml", "model.pxml.en", "model.pxml.pdb"}));
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A SIGKILL cannot be caught: killed while the model file is being written (blocked on
// a full standard output between two of its lines), the run leaves its temporaries,
// named as such, and the earlier outputs whole under the final names.
TEST(CommitGuarantee, KilledWhileWritingLeavesOnlyNamedTemporaries) {
    const std::string input = allIllegal(example("5eep_A"));
    const Outputs reference = referenceRun("guarantee_killed", input);
    const fs::path dir = withEarlierOutputs("guarantee_killed", input);
    RunOptions options;
    options.killWhenStdoutFullAfter = kPlacementDone;
    options.stallRoom = std::string("Error: Residue number 1 is not a legal amino acid. \n").size();
    const RunResult r = runKestrelon({"model.pxml"}, dir, options);
    ASSERT_EQ(r.signal, SIGKILL) << "status " << r.status << "\n" << r.err;
    EXPECT_EQ(slurp(dir / "model.pxml.en"), kEarlierEnergies);
    EXPECT_EQ(slurp(dir / "model.pxml.pdb"), kEarlierModel);
    const std::regex temporary(R"(\.model\.pxml\.(en|pdb)\.tmp\.[0-9]+\.[0-9]+)");
    std::vector<std::string> energies, models;
    for (const std::string& name : entries(dir)) {
        if (name == "model.pxml" || name == "model.pxml.en" || name == "model.pxml.pdb") continue;
        EXPECT_TRUE(std::regex_match(name, temporary)) << name;
        (name.find(".en.tmp.") != std::string::npos ? energies : models).push_back(slurp(dir / name));
    }
    // The energies file was complete and the model file begun (its writes are
    // buffered, so what reached it is a prefix of the whole, possibly empty).
    ASSERT_EQ(energies.size(), 1u);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_TRUE(energies[0] == reference.en);
    EXPECT_LT(models[0].size(), reference.pdb.size());
    EXPECT_EQ(reference.pdb.compare(0, models[0].size(), models[0]), 0);
}

// A caught signal sent to a run with worker threads while it commits (just after a
// temporary is created, after the earlier energies file is linked aside, between the two
// renames) is acted on only once the step is over, whichever thread the system hands it
// to: the run ends by the signal with both earlier or both new files, and no temporary.
TEST(CommitGuarantee, SignalDuringTheCommitNeverSplitsTheOutputs) {
    const std::string input = example("1ubq_A");
    const Outputs reference = referenceRun("guarantee_signal_commit", input);
    const std::string term = ":" + std::to_string(SIGTERM);
    struct Case {
        std::string fault;
        bool committed;  // both new files, else both earlier ones
    };
    const Case cases[] = {
        {"create:.model.pxml.en.tmp." + term, false},
        {"create:.model.pxml.pdb.tmp." + term, false},
        {"link:.model.pxml.en.old." + term, true},
        {"rename:model.pxml.en" + term, true},
    };
    for (const char* threads : {"4", "8"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(threads) + " threads, " + c.fault);
            const fs::path dir = withEarlierOutputs("guarantee_signal_commit", input);
            const RunResult r = testing::runKestrelonWithFault(
                c.fault, {"model.pxml"}, dir,
                {.environment = {std::string("KESTRELON_THREADS=") + threads, "KESTRELON_EXACT_THREADS=1"}});
            EXPECT_EQ(r.signal, SIGTERM) << "status " << r.status << "\n" << r.err;
            EXPECT_TRUE(slurp(dir / "model.pxml.en") == (c.committed ? reference.en : kEarlierEnergies));
            EXPECT_TRUE(slurp(dir / "model.pxml.pdb") == (c.committed ? reference.pdb : kEarlierModel));
            EXPECT_EQ(entries(dir), (std::set<std::string>{"model.pxml", "model.pxml.en", "model.pxml.pdb"}));
        }
    }
}

// When the model file's rename fails after the energies file's has succeeded, the earlier
// energies file is put back (or, with none, the new one removed), so the directory holds
// what it held before. Should the earlier energies file not have been kept aside, the run
// says that it removed the energies file.
TEST(CommitGuarantee, FailedSecondRenameLeavesTheEarlierOutputs) {
    const std::string input = example("1hpv_A");
    const std::string failPdb = "rename:model.pxml.pdb:fail";
    const std::string writeFailure = "Could not write output file: model.pxml.pdb\n";
    struct Case {
        const char* name;
        std::string fault;
        bool earlier;  // earlier outputs beside the input
        std::string err;
        std::set<std::string> left;
    };
    const std::set<std::string> all{"model.pxml", "model.pxml.en", "model.pxml.pdb"};
    const Case cases[] = {
        {"earlier_outputs", failPdb, true, writeFailure, all},
        {"no_earlier_outputs", failPdb, false, writeFailure, {"model.pxml"}},
        {"earlier_not_kept",
         "link:.model.pxml.en.old.:fail," + failPdb,
         true,
         writeFailure + "Removed model.pxml.en: its earlier content could not be kept aside.\n",
         {"model.pxml", "model.pxml.pdb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir =
            c.earlier ? withEarlierOutputs("guarantee_second_rename", input) : freshDir("guarantee_second_rename");
        if (!c.earlier) writeText(dir / "model.pxml", input);
        const RunResult r = testing::runKestrelonWithFault(c.fault, {"model.pxml"}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(entries(dir), c.left);
        if (c.left.count("model.pxml.en")) {
            EXPECT_EQ(slurp(dir / "model.pxml.en"), kEarlierEnergies);
        }
        if (c.left.count("model.pxml.pdb")) {
            EXPECT_EQ(slurp(dir / "model.pxml.pdb"), kEarlierModel);
        }
    }
}

// ---- runs that write the same outputs at once ----

// The lock file of an earlier release, which runs no longer use.
const std::string kOldLockName = ".model.pxml.en.lock";

// Half a unit in the sixth significant digit of `value` as written with six.
double lastDigitHalf(double value) {
    return value == 0.0 ? 0.0 : 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(value))) - 5);
}

// True when the model file's "REMARK   6 Energy=" total is the sum of the energies file's
// sixteen columns, within what writing each of them with six significant digits can move
// it: the check the README gives for a pair that comes from one run.
bool fromOneRun(const Outputs& pair) {
    std::istringstream columns(pair.en);
    double sum = 0.0;
    double slack = 0.0;
    int count = 0;
    for (double value; columns >> value; ++count) {
        sum += value;
        slack += lastDigitHalf(value);
    }
    const std::string remark = "REMARK   6 Energy=";
    if (count != 16 || pair.pdb.rfind(remark, 0) != 0) return false;
    const double total = std::stod(pair.pdb.substr(remark.size()));
    return std::fabs(total - sum) <= slack + lastDigitHalf(total);
}

Outputs outputsIn(const fs::path& dir) { return {slurp(dir / "model.pxml.en"), slurp(dir / "model.pxml.pdb")}; }

// A run going on beside the test, which may watch or signal it by its process id. A run
// still going when the object goes is killed.
class BackgroundRun {
public:
    explicit BackgroundRun(const std::function<RunResult(const RunOptions&)>& run) {
        const auto start = std::make_shared<Start>();
        std::future<pid_t> pid = start->pid.get_future();
        RunOptions options;
        options.started = [start](pid_t child) { start->tell(child); };
        result_ = std::async(std::launch::async, [run, options, start] {
            RunResult result = run(options);
            start->tell(-1);  // in case it never started
            return result;
        });
        pid_ = pid.get();
    }
    ~BackgroundRun() {
        if (!result_.valid()) return;
        if (pid_ > 0 && !finished()) ::kill(pid_, SIGKILL);
        result_.wait();
    }
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    pid_t pid() const { return pid_; }
    bool finished() const { return result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    RunResult wait() { return result_.get(); }

    // Polls `condition` until it holds (true) or the run has ended without it (false). The
    // bound only keeps a test from hanging; it measures nothing.
    bool waitUntil(const std::function<bool()>& condition) const {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!condition()) {
            if (finished() || std::chrono::steady_clock::now() > giveUp) return condition();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // True while the run's main thread, the one that commits, waits for the commit lock: the only
    // flock call it blocks in.
    bool waitingForLock() const {
        std::ifstream syscall("/proc/" + std::to_string(pid_) + "/syscall");
        std::string number;
        return syscall >> number && number == std::to_string(SYS_flock);
    }

    // True while the run is stopped (by SIGSTOP, or Ctrl-Z in a shell).
    bool stopped() const {
        const std::string stat = slurp("/proc/" + std::to_string(pid_) + "/stat");
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && stat.compare(close, 4, ") T ") == 0;
    }

private:
    struct Start {
        std::promise<pid_t> pid;
        std::once_flag told;
        void tell(pid_t child) {
            std::call_once(told, [&] { pid.set_value(child); });
        }
    };

    pid_t pid_ = -1;
    std::future<RunResult> result_;
};

// Gives `dir` to the group nobody, as a directory shared by a group (mode 2775: what is made
// in it belongs to the group), so that root and user nobody may both write in it.
void shareWithNobody(const fs::path& dir) {
    ASSERT_EQ(::chown(dir.c_str(), 0, testing::kNobody), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 02775), 0);
}

// Two runs on one input, one with a library and one without, the second started while the
// first stands between its two renames (held there until the second is seen waiting for the
// lock): the second waits for the first to finish its commit, and the pair on disk is the second
// run's, whole, whatever the runs' umasks or users. Unlocked, the second run's pair would be
// renamed in that moment and the first run's model file then put beside its energies file. A
// wait for another run is no cause for a word: both runs leave standard error empty. A lock file
// that an earlier release left, one the second run's user cannot open (root's, mode 0600, as a
// run under umask 077 made it), is neither needed nor touched.
TEST(CommitTogether, OverlappingRunsLeaveThePairOfOneRun) {
    const std::string input = example("1ubq_A");
    const Outputs withLibrary = referenceRun("overlap_library", input, uniformLibrary());
    const Outputs withNone = referenceRun("overlap_none", input);
    // The check tells the pairs apart, and would see them mixed.
    ASSERT_TRUE(fromOneRun(withLibrary));
    ASSERT_TRUE(fromOneRun(withNone));
    ASSERT_FALSE(fromOneRun({withNone.en, withLibrary.pdb}));
    ASSERT_FALSE(fromOneRun({withLibrary.en, withNone.pdb}));

    struct Case {
        const char* name;
        int firstMask;  // the runs' umasks; -1: the test's own
        int secondMask;
        bool otherUser;  // the second run as user nobody, in a shared directory with the old lock file
    };
    const Case cases[] = {
        {"same_user", -1, -1, false},
        {"umasks_077_and_022", 077, 022, false},
        {"other_user_beside_an_unopenable_old_lock_file", 002, 002, true},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("overlap_") + c.name;
        std::optional<testing::UnprivilegedPlace> place;
        if (c.otherUser) {
            if (::geteuid() != 0) {
                skipped += std::string(c.name) + ": only root can run as two users\n";
                continue;
            }
            place.emplace(name);
            if (!place->unavailable().empty()) {
                skipped += std::string(c.name) + ": " + place->unavailable() + "\n";
                continue;
            }
            shareWithNobody(place->dir());
        }
        const fs::path dir = place ? withEarlierOutputsIn(place->dir(), input) : withEarlierOutputs(name, input);
        writeText(dir / "library.txt", uniformLibrary());
        std::set<std::string> expected{"library.txt", "model.pxml", "model.pxml.en", "model.pxml.pdb"};
        if (c.otherUser) {
            writeText(dir / kOldLockName, "");
            fs::permissions(dir / kOldLockName, fs::perms::owner_read | fs::perms::owner_write);
            expected.insert(kOldLockName);
            // The group's to replace, as the first run's own files will be.
            for (const char* output : {"model.pxml.en", "model.pxml.pdb"}) ::chmod((dir / output).c_str(), 0664);
        }
        // Made once the second run waits: the first run's second rename waits for it.
        const fs::path go = freshDir(name + "_go") / "go";
        BackgroundRun first([&](RunOptions options) {
            options.fileCreationMask = c.firstMask;
            return testing::runKestrelonWithFault("rename:model.pxml.pdb:once" + go.string(),
                                                  {"model.pxml", "library.txt"}, dir, options);
        });
        ASSERT_TRUE(first.waitUntil([&] { return slurp(dir / "model.pxml.en") == withLibrary.en; }));
        BackgroundRun secondRun([&](RunOptions options) {
            options.unprivileged = c.otherUser;
            options.fileCreationMask = c.secondMask;
            return runBinary(place ? place->binary() : KESTRELON_BINARY, {"model.pxml"}, dir, options);
        });
        EXPECT_TRUE(secondRun.waitUntil([&] { return secondRun.waitingForLock(); }))
            << "the second run did not wait for the first one's commit";
        writeText(go, "");
        const RunResult second = secondRun.wait();
        const RunResult firstResult = first.wait();
        EXPECT_EQ(firstResult.status, 0) << firstResult.err;
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(firstResult.err, "");
        EXPECT_EQ(second.err, "");
        const Outputs left = outputsIn(dir);
        EXPECT_TRUE(fromOneRun(left));
        EXPECT_TRUE(left.en == withNone.en);
        EXPECT_TRUE(left.pdb == withNone.pdb);
        EXPECT_EQ(entries(dir), expected);
        if (c.otherUser) {
            struct stat old {};
            ASSERT_EQ(::stat((dir / kOldLockName).c_str(), &old), 0);
            EXPECT_EQ(old.st_uid, 0u);
            EXPECT_EQ(old.st_mode & 07777, 0600u);
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// The commit lock as another run holds it: the outputs' directory, locked.
class HeldLock {
public:
    explicit HeldLock(const fs::path& dir) {
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    void release() {
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// A run that finds the lock held waits with both files finished, the earlier outputs in
// place. When the holder lets go, it commits, leaving nothing but the outputs; a SIGTERM
// while it waits ends it at once, by that signal, its temporaries removed and the earlier
// outputs kept, with nothing else left.
TEST(CommitTogether, RunWaitsForTheLockAndASignalEndsTheWait) {
    const std::string input = example("1hpv_A");
    const Outputs reference = referenceRun("lock_wait", input);
    const std::set<std::string> outputs{"model.pxml", "model.pxml.en", "model.pxml.pdb"};
    for (const bool terminate : {false, true}) {
        SCOPED_TRACE(terminate ? "terminated" : "released");
        const fs::path dir = withEarlierOutputs("lock_wait", input);
        HeldLock held(dir);
        BackgroundRun run([&](const RunOptions& options) { return runKestrelon({"model.pxml"}, dir, options); });
        ASSERT_TRUE(run.waitUntil([&] { return run.waitingForLock(); }));
        EXPECT_EQ(slurp(dir / "model.pxml.en"), kEarlierEnergies);
        EXPECT_EQ(slurp(dir / "model.pxml.pdb"), kEarlierModel);
        EXPECT_EQ(entries(dir).size(), outputs.size() + 2) << "the two temporaries";
        if (terminate) {
            ::kill(run.pid(), SIGTERM);
            EXPECT_TRUE(run.waitUntil([&] { return run.finished(); })) << "the signal did not end the wait";
        }
        held.release();
        const RunResult r = run.wait();
        EXPECT_EQ(r.signal, terminate ? SIGTERM : 0);
        EXPECT_EQ(r.status, terminate ? -1 : 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Outputs left = outputsIn(dir);
        EXPECT_TRUE(left.en == (terminate ? kEarlierEnergies : reference.en));
        EXPECT_TRUE(left.pdb == (terminate ? kEarlierModel : reference.pdb));
        EXPECT_EQ(entries(dir), outputs);
    }
}

// This process's name, which the children it forks keep.
std::string ownProcessName() {
    std::string name = slurp("/proc/self/comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// The holders a run meets at its commit, side by side, so that the slow cases take their time
// together. Runs wait for runs, however long one holds the lock: a crowd on one input leaves the
// pair of one run and says nothing, but that a run held the lock over 30 s (as on a badly loaded
// machine), if one did; a run stopped between its renames for longer than the deadline and than
// those 30 s (as SIGSTOP or Ctrl-Z leave it) is named once as a run by the one behind it, which
// commits under the lock after it, whether it sees the stopped run or runs in a PID namespace of
// its own, as in a container. A holder that is not a run and never lets go (a job that runs the
// program under `flock` on the directory, the run inheriting the locked descriptor, even with every
// real-time signal blocked; a user who may only read the directory holding a shared lock; a holder
// outside the run's PID namespace) is named once, and after ten seconds the run commits without the
// lock, with the usual warning. Every run ends with status 0, the pair on disk is whole, and nothing
// else is left.
TEST(CommitTogether, RunsWaitForRunsInTurnAndForOtherHoldersTenSecondsAtMost) {
    const std::string input = example("1ubq_A");
    const Outputs withLibrary = referenceRun("holders_library", input, uniformLibrary());
    const Outputs withNone = referenceRun("holders_none", input);
    const std::set<std::string> outputs{"model.pxml", "model.pxml.en", "model.pxml.pdb"};
    const auto heldFor = [](const std::string& who) {
        return "Warning: " + who +
               " holds the lock on the directory .; this run waits for it, and commits model.pxml.en and "
               "model.pxml.pdb without it if it is still held by processes other than runs 10 s after this run "
               "found it so.\n"
               "Warning: committing model.pxml.en and model.pxml.pdb without the commit lock (the directory . "
               "could not be locked: another process held its lock for 10 s); a run writing them at the same "
               "moment could leave a mixed pair.\n";
    };
    struct Case {
        std::string name;
        fs::path dir;
        std::vector<BackgroundRun*> runs;
        std::vector<std::string> errs;  // each run's standard error
        Outputs pair;                   // the pair left, or an empty one: either run's of the crowd
        std::set<std::string> left;
        // On a badly loaded machine one run of a crowd may hold the lock over 30 s: those behind
        // it then name it, as a run, in place of the standard error expected.
        bool mayNameARun = false;
    };
    std::vector<Case> cases;
    // A case in a folder of its own holding the input and earlier outputs, left with the pair of
    // a run without the library.
    const auto caseIn = [&](const std::string& name, const std::string& folder) {
        return Case{name, withEarlierOutputs(folder, input), {}, {}, withNone, outputs};
    };
    std::vector<std::unique_ptr<BackgroundRun>> runs;
    std::string skipped;
    const auto start = [&](const std::function<RunResult(const RunOptions&)>& run) {
        runs.push_back(std::make_unique<BackgroundRun>(run));
        return runs.back().get();
    };

    const std::string behindARun =
        "holds the lock on the directory .; this run waits until it lets go, however long "
        "that takes, then commits model.pxml.en and model.pxml.pdb.\n";
    const auto namesARun = [&](const std::string& err) {
        const std::string warning = "Warning: ";
        if (err.rfind(warning, 0) != 0 || !endsWith(err, behindARun)) return false;
        const std::string who = err.substr(warning.size(), err.size() - warning.size() - behindARun.size());
        return who == "another run " ||
               std::regex_match(who, std::regex("process [0-9]+ \\(kestrelon\\), another run, "));
    };

    // Twenty-four runs on one input at once, every other one with the library.
    {
        Case c{"crowd_of_runs", withEarlierOutputs("holders_crowd", input), {}, {}, {}, outputs};
        c.mayNameARun = true;
        writeText(c.dir / "library.txt", uniformLibrary());
        c.left.insert("library.txt");
        for (int k = 0; k < 24; ++k) {
            std::vector<std::string> args{"model.pxml"};
            if (k % 2 == 0) args.emplace_back("library.txt");
            c.runs.push_back(start([dir = c.dir, args](const RunOptions& o) { return runKestrelon(args, dir, o); }));
            c.errs.emplace_back("");
        }
        cases.push_back(c);
    }

    // A run with the library stops itself right after its first rename; the run behind it goes
    // without one and must commit after it, whatever the wait.
    std::vector<BackgroundRun*> stoppedRuns;
    std::vector<BackgroundRun*> behindStopped;
    BackgroundRun* behindStoppedDirectly = nullptr;  // the kestrelon process itself, not unshare
    const auto stopRunIn = [&](Case& c) {
        writeText(c.dir / "library.txt", uniformLibrary());
        c.left.insert("library.txt");
        BackgroundRun* stopped = start([dir = c.dir](const RunOptions& o) {
            return testing::runKestrelonWithFault("rename:model.pxml.en:" + std::to_string(SIGSTOP),
                                                  {"model.pxml", "library.txt"}, dir, o);
        });
        EXPECT_TRUE(stopped->waitUntil([&] { return stopped->stopped(); })) << "the first run never stopped";
        stoppedRuns.push_back(stopped);
        return stopped;
    };
    {
        Case c = caseIn("run_stopped_between_its_renames", "holders_stopped");
        BackgroundRun* stopped = stopRunIn(c);
        behindStoppedDirectly =
            start([dir = c.dir](const RunOptions& o) { return runKestrelon({"model.pxml"}, dir, o); });
        behindStopped.push_back(behindStoppedDirectly);
        c.runs = {stopped, behindStoppedDirectly};
        c.errs = {"",
                  "Warning: process " + std::to_string(stopped->pid()) + " (kestrelon), another run, " + behindARun};
        cases.push_back(c);
    }

    // A run in a PID namespace of its own, as in a container: the system does not list a lock
    // whose holder lies outside it, nor the requests queued behind it.
    const std::string unshareCommand = "/usr/bin/unshare";
    const auto inOwnNamespace = [](const std::vector<std::string>& command) {
        std::vector<std::string> args{"--pid", "--fork", "--mount-proc"};
        args.insert(args.end(), command.begin(), command.end());
        return args;
    };
    const auto runInOwnNamespace = [&](const fs::path& dir) {
        const std::vector<std::string> args = inOwnNamespace({KESTRELON_BINARY, "model.pxml"});
        return start(
            [dir, args, unshareCommand](const RunOptions& o) { return runBinary(unshareCommand, args, dir, o); });
    };
    std::string mayUnshare;
    if (::access(unshareCommand.c_str(), X_OK) != 0) {
        mayUnshare = unshareCommand + " (util-linux) is missing";
    } else if (runBinary(unshareCommand, inOwnNamespace({"/bin/true"}), freshDir("holders_probe")).status != 0) {
        mayUnshare = "this user may not make a PID namespace";
    }
    if (!mayUnshare.empty()) {
        skipped += "run_in_its_own_pid_namespace_behind_a_stopped_run: " + mayUnshare + "\n";
    } else {
        Case c = caseIn("run_in_its_own_pid_namespace_behind_a_stopped_run", "holders_run_namespace");
        BackgroundRun* stopped = stopRunIn(c);
        behindStopped.push_back(runInOwnNamespace(c.dir));
        c.runs = {stopped, behindStopped.back()};
        c.errs = {"", "Warning: another run " + behindARun};
        cases.push_back(c);
    }
    const auto stoppedAt = std::chrono::steady_clock::now();

    const std::string flockCommand = "/usr/bin/flock";
    if (::access(flockCommand.c_str(), X_OK) == 0) {
        // The signal that ends the wait at the deadline reaches the run even when it was started
        // with every real-time signal blocked.
        for (const bool blocked : {false, true}) {
            Case c =
                caseIn(blocked ? "flock_around_a_run_started_with_real_time_signals_blocked" : "flock_around_the_run",
                       blocked ? "holders_flock_blocked" : "holders_flock");
            BackgroundRun* run = start([dir = c.dir, flockCommand, blocked](const RunOptions& o) {
                RunOptions options = o;
                options.blockRealTimeSignals = blocked;
                return runBinary(flockCommand, {".", KESTRELON_BINARY, "model.pxml"}, dir, options);
            });
            c.runs = {run};
            c.errs = {heldFor("process " + std::to_string(run->pid()) + " (flock), which is not a run,")};
            cases.push_back(c);
        }
    } else {
        skipped += "flock_around_the_run: " + flockCommand + " (Debian package util-linux) is missing\n";
    }

    std::optional<HeldLock> heldOutside;
    if (!mayUnshare.empty()) {
        skipped += "holder_outside_the_runs_pid_namespace: " + mayUnshare + "\n";
    } else {
        Case c = caseIn("holder_outside_the_runs_pid_namespace", "holders_namespace");
        heldOutside.emplace(c.dir);
        c.runs = {runInOwnNamespace(c.dir)};
        c.errs = {heldFor("a process that this run cannot see, which is not a run,")};
        cases.push_back(c);
    }

    std::optional<testing::UnprivilegedPlace> place;
    std::optional<testing::LockingChild> reader;
    if (::geteuid() != 0) {
        skipped += "shared_lock_of_a_reader: only root can run as another user\n";
    } else {
        place.emplace("holders_reader");
        if (!place->unavailable().empty()) {
            skipped += "shared_lock_of_a_reader: " + place->unavailable() + "\n";
        } else {
            Case c{"shared_lock_of_a_reader", withEarlierOutputsIn(place->dir(), input), {}, {}, withNone, outputs};
            // As `flock -s <dir> sleep 600` run by a user who may only read the directory holds it.
            reader.emplace(place->dir(), testing::LockingChildOptions{.shared = true, .asReader = true});
            EXPECT_TRUE(reader->held()) << "user nobody could not take a shared lock on the directory";
            if (reader->held()) {
                c.runs = {start([dir = c.dir](const RunOptions& o) { return runKestrelon({"model.pxml"}, dir, o); })};
                c.errs = {heldFor("process " + std::to_string(reader->pid()) + " (" + ownProcessName() +
                                  "), which is not a run,")};
                cases.push_back(c);
            }
        }
    }

    // Past the deadline, and past the time after which a run that holds the lock is named (with
    // room for the runs behind to reach their commits on a slow, sanitized or loaded, build), the
    // runs behind the stopped ones still wait for them, in flock.
    std::this_thread::sleep_until(stoppedAt + std::chrono::seconds(36));
    for (BackgroundRun* run : behindStopped) EXPECT_FALSE(run->finished());
    EXPECT_TRUE(behindStoppedDirectly->waitingForLock());
    for (BackgroundRun* run : stoppedRuns) ::kill(run->pid(), SIGCONT);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t k = 0; k < c.runs.size(); ++k) {
            SCOPED_TRACE("run " + std::to_string(k));
            ASSERT_TRUE(c.runs[k]->waitUntil([&] { return c.runs[k]->finished(); })) << "the run still waits";
            const RunResult r = c.runs[k]->wait();
            EXPECT_EQ(r.status, 0) << r.err;
            if (!c.mayNameARun || !namesARun(r.err)) {
                EXPECT_EQ(r.err, c.errs[k]);
            }
            EXPECT_TRUE(endsWith(r.out, kPlacementDone));
        }
        const Outputs left = outputsIn(c.dir);
        EXPECT_TRUE(fromOneRun(left));
        if (c.pair.en.empty()) {
            EXPECT_TRUE((left.en == withNone.en && left.pdb == withNone.pdb) ||
                        (left.en == withLibrary.en && left.pdb == withLibrary.pdb));
        } else {
            EXPECT_TRUE(left.en == c.pair.en);
            EXPECT_TRUE(left.pdb == c.pair.pdb);
        }
        EXPECT_EQ(entries(c.dir), c.left);
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Where no lock can be had (the directory cannot be opened for reading, or its lock is
// refused), the run commits as it would unlocked, but first says so in one line naming both
// files, the directory as the path gives it and the reason; the exit status and the files are
// those of a locked run, and nothing else is left. A lock file left by an earlier release is
// neither used nor touched, and brings no warning.
TEST(CommitTogether, CommitsWithAWarningWhenTheLockCannotBeHad) {
    const std::string input = example("1hpv_A");
    const Outputs reference = referenceRun("commit_lock_refused", input);
    const auto warning = [](const std::string& prefix, const std::string& why) {
        return "Warning: committing " + prefix + "model.pxml.en and " + prefix +
               "model.pxml.pdb without the commit lock (" + why +
               "); a run writing them at the same moment could leave a mixed pair.\n";
    };
    struct Case {
        const char* name;
        const char* sub;  // the outputs' directory within the run's, or "" for the run's own
        std::string fault;
        bool unreadable;   // the outputs' directory has mode 0333 (write and search only), the run is nobody's
        bool oldLockFile;  // ".model.pxml.en.lock" beside the outputs, as an earlier release left it
        std::string err;
    };
    const Case cases[] = {
        {"old_lock_file_left", "", "", false, true, ""},
        {"lock_refused", "outputs", "lock:commit_lock_refused_lock_refused/outputs:fail", false, false,
         warning("outputs/", "the directory outputs could not be locked: No locks available")},
        {"directory_unreadable", "", "", true, false,
         warning("", "the directory . could not be opened: Permission denied")},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("commit_lock_refused_") + c.name;
        std::optional<testing::UnprivilegedPlace> place;
        if (c.unreadable) {
            place.emplace(name);
            if (!place->unavailable().empty()) {
                skipped += std::string(c.name) + ": " + place->unavailable() + "\n";
                continue;
            }
        }
        const fs::path runDir = place ? place->dir() : freshDir(name);
        const fs::path dir = runDir / c.sub;
        fs::create_directories(dir);
        withEarlierOutputsIn(dir, input);
        std::set<std::string> expected{"model.pxml", "model.pxml.en", "model.pxml.pdb"};
        if (c.oldLockFile) {
            writeText(dir / kOldLockName, "");
            expected.insert(kOldLockName);
        }
        if (c.unreadable) {
            for (const char* output : {"model.pxml.en", "model.pxml.pdb"}) ::chmod((dir / output).c_str(), 0666);
            ::chmod(dir.c_str(), 0333);
        }
        const std::vector<std::string> args{(fs::path(c.sub) / "model.pxml").string()};
        const RunResult r = !c.fault.empty() ? testing::runKestrelonWithFault(c.fault, args, runDir)
                            : place          ? runBinary(place->binary(), args, runDir, {.unprivileged = true})
                                             : runKestrelon(args, runDir);
        ::chmod(dir.c_str(), 0755);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(endsWith(r.out, kPlacementDone));
        EXPECT_TRUE(outputsIn(dir).en == reference.en);
        EXPECT_TRUE(outputsIn(dir).pdb == reference.pdb);
        EXPECT_EQ(entries(dir), expected);
        if (c.oldLockFile) {
            EXPECT_EQ(fs::file_size(dir / kOldLockName), 0u);
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A SIGKILL between the two renames leaves the new energies file beside the earlier model
// file, a pair the remark check tells apart, with the new model file under its temporary
// name and the earlier energies file under a name that says so; no lock file.
TEST(CommitTogether, KilledBetweenTheRenamesLeavesTheEarlierEnergiesUnderTheirOwnName) {
    const std::string input = example("1ubq_A");
    const Outputs earlier = referenceRun("killed_between_earlier", input, uniformLibrary());
    const Outputs reference = referenceRun("killed_between", input);
    const fs::path dir = freshDir("killed_between");
    writeText(dir / "model.pxml", input);
    writeText(dir / "model.pxml.en", earlier.en);
    writeText(dir / "model.pxml.pdb", earlier.pdb);
    const RunResult r =
        testing::runKestrelonWithFault("rename:model.pxml.en:" + std::to_string(SIGKILL), {"model.pxml"}, dir);
    ASSERT_EQ(r.signal, SIGKILL) << "status " << r.status << "\n" << r.err;
    const Outputs left = outputsIn(dir);
    EXPECT_TRUE(left.en == reference.en);
    EXPECT_TRUE(left.pdb == earlier.pdb);
    EXPECT_FALSE(fromOneRun(left));
    const std::regex keptEnergies(R"(\.model\.pxml\.en\.old\.[0-9]+\.[0-9]+)");
    const std::regex newModel(R"(\.model\.pxml\.pdb\.tmp\.[0-9]+\.[0-9]+)");
    int kept = 0, model = 0;
    for (const std::string& name : entries(dir)) {
        if (std::regex_match(name, keptEnergies)) {
            ++kept;
            EXPECT_TRUE(slurp(dir / name) == earlier.en);
        } else if (std::regex_match(name, newModel)) {
            ++model;
            EXPECT_TRUE(slurp(dir / name) == reference.pdb);
        } else {
            EXPECT_TRUE(name == "model.pxml" || name == "model.pxml.en" || name == "model.pxml.pdb") << name;
        }
    }
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(model, 1);
}

// An input name so long that an output name would not fit in the directory stops the run
// before any scoring, naming the first output that does not fit; the earlier energies file
// (which fits) is neither replaced nor removed.
TEST(CommitGuarantee, OutputNamesTooLongStopTheRunBeforeScoring) {
    const std::string input = example("1ubq_A");
    for (std::size_t letters : {247u, 250u}) {
        SCOPED_TRACE(letters);
        const std::string name = std::string(letters, 'm') + ".pxml";
        const bool energiesFit = name.size() + 3 <= 255;
        const std::string tooLong = name + (energiesFit ? ".pdb" : ".en");
        const fs::path dir = freshDir("guarantee_long_name");
        writeText(dir / name, input);
        if (energiesFit) writeText(dir / (name + ".en"), kEarlierEnergies);
        const std::set<std::string> before = entries(dir);
        const RunResult r = runKestrelon({name}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Output file name too long (the file system allows 255 bytes): " + tooLong + "\n");
        EXPECT_EQ(r.out.find("Predicting"), std::string::npos) << r.out;
        EXPECT_EQ(entries(dir), before);
        if (energiesFit) {
            EXPECT_EQ(slurp(dir / (name + ".en")), kEarlierEnergies);
        }
    }
}

// A reader that stops early (`| head`) only loses messages: the run still commits both
// files, the same as with a reader that takes everything, and exits with status 0.
TEST(CommitGuarantee, ClosedStandardOutputStillCommitsBothFiles) {
    const std::string input = allIllegal(example("1ubq_A"));
    const Outputs reference = referenceRun("guarantee_closed_stdout", input);
    for (long after : {0L, 300L}) {
        SCOPED_TRACE(after);
        const fs::path dir = withEarlierOutputs("guarantee_closed_stdout_" + std::to_string(after), input);
        const RunResult r = runKestrelon({"model.pxml"}, dir, {.closeStdoutAfter = after});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(slurp(dir / "model.pxml.en") == reference.en);
        EXPECT_TRUE(slurp(dir / "model.pxml.pdb") == reference.pdb);
        EXPECT_EQ(entries(dir), (std::set<std::string>{"model.pxml", "model.pxml.en", "model.pxml.pdb"}));
    }
}

// A link at an output path is replaced by the new file; what it pointed to (an
// existing file, or nothing) is not touched.
TEST(CommitGuarantee, LinksAtTheOutputPathsAreReplacedNotFollowed) {
    const std::string input = example("1hpv_A");
    const Outputs reference = referenceRun("guarantee_links", input);
    const fs::path dir = freshDir("guarantee_links");
    fs::create_directory(dir / "elsewhere");
    writeText(dir / "elsewhere" / "foreign.txt", "not ours\n");
    writeText(dir / "model.pxml", input);
    fs::create_symlink("elsewhere/foreign.txt", dir / "model.pxml.en");
    fs::create_symlink("elsewhere/absent.txt", dir / "model.pxml.pdb");
    const RunResult r = runKestrelon({"model.pxml"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"model.pxml.en", "model.pxml.pdb"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
    }
    EXPECT_TRUE(slurp(dir / "model.pxml.en") == reference.en);
    EXPECT_TRUE(slurp(dir / "model.pxml.pdb") == reference.pdb);
    EXPECT_EQ(slurp(dir / "elsewhere" / "foreign.txt"), "not ours\n");
    EXPECT_EQ(entries(dir / "elsewhere"), std::set<std::string>{"foreign.txt"});
}

// The read-only refusal is the system's permission check, not a rule of the program's own:
// root, whom file permissions do not bind, replaces read-only earlier results in a
// read-only directory as it would writable ones.
TEST(CommitGuarantee, RootReplacesReadOnlyEarlierResults) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root is free of file permissions";
    const std::string input = example("1hpv_A");
    const Outputs reference = referenceRun("guarantee_root_read_only", input);
    const fs::path dir = withEarlierOutputs("guarantee_root_read_only", input);
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const char* name : {"model.pxml.en", "model.pxml.pdb"}) fs::permissions(dir / name, readOnly);
    fs::permissions(dir, readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    const RunResult r = runKestrelon({"model.pxml"}, dir);
    fs::permissions(dir, fs::perms::owner_all);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(slurp(dir / "model.pxml.en") == reference.en);
    EXPECT_TRUE(slurp(dir / "model.pxml.pdb") == reference.pdb);
    EXPECT_EQ(entries(dir), (std::set<std::string>{"model.pxml", "model.pxml.en", "model.pxml.pdb"}));
}

// An endless source as input or as library stops at the 1 GiB bound with a message,
// status 1 and no output, within an address space only a little above the bound.
TEST(BoundedReads, EndlessInputOrLibraryStopsAtTheBound) {
    RunOptions options;
    // Under a sanitizer that reserves far more address space the bound is checked without a limit.
    if (!testing::kSanitizerReservesAddressSpace) options.addressSpaceLimit = (1ull << 30) + (1ull << 28);
    struct Case {
        std::vector<std::string> args;
        std::string err;
        std::string outTail;
    };
    const Case cases[] = {
        {{"/dev/zero"}, "ERROR: \nPXML file is larger than 1073741824 bytes (1 GiB), the most kestrelon reads.\n", ""},
        {{"model.pxml", "/dev/zero"},
         "ERROR: \nRotamer library file is larger than 1073741824 bytes (1 GiB), the most kestrelon reads.\n",
         "Start reading rotamer library.\n"},
    };
    const fs::path dir = freshDir("bounded_reads");
    writeText(dir / "model.pxml", testing::PxmlFixture().text());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const RunResult r = runKestrelon(c.args, dir, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(endsWith(r.out, c.outTail)) << r.out;
        EXPECT_EQ(entries(dir), std::set<std::string>{"model.pxml"});
    }
}

// Without a library argument, or with the argument "none", no file is opened, not even
// one called "none" beside the input; "./none" names that file.
TEST(RotamerLibraryName, NoneOpensNoFile) {
    const fs::path dir = freshDir("library_none");
    writeText(dir / "model.pxml", testing::PxmlFixture().text());
    writeText(dir / "none", uniformLibrary());
    const std::string fallback = "WARNING: \nRotamer library file could not be opened.\n";
    struct Case {
        std::vector<std::string> args;
        bool fileRead;
    };
    for (const Case& c :
         {Case{{"model.pxml"}, false}, Case{{"model.pxml", "none"}, false}, Case{{"model.pxml", "./none"}, true}}) {
        SCOPED_TRACE(c.args.back());
        const RunResult r = runKestrelon(c.args, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find(fallback) == std::string::npos, c.fileRead) << r.out;
    }
}

// ---- another user's outputs in a sticky directory ----

// A directory shared by the group nobody with the sticky bit (mode 3775, as a shared /tmp-like
// folder): user nobody may write the group's files there but replace or remove only its own,
// unless the directory is its own. A run as nobody that finds another user's earlier outputs
// (root's, mode 0664, or a dangling link of root's) stops before any scoring, with a message that
// says why, and touches nothing; one whose pair another user writes while it works (held before
// its second temporary) stops at the commit, its temporaries removed. Without these checks the
// earlier energies file is hard-linked aside (the group may write it) and then cannot be unlinked,
// leaving its `.old.` copy behind. A run whose user owns the earlier files, or the directory,
// replaces them as usual.
TEST(CommitGuarantee, AnotherUsersOutputsInAStickyDirectoryStopTheRunLeavingNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run as two users";
    const std::string input = example("1hpv_A");
    const fs::path referenceDir = freshDir("sticky_reference");
    writeText(referenceDir / "model.pxml", input);
    const RunResult reference = runKestrelon({"model.pxml"}, referenceDir);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const Outputs referenceOutputs = outputsIn(referenceDir);
    const std::string refusal =
        "Could not write output file: model.pxml.en (another user's file, in a directory whose sticky bit lets only "
        "its owner replace it)\n";
    const uid_t root = 0;
    const uid_t nobody = testing::kNobody;
    enum class Earlier { none, rootsPair, rootsDanglingLink, nobodysPair };
    struct Case {
        const char* name;
        uid_t directoryOwner;
        Earlier earlier;
        bool writtenDuringRun;  // root writes its pair while the run works, after the early check
        bool commits;
    };
    const Case cases[] = {
        {"others_pair_before_the_run", root, Earlier::rootsPair, false, false},
        {"others_dangling_link_before_the_run", root, Earlier::rootsDanglingLink, false, false},
        {"others_pair_written_during_the_run", root, Earlier::none, true, false},
        {"own_files", root, Earlier::nobodysPair, false, true},
        {"own_directory", nobody, Earlier::rootsPair, false, true},
    };
    // Root's pair in `dir`, as another user's run under umask 002 leaves it.
    const auto writeRootsPair = [&](const fs::path& dir) {
        for (const auto& [file, text] :
             {std::pair{"model.pxml.en", &kEarlierEnergies}, std::pair{"model.pxml.pdb", &kEarlierModel}}) {
            writeText(dir / file, *text);
            EXPECT_EQ(::chown((dir / file).c_str(), root, nobody), 0);
            EXPECT_EQ(::chmod((dir / file).c_str(), 0664), 0);
        }
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("sticky_") + c.name;
        testing::UnprivilegedPlace place(name, c.writtenDuringRun ? KESTRELON_BINARY_WITH_FAULTS : KESTRELON_BINARY);
        std::optional<testing::UnprivilegedPlace> goPlace;
        if (c.writtenDuringRun) goPlace.emplace(name + "_go");
        const std::string unavailable = !place.unavailable().empty() ? place.unavailable()
                                        : goPlace                    ? goPlace->unavailable()
                                                                     : "";
        if (!unavailable.empty()) {
            skipped += std::string(c.name) + ": " + unavailable + "\n";
            continue;
        }
        const fs::path dir = place.dir();
        writeText(dir / "model.pxml", input);
        switch (c.earlier) {
            case Earlier::none:
                break;
            case Earlier::rootsPair:
                writeRootsPair(dir);
                break;
            case Earlier::rootsDanglingLink:
                fs::create_symlink("absent", dir / "model.pxml.en");
                break;
            case Earlier::nobodysPair:
                writeRootsPair(dir);
                for (const char* file : {"model.pxml.en", "model.pxml.pdb"}) {
                    EXPECT_EQ(::chown((dir / file).c_str(), nobody, nobody), 0);
                }
                break;
        }
        ASSERT_EQ(::chown(dir.c_str(), c.directoryOwner, nobody), 0);
        ASSERT_EQ(::chmod(dir.c_str(), 03775), 0);
        const std::set<std::string> before = entries(dir);

        RunOptions options{.unprivileged = true, .fileCreationMask = 002};
        RunResult r;
        if (c.writtenDuringRun) {
            const fs::path go = goPlace->dir() / "go";
            options.environment = {"KESTRELON_FAULT=create:.model.pxml.pdb.tmp.:once" + go.string()};
            BackgroundRun run([&](RunOptions started) {
                started.unprivileged = options.unprivileged;
                started.fileCreationMask = options.fileCreationMask;
                started.environment = options.environment;
                return runBinary(place.binary(), {"model.pxml"}, dir, started);
            });
            // The energies temporary is there once the run is past its early check and the scoring.
            const bool held = run.waitUntil([&] {
                for (const std::string& entry : entries(dir)) {
                    if (entry.rfind(".model.pxml.en.tmp.", 0) == 0) return true;
                }
                return false;
            });
            EXPECT_TRUE(held) << "the run never reached its commit";
            writeRootsPair(dir);
            writeText(go, "");
            r = run.wait();
        } else {
            r = runBinary(place.binary(), {"model.pxml"}, dir, options);
        }

        if (c.commits) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(outputsIn(dir).en == referenceOutputs.en);
            EXPECT_TRUE(outputsIn(dir).pdb == referenceOutputs.pdb);
            EXPECT_EQ(entries(dir), (std::set<std::string>{"model.pxml", "model.pxml.en", "model.pxml.pdb"}));
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, refusal);
        if (c.writtenDuringRun) {
            EXPECT_EQ(r.out, reference.out);
        } else {
            // Stopped before the work: what it printed is the start of a whole run's output, with
            // no line of the placement.
            EXPECT_EQ(reference.out.compare(0, r.out.size(), r.out), 0) << r.out;
            EXPECT_EQ(r.out.find("Predicting"), std::string::npos) << r.out;
        }
        // No temporary and no `.old.` copy: what was there before root's pair, and that pair.
        const std::set<std::string> expected =
            c.writtenDuringRun ? std::set<std::string>{"model.pxml", "model.pxml.en", "model.pxml.pdb"} : before;
        EXPECT_EQ(entries(dir), expected);
        if (c.earlier == Earlier::rootsDanglingLink) {
            EXPECT_EQ(fs::read_symlink(dir / "model.pxml.en"), fs::path("absent"));
            continue;
        }
        for (const auto& [file, text] :
             {std::pair{"model.pxml.en", &kEarlierEnergies}, std::pair{"model.pxml.pdb", &kEarlierModel}}) {
            struct stat st {};
            ASSERT_EQ(::lstat((dir / file).c_str(), &st), 0) << file;
            EXPECT_EQ(slurp(dir / file), *text) << file;
            EXPECT_EQ(st.st_uid, root) << file;
            EXPECT_EQ(st.st_mode & 07777, 0664u) << file;
            EXPECT_EQ(st.st_nlink, 1u) << file << ": a link to it is left somewhere";
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace kestrelon
