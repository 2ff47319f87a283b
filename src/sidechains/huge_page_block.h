// Large blocks asked of the kernel in huge pages: the rotamer table's cells and the split
// reader's records are each written once, then read, so ordinary pages would cost
// thousands of faults where a handful do.
#pragma once

#include <cstddef>

namespace kestrelon {

// A block of at least `bytes`, nothing in it initialised; throws std::bad_alloc when there
// is none. Freed by FreeHugePageBlock.
void* allocateHugePageBlock(std::size_t bytes);

// The deleter of a std::unique_ptr that owns such a block.
struct FreeHugePageBlock {
    void operator()(void* block) const;
};

}  // namespace kestrelon
