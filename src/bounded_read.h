// Whole-file reads with a size bound, so that no input (a device, an endless pipe, a
// huge file given by mistake) can make a run hold more than the bound in memory.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace kestrelon {

enum class ReadOutcome {
    Read,        // `text` holds every byte of the file
    CannotOpen,  // missing, unreadable, a directory, or a read error
    TooLarge,    // more than `limit` bytes; nothing beyond the bound was read
};

// The bytes of a whole file, never zero-filled or copied on the way: a large regular
// file (a rotamer library is about 10 MB) is mapped from the page cache; anything else
// is read into a buffer that only the read writes.
struct FileBytesRelease {
    std::size_t mappedLength = 0;  // 0: the bytes are a malloc'd buffer
    void operator()(char* p) const;
};

class FileBytes {
public:
    std::string_view view() const { return {bytes_.get(), size_}; }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<char, FileBytesRelease> bytes_;
    std::size_t size_ = 0;
    friend ReadOutcome readBounded(const std::string& path, std::size_t limit, FileBytes& text);
};

// Reads the file at `path` into `text`. A regular file larger than `limit` is refused
// by its size without being read; anything else is read until its end or until one
// byte past `limit`, whichever comes first, so `text` never holds more than `limit`
// bytes. `text` is empty unless the outcome is Read.
ReadOutcome readBounded(const std::string& path, std::size_t limit, FileBytes& text);
ReadOutcome readBounded(const std::string& path, std::size_t limit, std::string& text);

// "1073741824 bytes (1 GiB)": a bound as messages state it.
std::string sizeLimitText(std::size_t limit);

}  // namespace kestrelon
