// Large blocks asked of the kernel in huge pages.
#include "sidechains/huge_page_block.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace kestrelon {

namespace {

// The size of a huge page on the machines kestrelon runs on; elsewhere the advice is
// only advice, and a block works the same in ordinary pages.
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

}  // namespace

void* allocateHugePageBlock(std::size_t bytes) {
    bytes = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* block = std::aligned_alloc(kHugePageBytes, bytes);
    if (block == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

void FreeHugePageBlock::operator()(void* block) const { std::free(block); }

}  // namespace kestrelon
