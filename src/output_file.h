// Complete-or-nothing output file: every report and result file is written through it.
//
// The content goes to a new temporary file beside the final one, named
// ".<name>.tmp.<pid>.<n>" (created exclusively, permissions 0666 less the umask).
// finish() flushes, syncs and closes it; commit() then renames it over the final
// name, so the final name holds either its previous content or the whole new file,
// never a part. A symbolic link at the final name is replaced by the file, never
// written through.
//
// Every failure is fatal, leaves the final name untouched and removes the temporary:
//   - the temporary cannot be created, or the final name is taken by something a
//     file may not replace (a directory, a device, a pipe, a file this process may
//     not write): the caller's open-failure text goes to standard error, exit
//     status 1;
//   - a write, the flush, the sync, the close or the rename fails:
//     "Could not write output file: " and the final path go to standard error,
//     exit status 1;
//   - commitTogether finds at a final name another user's file that the directory's
//     sticky bit keeps (requireReplaceableOutput): its message, nothing linked aside;
//   - the object is destroyed without commit() (an exception escaped while the
//     file was being filled);
//   - the process is stopped by a signal that can be caught (interrupt,
//     termination, hang-up, file-size limit, broken pipe and the like): a handler
//     installed with the first temporary removes every live temporary and then
//     lets the signal take its default course. Signals set to be ignored stay so.
//     Worker threads are started with these signals blocked (caught_signals.h), so
//     the handler runs only in the writing thread, never while that thread holds
//     the signals back to create a temporary or to commit.
// Only a SIGKILL (or a power cut) can leave a temporary behind; it never carries a
// final name. Between the two renames of commitTogether it also leaves the earlier
// first file under its kept name.
//
// Usage:
//   OutputFile out(path, "Could not open output file: " + path + "\n");
//   out.stream() << ...;
//   out.commit();
// Two files that belong together are finished first and renamed together:
//   a.finish(); b.finish(); commitTogether(a, b);
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace kestrelon {

class OutputFile {
public:
    // Creates the temporary for `path`; on failure throws FatalError(openFailureText,
    // standard error, status 1). The text is written exactly as given.
    OutputFile(std::string path, const std::string& openFailureText);
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The stream to write to; its state is checked by finish().
    std::ostream& stream();

    // The final path.
    const std::string& path() const { return path_; }
    // The temporary's path (for tests and messages).
    const std::string& temporaryPath() const { return tempPath_; }

    // Flushes, syncs and closes the temporary and checks that every write
    // succeeded; on failure removes the temporary and throws FatalError with the
    // final path, status 1. Does nothing the second time.
    void finish();

    // finish(), then renames the temporary over the final path.
    void commit();

private:
    friend void commitTogether(OutputFile& first, OutputFile& second);

    class Buffer;

    void discard() noexcept;
    [[noreturn]] void failWrite();

    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
    int slot_ = -1;  // the temporary's place in the signal handler's list, or -1
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
    bool finished_ = false;
    bool done_ = false;  // committed or discarded
};

// Renames two finished files over their final names, `first` then `second`, with
// the caught signals held back until both renames are done, so that a caught
// signal never leaves the new first file beside an old second one. Finishes
// either file that is not finished yet (both before any rename).
// Other processes writing the same pair wait meanwhile: the renames are made under an
// advisory lock (flock) on the first file's directory, waited for with the signals still
// open, behind the runs that hold or wait for it (commit_lock.h: how long, and the line that
// names a holder that keeps the run waiting). Where it cannot be had (the directory cannot be
// opened or locked, or no run's mark is seen on it for 10 s), the renames go ahead
// unlocked after one line on standard error: "Warning: committing <first> and <second> without
// the commit lock (the directory <dir> could not be opened: <reason>); a run writing them at the
// same moment could leave a mixed pair." ("could not be locked" for a refused lock, its reason
// "another process held its lock for 10 s" at the deadline; <dir> as the path gives it, "." for
// none). The lock is never held past the renames (or their undoing).
// Once the lock is held, both names are checked as requireReplaceableOutput does (another
// run may have written them meanwhile); on failure both temporaries are removed and
// nothing else is touched.
// The file at the first name, if any, is then hard-linked aside as
// ".<first name>.old.<pid>.<n>". Should the second rename fail, it is renamed back
// (with none, the new first file is removed), so both names hold what they held
// before; the error is the second file's write failure. If the earlier first file could
// not be kept aside or put back, the new one is removed all the same and the message
// adds a line saying so (and where the earlier one is kept, if it is).
void commitTogether(OutputFile& first, OutputFile& second);

// Checks, before any work, that `path` and the names a commit makes beside it (its
// temporary and kept copy) at their longest fit the name and path limits of the file
// system that holds its directory; if not, throws
// FatalError("Output file name too long (the file system allows N bytes): <path>\n")
// or "Output file path too long (the file system allows N bytes for it): <path>\n",
// standard error, status 1, N being the longest name, or the longest path with this
// name, that fits.
void requireWritableOutputName(const std::string& path);

// Checks, before any work, that the sticky bit of `path`'s directory does not keep this
// process from replacing what is at `path`: something there (a link too) that is another
// user's, in a directory not this user's, without privilege (effective user root). If it does,
// throws FatalError("Could not write output file: <path> (another user's file, in a directory
// whose sticky bit lets only its owner replace it)\n"), standard error, status 1.
// commitTogether checks both names again once it holds the lock.
void requireReplaceableOutput(const std::string& path);

// The text of the fatal error for a failed write, flush, sync, close or rename.
std::string writeFailureText(const std::string& path);

}  // namespace kestrelon
