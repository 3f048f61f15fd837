#include "interfaces/apputil/apputil.h"

namespace apputil {

char* strnzcpy(char* dst, const char* src, std::size_t n) {
    if (dst == nullptr || n == 0) return dst;
    std::size_t i = 0;
    if (src != nullptr)
        for (; i + 1 < n && src[i] != '\0'; ++i) dst[i] = src[i];
    dst[i] = '\0';
    return dst;
}

}  // namespace apputil
