// Whole-file reads with a size bound: refused by size when the size is known, else stopped one byte past it.
#include "bounded_read.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>

#include "file_descriptor.h"

namespace kestrelon {

namespace {

constexpr std::size_t kChunk = std::size_t(1) << 20;
// Regular files from this size on are mapped rather than read: fresh pages for a read
// buffer cost a zero-fill each, mapped page-cache pages do not.
constexpr std::size_t kSmallestMappedFile = std::size_t(1) << 20;
constexpr std::size_t kGiB = std::size_t(1) << 30;

}  // namespace

std::string sizeLimitText(std::size_t limit) {
    std::string text = std::to_string(limit) + " bytes";
    if (limit % kGiB == 0) text += " (" + std::to_string(limit / kGiB) + " GiB)";
    return text;
}

ReadOutcome readBounded(const std::string& path, std::size_t limit, std::string& text) {
    FileBytes bytes;
    const ReadOutcome outcome = readBounded(path, limit, bytes);
    text.assign(bytes.view());
    return outcome;
}

void FileBytesRelease::operator()(char* p) const {
    if (mappedLength > 0) {
        ::munmap(p, mappedLength);
    } else {
        std::free(p);
    }
}

ReadOutcome readBounded(const std::string& path, std::size_t limit, FileBytes& text) {
    text.bytes_ = std::unique_ptr<char, FileBytesRelease>();  // a plain buffer's release
    text.size_ = 0;
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return ReadOutcome::CannotOpen;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return ReadOutcome::CannotOpen;
    // A regular file's size is known: one buffer a byte larger shows its end without
    // growing. Anything else starts small and doubles, never past the bound, so a
    // source without an end (say /dev/zero) costs at most the bound. realloc moves
    // large blocks by remapping, and nothing is zero-filled, so reaching the bound
    // touches each page once.
    std::size_t firstSize = std::min(kChunk, limit);
    if (S_ISREG(st.st_mode)) {
        const auto size = static_cast<unsigned long long>(st.st_size);
        if (size > limit) return ReadOutcome::TooLarge;
        firstSize = static_cast<std::size_t>(std::min<unsigned long long>(size + 1, limit));
        if (size >= kSmallestMappedFile) {
            const auto length = static_cast<std::size_t>(size);
            void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
            if (mapped != MAP_FAILED) {
                text.bytes_ =
                    std::unique_ptr<char, FileBytesRelease>(static_cast<char*>(mapped), FileBytesRelease{length});
                text.size_ = length;
                return ReadOutcome::Read;
            }
        }
    }
    auto& buffer = text.bytes_;
    std::size_t capacity = 0;
    std::size_t used = 0;
    for (;;) {
        if (used == capacity) {
            if (used == limit) {
                char probe;
                const ssize_t n = readSome(fd.get(), &probe, 1);
                if (n < 0) return ReadOutcome::CannotOpen;
                if (n > 0) return ReadOutcome::TooLarge;
                break;
            }
            const std::size_t next = capacity == 0 ? firstSize : std::min(limit, 2 * capacity);
            char* grown = static_cast<char*>(std::realloc(buffer.get(), next));
            if (grown == nullptr) throw std::bad_alloc();
            (void)buffer.release();
            buffer.reset(grown);
            capacity = next;
        }
        const ssize_t n = readSome(fd.get(), buffer.get() + used, capacity - used);
        if (n < 0) return ReadOutcome::CannotOpen;
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    text.size_ = used;
    return ReadOutcome::Read;
}

}  // namespace kestrelon
