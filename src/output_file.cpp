// Complete-or-nothing output file: a temporary beside the final name, synced, then renamed over it.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <streambuf>
#include <utility>
#include <vector>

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

// Signals whose default action ends the process and that a batch run meets: a
// closed pipe, a file-size or CPU limit, an interrupt, a hang-up, a kill request.
constexpr int kCaughtSignals[] = {SIGHUP, SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                                  SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2};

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
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
}

sigset_t caughtSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCaughtSignals) sigaddset(&set, s);
    return set;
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

// Holds the caught signals back for its lifetime.
class SignalHold {
public:
    SignalHold() {
        const sigset_t set = caughtSignalSet();
        ::sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~SignalHold() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t saved_;
};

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

constexpr std::size_t kNameMax = 255;  // bytes in one path component
constexpr int kCreateAttempts = 1000;
unsigned long temporaryCounter = 0;

// Makes the renames durable; a failure here cannot undo them, so it is not reported.
void syncDirectoryOf(const std::string& path) noexcept {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

std::string writeFailureText(const std::string& path) {
    return "Could not write output file: " + path + "\n";
}

OutputFile::OutputFile(std::string path, const std::string& openFailureText)
    : path_(std::move(path)),
      buffer_(std::make_unique<Buffer>()),
      stream_(std::make_unique<std::ostream>(buffer_.get())) {
    const std::size_t slash = path_.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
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
    const std::string pid = std::to_string(::getpid());
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string suffix = ".tmp." + pid + "." + std::to_string(temporaryCounter++);
        // A long final name is shortened so that the temporary's name still fits.
        const std::size_t keep = std::min(name.size(), kNameMax - 1 - suffix.size());
        tempPath_ = dir + "." + name.substr(0, keep) + suffix;
        int error = 0;
        {
            SignalHold hold;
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
        SignalHold hold;
        if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
            discard();
            fail(writeFailureText(path_), Stream::Err, 1);
        }
        unregisterTemporary(slot_);
        done_ = true;
    }
    syncDirectoryOf(path_);
}

void commitTogether(OutputFile& first, OutputFile& second) {
    first.finish();
    second.finish();
    {
        SignalHold hold;
        if (::rename(first.tempPath_.c_str(), first.path_.c_str()) != 0) {
            first.discard();
            second.discard();
            fail(writeFailureText(first.path_), Stream::Err, 1);
        }
        unregisterTemporary(first.slot_);
        first.done_ = true;
        if (::rename(second.tempPath_.c_str(), second.path_.c_str()) != 0) {
            // The new first file must not stand beside an old second one.
            ::unlink(first.path_.c_str());
            second.discard();
            fail(writeFailureText(second.path_), Stream::Err, 1);
        }
        unregisterTemporary(second.slot_);
        second.done_ = true;
    }
    syncDirectoryOf(first.path_);
    syncDirectoryOf(second.path_);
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
    SignalHold hold;
    ::unlink(tempPath_.c_str());
    unregisterTemporary(slot_);
    slot_ = -1;
}

}  // namespace kestrelon
