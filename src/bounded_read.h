// Whole-file reads with a size bound, so that no input (a device, an endless pipe, a
// huge file given by mistake) can make a run hold more than the bound in memory.
#pragma once

#include <cstddef>
#include <string>

namespace kestrelon {

enum class ReadOutcome {
    Read,        // `text` holds every byte of the file
    CannotOpen,  // missing, unreadable, a directory, or a read error
    TooLarge,    // more than `limit` bytes; nothing beyond the bound was read
};

// Reads the file at `path` into `text`. A regular file larger than `limit` is refused
// by its size without being read; anything else is read until its end or until one
// byte past `limit`, whichever comes first, so `text` never holds more than `limit`
// bytes. `text` is empty unless the outcome is Read.
ReadOutcome readBounded(const std::string& path, std::size_t limit, std::string& text);

// "1073741824 bytes (1 GiB)": a bound as messages state it.
std::string sizeLimitText(std::size_t limit);

}  // namespace kestrelon
