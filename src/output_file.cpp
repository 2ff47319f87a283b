// Complete-or-nothing output file: a temporary beside the final name, synced, then renamed over it.
#include "output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <streambuf>
#include <utility>
#include <vector>

#include "caught_signals.h"
#include "commit_lock.h"
#include "error.h"

namespace kestrelon {

namespace {

// ---- the temporaries a caught signal must remove ----
//
// Kept in fixed storage so that the handler touches nothing but these bytes and
// unlink(). Slots are filled and emptied only while the caught signals are held
// back, so the handler never sees a half-written path.

constexpr int kSlotCount = 16;

struct TemporarySlot {
    volatile std::sig_atomic_t active = 0;
    char path[PATH_MAX] = {};
};

TemporarySlot temporarySlots[kSlotCount];

extern "C" void removeTemporariesAndReraise(int signalNumber) {
    for (TemporarySlot& slot : temporarySlots) {
        if (slot.active) ::unlink(slot.path);
    }
    // Let the signal end the process as it would have without us.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
}

// Installs the handler for every caught signal still at its default action; a
// signal the caller ignores or handles itself is left alone.
void installHandlersOnce() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int s : kCaughtSignals) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndReraise;
        action.sa_mask = caughtSignalSet();  // one handler at a time
        ::sigaction(s, &action, nullptr);
    }
}

// Call with the signals held. -1 when every slot is taken (the file then works as
// usual, only a signal would leave it behind).
int registerTemporary(const std::string& path) noexcept {
    if (path.size() >= PATH_MAX) return -1;
    for (int k = 0; k < kSlotCount; ++k) {
        TemporarySlot& slot = temporarySlots[k];
        if (slot.active) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.active = 1;
        return k;
    }
    return -1;
}

void unregisterTemporary(int k) noexcept {
    if (k >= 0) temporarySlots[k].active = 0;
}

// ---- names ----

constexpr int kCreateAttempts = 1000;
unsigned long temporaryCounter = 0;

struct SplitPath {
    std::string dir;   // with its final slash; empty for the working directory
    std::string name;  // the last component
};

SplitPath splitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

struct NameLimits {
    std::size_t name;  // bytes in one component
    std::size_t path;  // bytes in a whole path, its terminating zero excluded
};

// The limits of the file system that holds `dir`; where it cannot say (no limit, or the
// directory cannot be reached), the system's general ones.
NameLimits limitsOf(const std::string& dir) {
    const char* at = dir.empty() ? "." : dir.c_str();
    const long name = ::pathconf(at, _PC_NAME_MAX);
    const long path = ::pathconf(at, _PC_PATH_MAX);
    return {name > 0 ? std::size_t(name) : std::size_t(NAME_MAX), path > 1 ? std::size_t(path - 1) : PATH_MAX - 1};
}

// ".<name><suffix>", hidden beside the final name; a long final name is shortened so
// that the whole still fits.
std::string hiddenName(const std::string& name, const std::string& suffix, std::size_t nameMax) {
    const std::size_t room = nameMax > suffix.size() + 1 ? nameMax - 1 - suffix.size() : 0;
    return "." + name.substr(0, std::min(name.size(), room)) + suffix;
}

// ".<name>.<kind>.<pid>.<n>": unique to this run and attempt.
std::string numberedName(const std::string& name, const char* kind, std::size_t nameMax, unsigned long n) {
    return hiddenName(name, "." + std::string(kind) + "." + std::to_string(::getpid()) + "." + std::to_string(n),
                      nameMax);
}

// A new result before its rename.
std::string temporaryName(const std::string& name, std::size_t nameMax, unsigned long n) {
    return numberedName(name, "tmp", nameMax, n);
}

// The earlier file at a final name, kept during a commit; named for what it holds, so
// that a copy a SIGKILL leaves is not taken for a new result. As long as a temporary's
// name, so the same limits hold for both.
std::string earlierCopyName(const std::string& name, std::size_t nameMax, unsigned long n) {
    return numberedName(name, "old", nameMax, n);
}

