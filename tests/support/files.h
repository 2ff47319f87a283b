// Whole-file reads and writes for tests, byte for byte (no line-end translation).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kestrelon::testing_support {

// The file's bytes; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The bytes of one of the bundled examples, such as "1ubq_A.pxml" or "1ubq_A.pdb".
inline std::string exampleFile(const std::string& name) {
    return slurp(std::filesystem::path(KESTRELON_EXAMPLES) / name);
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace kestrelon::testing_support
