// First half of a run: argument check, whole-file read, input object.
#include "input/command_line.h"

#include "bounded_read.h"
#include "error.h"

namespace kestrelon {

const char* const kUsageText =
    "Usage: ./kestrelon pxml_file rotamer_library\n\n"
    "       OR\n\n"
    "       ./kestrelon pxml_file\n\n";

CommandLine parseCommandLine(int argc, const char* const* argv) {
    // argv[1] is read only after this check, so it always exists.
    if (argc != 2 && argc != 3) fail(kUsageText, Stream::Out, 255);
    CommandLine args;
    args.inputPath = argv[1];
    if (argc == 3) args.rotamerLibrary = argv[2];
    return args;
}

std::string readInputText(const std::string& path) {
    std::string text;
    switch (readBounded(path, kMaxPxmlBytes, text)) {
        case ReadOutcome::Read:
            return text;
        case ReadOutcome::TooLarge:
            fail("ERROR: \nPXML file is larger than " + sizeLimitText(kMaxPxmlBytes) + ", the most kestrelon reads.\n");
        // Breaking out of the switch leads to the missing-file failure below, which also covers
        // any outcome not listed.
        case ReadOutcome::CannotOpen:
            break;
    }
    // fail throws, so the function never ends without returning the text.
    fail("ERROR: \nPXML file is missing or could not be opened.\n", Stream::Out, 1);
}

RunInput loadRunInput(int argc, const char* const* argv, std::ostream& out) {
    RunInput run;
    run.arguments = parseCommandLine(argc, argv);
    // The path is read from run.arguments, so the line above must run first.
    run.input = std::make_unique<PXML>(readInputText(run.arguments.inputPath), out);
    return run;
}

}  // namespace kestrelon