// Makes the renames durable; a failure here cannot undo them, so it is not reported.
void syncDirectoryOf(const std::string& path) noexcept {
    const std::string dir = splitPath(path).dir;
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// An output buffer over a file descriptor; a refused write marks it failed, and
// the stream over it then goes bad.
class OutputFile::Buffer : public std::streambuf {
public:
    Buffer() : data_(kSize) { setp(data_.data(), data_.data() + data_.size()); }
    void attach(int fd) { fd_ = fd; }
    bool failed() const { return failed_; }

protected:
    int_type overflow(int_type ch) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    static constexpr std::size_t kSize = std::size_t(1) << 16;

    bool drain() {
        if (failed_ || fd_ < 0) {
            failed_ = true;
            return false;
        }
        const char* p = pbase();
        std::size_t left = static_cast<std::size_t>(pptr() - pbase());
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                failed_ = true;
                return false;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        setp(data_.data(), data_.data() + data_.size());
        return true;
    }

    std::vector<char> data_;
    int fd_ = -1;
    bool failed_ = false;
};

std::string writeFailureText(const std::string& path) { return "Could not write output file: " + path + "\n"; }

OutputFile::OutputFile(std::string path, const std::string& openFailureText)
    : path_(std::move(path)),
      buffer_(std::make_unique<Buffer>()),
      stream_(std::make_unique<std::ostream>(buffer_.get())) {
    const auto [dir, name] = splitPath(path_);
    if (name.empty()) fail(openFailureText, Stream::Err, 1);
    // A rename would replace an empty directory, a device or a pipe: none of them is a
    // file this program may overwrite. Nor is a file its owner has made read-only,
    // which writing in place could not have changed either.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        const bool replaceable = S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && ::access(path_.c_str(), W_OK) == 0);
        if (!replaceable) fail(openFailureText, Stream::Err, 1);
    }

    installHandlersOnce();
    const std::size_t nameMax = limitsOf(dir).name;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        tempPath_ = dir + temporaryName(name, nameMax, temporaryCounter++);
        int error = 0;
        {
            CaughtSignalHold hold;
            fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                slot_ = registerTemporary(tempPath_);
            } else {
                error = errno;
            }
        }
        if (fd_ >= 0 || error != EEXIST) break;
    }
    if (fd_ < 0) {
        done_ = true;
        fail(openFailureText, Stream::Err, 1);
    }
    buffer_->attach(fd_);
}

OutputFile::~OutputFile() {
    if (!done_) discard();
}

std::ostream& OutputFile::stream() { return *stream_; }

void OutputFile::finish() {
    if (finished_) return;
    stream_->flush();
    bool ok = stream_->good() && !buffer_->failed();
    // The data must be on disk before the rename makes it the result.
    if (ok && ::fsync(fd_) != 0) ok = false;
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    buffer_->attach(-1);
    if (!ok) failWrite();
    finished_ = true;
}

void OutputFile::commit() {
    finish();
    {
        CaughtSignalHold hold;
        if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
            discard();
            fail(writeFailureText(path_), Stream::Err, 1);
        }
        unregisterTemporary(slot_);
        done_ = true;
    }
    syncDirectoryOf(path_);
}

namespace {

// The file at a final name before a commit, linked aside as ".<name>.old.<pid>.<n>" so that
// a commit that fails half-way can put it back.
struct EarlierFile {
    bool exists = false;
    std::string aside;  // empty when it could not be linked aside
};

// True when the sticky bit of `path`'s directory keeps this process from replacing what is there:
// another user's file (or link, or anything) in a directory not its own, with no privilege.
// Checked before the earlier file is linked aside: the link would be allowed (the file is the
// group's to write) but could never be removed again.
bool keptByStickyDirectory(const std::string& path) {
    struct stat file {};
    if (::lstat(path.c_str(), &file) != 0) return false;
    const uid_t self = ::geteuid();
    if (self == 0 || file.st_uid == self) return false;
    const std::string dir = splitPath(path).dir;
    struct stat directory {};
    if (::stat(dir.empty() ? "." : dir.c_str(), &directory) != 0) return false;
    return (directory.st_mode & S_ISVTX) != 0 && directory.st_uid != self;
}

std::string stickyRefusalText(const std::string& path) {
    return "Could not write output file: " + path +
           " (another user's file, in a directory whose sticky bit lets only its owner replace it)\n";
}

// Call with the signals held. A link at the path is itself linked aside, not its target.
EarlierFile linkAside(const std::string& path) {
    EarlierFile earlier;
    struct stat st {};
    earlier.exists = ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
    if (!earlier.exists) return earlier;
    const auto [dir, name] = splitPath(path);
    const std::size_t nameMax = limitsOf(dir).name;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string aside = dir + earlierCopyName(name, nameMax, temporaryCounter++);
        if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), 0) == 0) {
            earlier.aside = aside;
            break;
        }
        if (errno != EEXIST) break;
    }
    return earlier;
}

// Undoes the rename of a new file over `path`: the earlier file goes back, or, with none,
// the new one is removed. Returns what the error message must add about a file left
// otherwise. Call with the signals held.
std::string putBack(const std::string& path, const EarlierFile& earlier) {
    if (!earlier.aside.empty() && ::rename(earlier.aside.c_str(), path.c_str()) == 0) return {};
    ::unlink(path.c_str());
    if (!earlier.exists) return {};
    if (earlier.aside.empty()) return "Removed " + path + ": its earlier content could not be kept aside.\n";
    return "Removed the new " + path + "; the earlier one is kept as " + earlier.aside + ".\n";
}

