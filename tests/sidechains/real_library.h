// Test fixture: the real backbone-dependent rotamer library from Debian's
// libball1.5-data, converted once into the build's work folder by tools/rotlib.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestrelon::testing_support {

inline constexpr const char* kDebianRotamerLibrary =
    "/usr/share/BALL-1.5/rotamers/bbdep02.May.sortlib";

// Path of the converted library, converting it on first use; empty when the Debian
// file is missing or the conversion fails. The converter renames a finished file into
// place, so test processes running side by side never read a partial one.
inline std::string convertedRotamerLibrary() {
    const std::string target = std::string(KESTRELON_WORK_DIR) + "/bbdep02.rotlib";
    if (std::filesystem::exists(target)) return target;
    if (!std::filesystem::exists(kDebianRotamerLibrary)) return "";
    std::filesystem::create_directories(KESTRELON_WORK_DIR);
    const std::string command = "python3 '" + std::string(KESTRELON_SOURCE_DIR) +
                                "/tools/rotlib/convert_bbdep.py' '" + kDebianRotamerLibrary +
                                "' '" + target + "'";
    if (std::system(command.c_str()) != 0) return "";
    return std::filesystem::exists(target) ? target : "";
}

}  // namespace kestrelon::testing_support
