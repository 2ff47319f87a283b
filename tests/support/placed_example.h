// A bundled example with its side chains placed as a run places them, for tests that
// measure the rebuilt model.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "input/pxml.h"
#include "model/reconstructor.h"
#include "run_sequence.h"
#include "support/files.h"

namespace kestrelon::testing_support {

struct PlacedExample {
    std::unique_ptr<PXML> input;
    std::unique_ptr<Reconstructor> engine;
    std::string out;  // what construction and placement printed
};

// examples/<stem>.pxml with the given rotamer library, placed by the run's own steps.
inline PlacedExample placeExample(const std::string& stem, const std::string& library) {
    PlacedExample p;
    std::ostringstream quiet;
    p.input = std::make_unique<PXML>(exampleFile(stem + ".pxml"), quiet);
    ::testing::internal::CaptureStdout();
    p.engine = std::make_unique<Reconstructor>(0, *p.input, p.input->getLength(), 19, RunParameters{}, stem, library);
    prepareForPlacement(*p.engine, *p.input);
    p.engine->predictSideChains();
    p.out = ::testing::internal::GetCapturedStdout();
    return p;
}

}  // namespace kestrelon::testing_support
