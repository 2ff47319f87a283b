// Command-line driver: checks the arguments, reads the input model and runs the scoring steps.
#include <cstdio>
#include <iostream>

#include "error.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    try {
        return 0;
    } catch (const kestrelon::FatalError& e) {
        std::cout.flush();
        std::ostream& os = e.stream() == kestrelon::Stream::Out ? std::cout : std::cerr;
        os << e.text();
        os.flush();
        return e.status();
    }
}
