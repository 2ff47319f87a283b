// The real rotamer library for the benchmarks: Debian's file converted once by tools/rotlib into
// the system's temporary folder and reused until the converter changes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestrelon::bench {

inline constexpr const char* kDebianLibrary = "/usr/share/BALL-1.5/rotamers/bbdep02.May.sortlib";

// Path of the converted library, or "" when the Debian file or python3 is missing. Must run from
// the repository root (the converter is found there). The converter writes through a temporary
// file and a rename, so benchmarks started side by side never read a partial library.
inline std::string convertedLibrary() {
    namespace fs = std::filesystem;
    const fs::path target = fs::temp_directory_path() / "kestrelon-bench-bbdep02.rotlib";
    const fs::path converter = "tools/rotlib/convert_bbdep.py";
    std::error_code e;
    const bool fresh = fs::exists(target, e) &&
                       (!fs::exists(converter, e) || fs::last_write_time(converter, e) <= fs::last_write_time(target, e));
    if (fresh) return target.string();
    if (fs::exists(kDebianLibrary, e) && fs::exists(converter, e)) {
        const std::string command =
            "python3 " + converter.string() + " '" + kDebianLibrary + "' '" + target.string() + "'";
        if (std::system(command.c_str()) == 0) return target.string();
    }
    return fs::exists(target, e) ? target.string() : "";  // an older conversion beats none
}

}  // namespace kestrelon::bench
