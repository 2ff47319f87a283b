// First half of a run: checks the command line, reads the input file whole and builds the
// input object from it.
#pragma once

#include <iostream>
#include <memory>
#include <string>

#include "input/pxml.h"

namespace kestrelon {

struct CommandLine {
    std::string inputPath;
    // Handed on unopened; the side-chain model falls back to its most common rotamers when
    // no file of this name can be read.
    std::string rotamerLibrary = "none";
};

// The usage text written for a wrong argument count.
extern const char* const kUsageText;

// Accepts one or two arguments after the program name; any other count throws
// FatalError(kUsageText, standard output, status 255).
CommandLine parseCommandLine(int argc, const char* const* argv);

// The file's bytes exactly. A path that cannot be opened or read (a directory included)
// throws FatalError("ERROR: \nPXML file is missing or could not be opened.\n", standard
// output, status 1).
std::string readInputText(const std::string& path);

struct RunInput {
    CommandLine arguments;
    std::unique_ptr<PXML> input;
};

// parseCommandLine, readInputText and the reader in that order; the reader's progress goes
// to `out`. Every failure throws FatalError.
RunInput loadRunInput(int argc, const char* const* argv, std::ostream& out = std::cout);

}  // namespace kestrelon
