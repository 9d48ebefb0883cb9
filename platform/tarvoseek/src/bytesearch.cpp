/*
 * Finds the first occurrence of a byte string, choosing the method by needle length and processor.
 * The vector versions compare the needle's first and last byte at 32 or 16 positions at once and
 * check the middle only where both agree. What is left at the end, too short for a full block,
 * goes to memmem.
 */
#include "bytesearch.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tarvoseek {

namespace {

// The needles are short words: comparing in place beats a call per candidate.
inline bool sameBytes(const char *a, const char *b, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

const char *findPortable(const char *haystack, std::size_t size, const char *needle, std::size_t needleSize)
{
    return static_cast<const char *>(::memmem(haystack, size, needle, needleSize));
}

#if defined(__x86_64__)

// Needs a needle of at least 2 bytes, which findBytes ensures. The target attribute allows AVX2 in
// this function alone, so it may be called only where haveAvx2 holds.
__attribute__((target("avx2"))) const char *findAvx2(const char *haystack, std::size_t size, const char *needle,
                                                     std::size_t needleSize)
{
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[needleSize - 1]);
    std::size_t at = 0;
    // Both loads must stay inside the haystack, the second reaching needleSize - 1 bytes further.
    // With size 100 and a needle of 5, blocks start at 0, 32 and 64, and the last load ends
    // exactly at 100.
    for (; at + needleSize - 1 + 32 <= size; at += 32) {
        const __m256i blockFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(haystack + at));
        const __m256i blockLast = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(haystack + at + needleSize - 1));
        auto mask = std::uint32_t(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(blockFirst, first), _mm256_cmpeq_epi8(blockLast, last))));
        while (mask) {
            // Bit n stands for a match starting at at + n, so taking the lowest bit first returns
            // the earliest occurrence.
            const int bit = __builtin_ctz(mask);
            const char *candidate = haystack + at + bit;
            if (sameBytes(candidate + 1, needle + 1, needleSize - 2))
                return candidate;
            // Clears the lowest set bit: binary 10100 becomes 10000, and the next candidate is 4
            // instead of 2.
            mask &= mask - 1;
        }
    }
    // Starts at the first untested position; matches that begin earlier and run past it were
    // already found above.
    if (at < size)
        return findPortable(haystack + at, size - at, needle, needleSize);
    return nullptr;
}

// The same search in steps of 16. SSE2 belongs to every x86-64 processor, so it needs neither a
// target attribute nor a test.
const char *findSse2(const char *haystack, std::size_t size, const char *needle, std::size_t needleSize)
{
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[needleSize - 1]);
    std::size_t at = 0;
    for (; at + needleSize - 1 + 16 <= size; at += 16) {
        const __m128i blockFirst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(haystack + at));
        const __m128i blockLast = _mm_loadu_si128(reinterpret_cast<const __m128i *>(haystack + at + needleSize - 1));
        auto mask = std::uint32_t(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(blockFirst, first), _mm_cmpeq_epi8(blockLast, last))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            const char *candidate = haystack + at + bit;
            if (sameBytes(candidate + 1, needle + 1, needleSize - 2))
                return candidate;
            mask &= mask - 1;
        }
    }
    if (at < size)
        return findPortable(haystack + at, size - at, needle, needleSize);
    return nullptr;
}

const bool haveAvx2 = __builtin_cpu_supports("avx2");

#endif

} // namespace

const char *findBytes(const char *haystack, std::size_t size, const char *needle, std::size_t needleSize)
{
    if (needleSize == 0)
        return haystack;
    if (needleSize > size)
        return nullptr;
    // Handled apart because the vector versions compare needleSize - 2 middle bytes, which would
    // wrap around for a single byte.
    if (needleSize == 1)
        return static_cast<const char *>(std::memchr(haystack, needle[0], size));
#if defined(__x86_64__)
    return haveAvx2 ? findAvx2(haystack, size, needle, needleSize) : findSse2(haystack, size, needle, needleSize);
#else
    return findPortable(haystack, size, needle, needleSize);
#endif
}

} // namespace tarvoseek
