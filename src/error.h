// The one error type for fatal conditions: thrown where a condition is found,
// turned into its message, stream and exit status by main.
#pragma once

#include <stdexcept>
#include <string>

namespace kestrelon {

enum class Stream { Out, Err };

class FatalError : public std::runtime_error {
public:
    // `text` is written exactly as given (include any line ends it needs).
    FatalError(std::string text, Stream stream, int status)
        : std::runtime_error(text), text_(std::move(text)), stream_(stream), status_(status) {}

    const std::string& text() const { return text_; }
    Stream stream() const { return stream_; }
    int status() const { return status_; }

private:
    std::string text_;
    Stream stream_;
    int status_;
};

// Most fatal errors are reported on standard error with status 1.
[[noreturn]] inline void fail(std::string text, Stream stream = Stream::Err, int status = 1) {
    throw FatalError(std::move(text), stream, status);
}

}  // namespace kestrelon
