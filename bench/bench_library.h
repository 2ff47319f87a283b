// The real rotamer library for the benchmarks, and the scratch folder each benchmark keeps its
// files in (the converted library, inputs, outputs): removed when the benchmark ends, also when a
// signal such as Ctrl-C ends it, so nothing is left in the temporary area.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kestrelon::bench {

inline constexpr const char* kDebianLibrary = "/usr/share/BALL-1.5/rotamers/bbdep02.May.sortlib";

// The scratch folder's path where a signal handler can read it without allocating.
inline char scratchPathForSignals[4096] = {};

// Empties and removes the scratch folder with async-signal-safe calls only (the folder is flat),
// then lets the signal take its default action (the handler was reset on entry).
inline void removeScratchOnSignal(int signal) {
    const int fd = open(scratchPathForSignals, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Entries removed while the folder is read may hide others from that pass: a few passes.
        for (int pass = 0; pass < 4 && rmdir(scratchPathForSignals) != 0; ++pass) {
            alignas(dirent64) char entries[4096];
            lseek(fd, 0, SEEK_SET);
            for (ssize_t n; (n = getdents64(fd, entries, sizeof entries)) > 0;) {
                for (ssize_t at = 0; at < n;) {
                    const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
                    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                        unlinkat(fd, entry->d_name, 0);
                    at += entry->d_reclen;
                }
            }
        }
        close(fd);
    }
    raise(signal);
}

// A fresh folder under the temporary area (TMPDIR, else /tmp), removed with this object, or by an
// interrupt, hang-up or termination signal while it lives. One per process.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrelon-bench-XXXXXX").string();
        if (pattern.size() >= sizeof scratchPathForSignals || mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder from " + pattern);
        path_ = pattern;
        std::memcpy(scratchPathForSignals, pattern.c_str(), pattern.size() + 1);
        struct sigaction action {};
        action.sa_handler = removeScratchOnSignal;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (const int signal : kSignals) sigaction(signal, &action, nullptr);
    }
    ~ScratchFolder() {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (const int signal : kSignals) sigaction(signal, &action, nullptr);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    std::filesystem::path path_;
};

// Debian's library converted by tools/rotlib into `folder`; "" when the Debian file, the converter
// (found from the repository root) or python3 is missing, or the conversion fails.
inline std::string convertedLibrary(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path target = folder / "bbdep02.rotlib";
    const fs::path converter = "tools/rotlib/convert_bbdep.py";
    std::error_code e;
    if (!fs::exists(kDebianLibrary, e) || !fs::exists(converter, e)) return "";
    const std::string command = "python3 " + converter.string() + " '" + kDebianLibrary + "' '" + target.string() + "'";
    const int status = std::system(command.c_str());
    // The interrupt reached the converter alone (system() ignores it here): pass it on.
    if (status != -1 && WIFSIGNALED(status)) raise(WTERMSIG(status));
    return status == 0 && fs::exists(target, e) ? target.string() : "";
}

}  // namespace kestrelon::bench