// The directory of `path` as written in it, "." when it names none: where the commit lock is
// taken, and what the warning names.
std::string directoryOf(const std::string& path) {
    std::string dir = splitPath(path).dir;
    if (dir.empty()) return ".";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// The commit of a pair, one run at a time among the runs that write into its directory, and
// with the caught signals held back. The runs hold an advisory lock (flock) on the directory
// itself, not on a file in it: every user who may write there can open it for reading,
// whoever made it and whatever their umask, and there is no lock file to leave behind, to
// find unreadable or to find replaced. Runs on other inputs in the directory wait for each
// other too, but only for two renames. Any process that may list the directory can lock it as
// well, hence the deadline for holders that are not runs (commit_lock.h): a lock that only the
// directory's writers could take would need a file whose permissions say so, and a lock file
// brings back the umasks, owners and leftovers that locking the directory avoids. The lock is
// waited for before the signals are held, so a signal meanwhile ends the run at once, its
// temporaries removed. Where no lock can be had (a directory this user may write but not read, a
// file system that refuses locks, holders other than runs past the deadline), the commit goes
// ahead unlocked, never silently. The kernel lets go of the lock and its mark of a run that dies,
// and no child inherits them.
class CommitSection {
public:
    CommitSection(const std::string& firstPath, const std::string& secondPath) {
        const std::string dir = directoryOf(firstPath);
        const int fd = openDirectory(dir);
        if (fd < 0) {
            const int error = errno;
            warnUnlocked(firstPath, secondPath,
                         "the directory " + dir + " could not be opened: " + std::strerror(error));
        } else if (const std::optional<std::string> refused = lock_.take(fd, dir, firstPath, secondPath)) {
            warnUnlocked(firstPath, secondPath, "the directory " + dir + " could not be locked: " + *refused);
        }
        hold_.emplace();
    }
    CommitSection(const CommitSection&) = delete;
    CommitSection& operator=(const CommitSection&) = delete;

private:
    static int openDirectory(const std::string& dir) {
        for (;;) {
            const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0 || errno != EINTR) return fd;
        }
    }

    static void warnUnlocked(const std::string& firstPath, const std::string& secondPath, const std::string& why) {
        writeWarning("committing ", firstPath, " and ", secondPath, " without the commit lock (", why,
                     "); a run writing them at the same moment could leave a mixed pair.");
    }

    std::optional<CaughtSignalHold> hold_;
    // Declared after the hold, so that it goes first: a signal held back meanwhile acts only once
    // the lock has gone.
    CommitLock lock_;
};

}  // namespace

void commitTogether(OutputFile& first, OutputFile& second) {
    first.finish();
    second.finish();
    {
        // No other run's commit and no signal acts between the two renames, nor while the
        // earlier first file is aside.
        const CommitSection section(first.path_, second.path_);
        // Another user's run may have written the pair since the check before the work.
        for (const std::string* path : {&first.path_, &second.path_}) {
            if (keptByStickyDirectory(*path)) {
                first.discard();
                second.discard();
                fail(stickyRefusalText(*path), Stream::Err, 1);
            }
        }
        const EarlierFile earlier = linkAside(first.path_);
        if (::rename(first.tempPath_.c_str(), first.path_.c_str()) != 0) {
            if (!earlier.aside.empty()) ::unlink(earlier.aside.c_str());
            first.discard();
            second.discard();
            fail(writeFailureText(first.path_), Stream::Err, 1);
        }
        unregisterTemporary(first.slot_);
        first.done_ = true;
        if (::rename(second.tempPath_.c_str(), second.path_.c_str()) != 0) {
            // The new first file must not stand beside an old second one.
            const std::string left = putBack(first.path_, earlier);
            second.discard();
            fail(writeFailureText(second.path_) + left, Stream::Err, 1);
        }
        unregisterTemporary(second.slot_);
        second.done_ = true;
        if (!earlier.aside.empty()) ::unlink(earlier.aside.c_str());
    }
    syncDirectoryOf(first.path_);
    syncDirectoryOf(second.path_);
}

void requireWritableOutputName(const std::string& path) {
    const auto [dir, name] = splitPath(path);
    const NameLimits limits = limitsOf(dir);
    // The longest name a commit makes beside it: a temporary or a kept copy at the largest
    // counter a run could reach.
    const std::size_t hidden = std::max(temporaryName(name, limits.name, ULONG_MAX).size(),
                                        earlierCopyName(name, limits.name, ULONG_MAX).size());
    if (name.size() > limits.name || hidden > limits.name) {
        fail("Output file name too long (the file system allows " + std::to_string(limits.name) + " bytes): " + path +
                 "\n",
             Stream::Err, 1);
    }
    const std::size_t extra = hidden > name.size() ? hidden - name.size() : 0;
    if (path.size() + extra > limits.path) {
        const std::size_t allowed = limits.path > extra ? limits.path - extra : 0;
        fail("Output file path too long (the file system allows " + std::to_string(allowed) +
                 " bytes for it): " + path + "\n",
             Stream::Err, 1);
    }
}

void requireReplaceableOutput(const std::string& path) {
    if (keptByStickyDirectory(path)) fail(stickyRefusalText(path), Stream::Err, 1);
}

void OutputFile::failWrite() {
    discard();
    fail(writeFailureText(path_), Stream::Err, 1);
}

void OutputFile::discard() noexcept {
    if (done_) return;
    done_ = true;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        buffer_->attach(-1);
    }
    CaughtSignalHold hold;
    ::unlink(tempPath_.c_str());
    unregisterTemporary(slot_);
    slot_ = -1;
}

}  // namespace kestrelon
