// Complete-or-nothing output file: every report and result file is written through it.
//
// A file is opened (truncating an existing one), filled through stream(), and
// finished with commit(). Every failure is fatal and leaves no file behind:
//   - the open fails: the caller's open-failure text goes to standard error,
//     exit status 1 (nothing was created);
//   - a write, the flush or the close fails: "Could not write output file: "
//     and the path go to standard error, exit status 1, and the partial file
//     is removed;
//   - the object is destroyed without commit() (an exception escaped while the
//     file was being filled): the partial file is removed.
// So a caller can never see a truncated result that looks complete.
//
// Usage:
//   OutputFile out(path, "Could not open output file: " + path + "\n");
//   out.stream() << ...;
//   out.commit();
#pragma once

#include <fstream>
#include <string>

namespace kestrelon {

class OutputFile {
public:
    // Opens `path` for writing; on failure throws FatalError(openFailureText,
    // standard error, status 1). The text is written exactly as given.
    OutputFile(std::string path, const std::string& openFailureText);
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The stream to write to; its state is checked by commit().
    std::ostream& stream() { return file_; }

    const std::string& path() const { return path_; }

    // Flushes and closes the file and checks that every write succeeded; on
    // failure removes the file and throws FatalError with the path, status 1.
    void commit();

private:
    void discard() noexcept;

    std::string path_;
    std::ofstream file_;
    bool committed_ = false;
};

// The text of the fatal error for a failed write, flush or close.
std::string writeFailureText(const std::string& path);

}  // namespace kestrelon
