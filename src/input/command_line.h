// First half of a run: checks the command line, reads the input file whole and builds the
// input object from it.
#pragma once

#include <cstddef>
#include <iostream>
#include <memory>
#include <string>

#include "input/pxml.h"
#include "rotamer_library_name.h"

namespace kestrelon {

// A real input is a few megabytes; anything past this is refused unread.
inline constexpr std::size_t kMaxPxmlBytes = std::size_t(1) << 30;

struct CommandLine {
    std::string inputPath;
    // Handed on unopened; without a second argument it is kNoRotamerLibrary, which opens
    // no file.
    std::string rotamerLibrary{kNoRotamerLibrary};
};

// The usage text written for a wrong argument count.
extern const char* const kUsageText;

// Accepts one or two arguments after the program name; any other count throws
// FatalError(kUsageText, standard output, status 255).
CommandLine parseCommandLine(int argc, const char* const* argv);

// The file's bytes exactly. A path that cannot be opened or read (a directory included)
// throws FatalError("ERROR: \nPXML file is missing or could not be opened.\n", standard
// output, status 1); a file of more than kMaxPxmlBytes throws FatalError("ERROR: \nPXML
// file is larger than 1073741824 bytes (1 GiB), the most kestrelon reads.\n", standard
// error, status 1) having read at most that much.
std::string readInputText(const std::string& path);

struct RunInput {
    CommandLine arguments;
    std::unique_ptr<PXML> input;
};

// parseCommandLine, readInputText and the reader in that order; the reader's progress goes
// to `out`. Every failure throws FatalError.
RunInput loadRunInput(int argc, const char* const* argv, std::ostream& out = std::cout);

}  // namespace kestrelon
