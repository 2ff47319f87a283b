// The real backbone-dependent rotamer library from Debian's libball1.5-data, converted by
// tools/rotlib into the build's work folder once and shared by every test that needs it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestrelon::testing_support {

inline constexpr const char* kDebianRotamerLibrary = "/usr/share/BALL-1.5/rotamers/bbdep02.May.sortlib";

// What a test that cannot have the library says when it skips.
inline constexpr const char* kRealLibrarySkip =
    "needs Debian packages libball1.5-data and python3 (tools/setup.sh test installs them)";

// Path of the converted library, converting it when it is missing or older than the
// converter; empty when the Debian file or python3 is absent (the caller skips). A
// conversion that fails with both present is a test failure, not a skip. The converter
// renames a finished file into place, so test processes running side by side never
// read a partial one.
inline std::string realRotamerLibrary() {
    namespace fs = std::filesystem;
    struct Converted {
        std::string path;
        std::string failure;
    };
    static const Converted converted = []() -> Converted {
        if (!fs::exists(kDebianRotamerLibrary) || std::system("command -v python3 >/dev/null 2>&1") != 0) return {};
        const fs::path script = fs::path(KESTRELON_SOURCE_DIR) / "tools/rotlib/convert_bbdep.py";
        const fs::path target = fs::path(KESTRELON_WORK_DIR) / "rotlib" / "bbdep02.rotlib";
        std::error_code ec;
        if (fs::exists(target) && fs::last_write_time(target, ec) >= fs::last_write_time(script, ec))
            return {target.string(), ""};
        fs::create_directories(target.parent_path());
        const std::string command =
            "python3 '" + script.string() + "' '" + kDebianRotamerLibrary + "' '" + target.string() + "'";
        if (std::system(command.c_str()) != 0 || !fs::exists(target))
            return {"", "converting the rotamer library failed: " + command};
        return {target.string(), ""};
    }();
    if (!converted.failure.empty()) ADD_FAILURE() << converted.failure;
    return converted.path;
}

}  // namespace kestrelon::testing_support
