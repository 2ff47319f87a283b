// Complete-or-nothing output file: open, checked writes, checked close, removal on failure.
#include "output_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "error.h"

namespace kestrelon {

std::string writeFailureText(const std::string& path) {
    return "Could not write output file: " + path + "\n";
}

OutputFile::OutputFile(std::string path, const std::string& openFailureText)
    : path_(std::move(path)) {
    file_.open(path_, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file_.is_open()) fail(openFailureText, Stream::Err, 1);
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

void OutputFile::commit() {
    file_.flush();
    bool ok = file_.good();
    file_.close();
    // close() sets failbit when the final write-back or the close itself fails.
    ok = ok && !file_.fail();
    if (!ok) {
        discard();
        fail(writeFailureText(path_), Stream::Err, 1);
    }
    committed_ = true;
}

void OutputFile::discard() noexcept {
    committed_ = true;  // remove at most once
    if (file_.is_open()) file_.close();
    // Only a regular file can hold a partial result; a device or pipe given as
    // the path (say /dev/full) must never be unlinked.
    std::error_code ec;
    if (std::filesystem::is_regular_file(path_, ec)) std::remove(path_.c_str());
}

}  // namespace kestrelon
