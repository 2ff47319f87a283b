// Command-line driver: checks the arguments, reads the input model and runs the scoring steps.
#include <csignal>
#include <iostream>
#include <new>

#include "error.h"
#include "input/command_line.h"
#include "run_sequence.h"

int main(int argc, char** argv) {
    // A reader that stops early (a pager, `head`) must not end the run before its
    // files are committed: writes to a closed pipe then only fail, and the lost
    // messages change nothing else.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const kestrelon::RunInput run = kestrelon::loadRunInput(argc, argv);
        kestrelon::runScoring(*run.input, run.arguments.inputPath, run.arguments.rotamerLibrary);
        return 0;
    } catch (const kestrelon::FatalError& e) {
        // Messages already on standard output come first.
        std::cout.flush();
        std::ostream& os = e.stream() == kestrelon::Stream::Out ? std::cout : std::cerr;
        os << e.text();
        os.flush();
        return e.status();
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        std::cerr << "ERROR: not enough memory to run.\n";
        std::cerr.flush();
        return 1;
    }
}
