#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace Container {

// Blocks this large are worth backing with transparent huge pages: first touching a
// fresh block costs one fault per page, and a huge page saves hundreds of them.
inline constexpr std::size_t kLargeBlockBytes = std::size_t{4} << 20;

// Asks the kernel to back the whole pages inside a freshly allocated large block with
// huge pages (where the system leaves that to madvise). Only advice: the block, its
// size and its ownership stay as they are, and a refusal changes nothing.
inline void AdviseLargeBlock(void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < kLargeBlockBytes) return;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(pageSize);
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace Container
