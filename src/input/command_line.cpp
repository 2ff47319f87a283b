// First half of a run: argument check, whole-file read, input object.
#include "input/command_line.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "error.h"

namespace kestrelon {

const char* const kUsageText =
    "Usage: ./kestrelon pxml_file rotamer_library\n\n"
    "       OR\n\n"
    "       ./kestrelon pxml_file\n\n";

CommandLine parseCommandLine(int argc, const char* const* argv) {
    if (argc != 2 && argc != 3) fail(kUsageText, Stream::Out, 255);
    CommandLine args;
    args.inputPath = argv[1];
    if (argc == 3) args.rotamerLibrary = argv[2];
    return args;
}

std::string readInputText(const std::string& path) {
    const char* const cannotOpen = "ERROR: \nPXML file is missing or could not be opened.\n";
    // A directory opens like a file on Linux and reads as empty; it is not an input.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) fail(cannotOpen, Stream::Out, 1);
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) fail(cannotOpen, Stream::Out, 1);
    std::string text;
    char buffer[1 << 16];
    // Read to the end rather than trusting a size found by seeking, so pipes work too.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) fail(cannotOpen, Stream::Out, 1);
    return text;
}

RunInput loadRunInput(int argc, const char* const* argv, std::ostream& out) {
    RunInput run;
    run.arguments = parseCommandLine(argc, argv);
    run.input = std::make_unique<PXML>(readInputText(run.arguments.inputPath), out);
    return run;
}

}  // namespace kestrelon
