#include "plan/SplitScriptBatches.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "plan/Container/CArray.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsLetter(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// Setting bit 5 folds G onto g and O onto o, and no other byte onto either.
bool IsG(char ch) {
    return (ch | 0x20) == 'g';
}
bool IsO(char ch) {
    return (ch | 0x20) == 'o';
}

// The first byte at or after at that can matter outside quotes: a quote character, or a
// G directly followed by an O. end points at the text's terminator.
char* NextCandidate(char* at, char* end) {
#if defined(__SSE2__)
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i g = _mm_set1_epi8('g');
    const __m128i o = _mm_set1_epi8('o');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i doubleQuote = _mm_set1_epi8('"');
    // The second load reaches one byte further, at most to the terminator.
    while (end - at >= 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        const __m128i go = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(here, caseBit), g),
                                         _mm_cmpeq_epi8(_mm_or_si128(next, caseBit), o));
        const __m128i quote = _mm_or_si128(_mm_cmpeq_epi8(here, apostrophe), _mm_cmpeq_epi8(here, doubleQuote));
        const int mask = _mm_movemask_epi8(_mm_or_si128(go, quote));
        if (mask != 0) return at + __builtin_ctz(static_cast<unsigned>(mask));
        at += 16;
    }
#endif
    for (; at < end; ++at) {
        if (*at == '\'' || *at == '"' || (IsG(at[0]) && IsO(at[1]))) return at;
    }
    return end;
}

// The byte after a closed quote that started at quote; the terminator when it never closes.
// A doubled quote character inside is an escaped one and keeps the quote open.
char* SkipQuoted(char* quote, char* end) {
    const char mark = *quote;
    char* at = quote + 1;
    for (;;) {
        at = static_cast<char*>(std::memchr(at, mark, static_cast<std::size_t>(end - at)));
        if (at == nullptr) return end;
        if (at[1] != mark) return at + 1;
        at += 2;
    }
}

void AddBatch(CArray<CString, const char*>& batches, const char* from, const char* to) {
    const int index = batches.GetSize();
    batches.SetSize(index + 1);
    batches[index] = CString(from, static_cast<int>(to - from));
}

}  // namespace

void SplitScriptBatches(const char* text, CArray<CString, const char*>& batches) {
    if (text == nullptr) text = "";
    const std::size_t length = std::strlen(text);
    // Batches are CStrings, whose lengths are ints.
    if (length >= static_cast<std::size_t>(INT32_MAX)) throw std::bad_alloc();

    // The copy comes first: the text may be one of the batches being replaced.
    Container::CArray<char> buffer;
    buffer.InsertAt(0, text, static_cast<std::uint32_t>(length + 1));
    batches.RemoveAll();

    char* const begin = buffer.GetData();
    char* const end = begin + length;
    char* batch = begin;
    char* at = begin;
    for (;;) {
        at = NextCandidate(at, end);
        if (at == end) break;
        if (*at == '\'' || *at == '"') {
            at = SkipQuoted(at, end);
            continue;
        }
        // A G followed by an O: a separator when no letter touches it on either side.
        if ((at != begin && IsLetter(at[-1])) || IsLetter(at[2])) {
            ++at;
            continue;
        }
        *at = '\0';
        AddBatch(batches, batch, at);
        at += 2;
        batch = at;
    }
    AddBatch(batches, batch, end);
}
