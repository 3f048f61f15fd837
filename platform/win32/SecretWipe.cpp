#include "platform/win32/SecretWipe.h"

#include <sodium.h>

namespace dbu {

void WipeString(std::string& text) noexcept {
    // Within the capacity no reallocation happens: the bytes are zeroed where they lie.
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}

void WipeString(CString& text) noexcept {
    const int capacity = static_cast<int>(text.str().capacity());
    sodium_memzero(text.GetBufferSetLength(capacity), static_cast<std::size_t>(capacity));
    text.Empty();
}

}  // namespace dbu
