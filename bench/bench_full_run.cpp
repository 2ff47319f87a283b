// Times whole command-line runs (read, engine, side chains, both output files) on the bundled
// examples and on longer chains made by repeating one, with the fallback rotamers and, when the
// Debian library can be converted, with the real library.
//
// Usage: bench_full_run [converted-library]   (run from the repository root, as `make bench` does)
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "input/pxml.h"
#include "run_sequence.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDebianLibrary = "/usr/share/BALL-1.5/rotamers/bbdep02.May.sortlib";
constexpr int kRepeats = 3;
constexpr double kCopyOffset = 60.0;  // Å between repeated copies, so they do not overlap

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string convertedLibrary() {
    const fs::path target = fs::temp_directory_path() / "kestrelon-bench-bbdep02.rotlib";
    if (fs::exists(target)) return target.string();
    if (!fs::exists(kDebianLibrary)) return "";
    const std::string command = std::string("python3 tools/rotlib/convert_bbdep.py '") + kDebianLibrary +
                                "' '" + target.string() + "'";
    if (std::system(command.c_str()) != 0) return "";
    return target.string();
}

std::string between(const std::string& text, const std::string& open, const std::string& close) {
    std::size_t a = text.find(open);
    if (a == std::string::npos) return "";
    a += open.size();
    return text.substr(a, text.find(close, a) - a);
}

// The chain repeated `copies` times, each copy shifted along x; no contact map.
std::string repeated(const std::string& text, int copies) {
    auto strip = [](std::string s) {
        std::string out;
        for (char c : s)
            if (!std::isspace(static_cast<unsigned char>(c))) out += c;
        return out;
    };
    const std::string seq = strip(between(text, "<amino_acids>", "</amino_acids>"));
    const std::string ss =
        strip(between(text.substr(text.find("<secondary_structure")), "<predicted>", "</predicted>"));
    const std::string sa = strip(between(text.substr(text.find("<solvent_acc")), "<predicted>", "</predicted>"));
    std::vector<std::string> atoms;
    std::istringstream lines(between(text, "<model>", "</model>"));
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("ATOM", 0) == 0) atoms.push_back(l);

    std::ostringstream out;
    std::string rseq, rss, rsa;
    for (int c = 0; c < copies; ++c) {
        rseq += seq;
        rss += ss;
        rsa += sa;
    }
    out << "<protein length=\"" << rseq.size() << "\" name=\"bench\">\n<amino_acids>\n" << rseq
        << "\n</amino_acids>\n<secondary_structure>\n<predicted>\n" << rss
        << "\n</predicted>\n</secondary_structure>\n<solvent_acc>\n<predicted>\n" << rsa
        << "\n</predicted>\n</solvent_acc>\n<coords>\n<bbone>\n<model>\n";
    out << std::fixed << std::setprecision(3);
    for (int c = 0; c < copies; ++c) {
        for (const std::string& l : atoms) {
            const double x = std::stod(l.substr(30, 8)) + c * kCopyOffset;
            out << l.substr(0, 30) << std::setw(8) << x << l.substr(38) << "\n";
        }
    }
    out << "</model>\n</bbone>\n</coords>\n</protein>\n";
    return out.str();
}

double timeRun(const std::string& text, const fs::path& inputPath, const std::string& library) {
    std::ostringstream sink;
    auto* saved = std::cout.rdbuf(sink.rdbuf());
    const auto start = std::chrono::steady_clock::now();
    kestrelon::PXML input(text, sink);
    kestrelon::runScoring(input, inputPath.string(), library);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout.rdbuf(saved);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string library = argc > 1 ? argv[1] : convertedLibrary();
    const fs::path work = fs::temp_directory_path() / "kestrelon-bench-full-run";
    fs::create_directories(work);

    struct Input {
        std::string name;
        std::string text;
    };
    std::vector<Input> inputs;
    for (const char* stem : {"1ubq_A", "1hpv_A", "5eep_A"}) {
        const fs::path p = fs::path("examples") / (std::string(stem) + ".pxml");
        if (fs::exists(p)) inputs.push_back({stem, readText(p)});
    }
    if (inputs.empty()) {
        std::cout << "skipped: run from the repository root (examples/ not found)\n";
        return 0;
    }
    for (int copies : {2, 4}) inputs.push_back({inputs[0].name + "_x" + std::to_string(copies),
                                                repeated(inputs[0].text, copies)});

    std::cout << std::left << std::setw(14) << "input" << std::setw(8) << "L" << std::setw(16) << "fallback (s)"
              << "library (s)\n";
    for (const Input& in : inputs) {
        const fs::path path = work / (in.name + ".pxml");
        double fallback = 1e300, real = 1e300;
        for (int r = 0; r < kRepeats; ++r) {
            fallback = std::min(fallback, timeRun(in.text, path, "none"));
            if (!library.empty()) real = std::min(real, timeRun(in.text, path, library));
        }
        const std::string length = between(in.text, "length=\"", "\"");
        std::cout << std::setw(14) << in.name << std::setw(8) << length << std::setw(16) << std::setprecision(3)
                  << std::fixed << fallback;
        if (library.empty())
            std::cout << "skipped\n";
        else
            std::cout << real << "\n";
    }
    fs::remove_all(work);
    return 0;
}
