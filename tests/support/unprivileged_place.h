// A place for tests whose child drops root to user nobody so that file permissions bind: a
// directory and a kestrelon binary that nobody can reach, wherever the checkout happens to lie.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace kestrelon::testing {

// How a probe child that took nobody's identity fared.
enum class NobodyReach { reaches, blocked, cannotBecomeNobody };

// Whether user nobody, taken on as runBinary takes it, can run `binary` and enter `dir` (every
// folder on the way to either included).
inline NobodyReach nobodyReaches(const std::string& binary, const std::filesystem::path& dir) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        _exit(access(binary.c_str(), X_OK) == 0 && access(dir.c_str(), X_OK) == 0 ? 0 : 1);
    }
    if (child < 0) return NobodyReach::blocked;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return NobodyReach::blocked;
    }
    if (!WIFEXITED(status)) return NobodyReach::blocked;
    if (WEXITSTATUS(status) == 2) return NobodyReach::cannotBecomeNobody;
    return WEXITSTATUS(status) == 0 ? NobodyReach::reaches : NobodyReach::blocked;
}

// A fresh, empty directory named `name` and the binary to run in it, both reachable by an
// unprivileged child. Without root, or when nobody reaches the test work area, that is
// freshDir(name) and the built binary. Otherwise (a checkout under a folder only root may enter,
// such as a home directory or one made by mktemp -d) a folder of mode 0755 is made under a
// temporary area, the binary copied into it, and the directory made there; the folder is removed
// again with this object. When no such folder can be made, unavailable() says why.
class UnprivilegedPlace {
public:
    explicit UnprivilegedPlace(const std::string& name, const std::string& binary = KESTRELON_BINARY) {
        namespace fs = std::filesystem;
        dir_ = freshDir(name);
        binary_ = binary;
        if (geteuid() != 0) return;  // the child keeps the test's identity; nothing to arrange
        NobodyReach reach = nobodyReaches(binary_, dir_);
        if (reach == NobodyReach::reaches) return;
        fs::remove(dir_);
        std::vector<std::string> areas;
        if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') areas.emplace_back(tmp);
        for (const char* area : {"/tmp", "/var/tmp", "/dev/shm"}) areas.emplace_back(area);
        constexpr fs::perms kOpenToAll = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec;
        for (const std::string& area : areas) {
            if (reach == NobodyReach::cannotBecomeNobody) break;
            std::string pattern = area + "/kestrelon-test-XXXXXX";
            if (mkdtemp(pattern.data()) == nullptr) continue;
            root_ = pattern;
            std::error_code ec;
            fs::permissions(root_, kOpenToAll, ec);
            const fs::path copy = root_ / "kestrelon";
            fs::copy_file(binary, copy, ec);
            if (!ec) fs::permissions(copy, kOpenToAll, ec);
            if (!ec) fs::create_directory(root_ / name, ec);
            if (!ec) fs::permissions(root_ / name, kOpenToAll, ec);
            if (!ec) {
                reach = nobodyReaches(copy.string(), root_ / name);
                if (reach == NobodyReach::reaches) {
                    dir_ = root_ / name;
                    binary_ = copy.string();
                    return;
                }
            }
            fs::remove_all(root_, ec);
            root_.clear();
        }
        unavailable_ = reach == NobodyReach::cannotBecomeNobody
                           ? "this process cannot take on user nobody's identity (uid and gid 65534)"
                           : "user nobody can reach neither the test work area nor a folder made under $TMPDIR, "
                             "/tmp, /var/tmp or /dev/shm";
    }
    ~UnprivilegedPlace() {
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    UnprivilegedPlace(const UnprivilegedPlace&) = delete;
    UnprivilegedPlace& operator=(const UnprivilegedPlace&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    const std::string& binary() const { return binary_; }
    // Why no reachable place could be made; empty when dir() and binary() can be used.
    const std::string& unavailable() const { return unavailable_; }

private:
    std::filesystem::path dir_;
    std::string binary_;
    std::filesystem::path root_;  // the temporary folder made here, or empty
    std::string unavailable_;
};

}  // namespace kestrelon::testing
