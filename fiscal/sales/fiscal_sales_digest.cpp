/*
 * Computes SHA-256 digests, with the processor's SHA instructions where an x86 CPU has them and
 * with libsodium elsewhere. The CPU is asked once at program start, and fiscalSalesSha256() picks
 * the path from that stored answer. The hardware path runs the whole 64-byte blocks straight from
 * the input, then one or two padded blocks from a local buffer, carrying one state through both
 * runs. Both paths must give the same digest for the same bytes.
 */
#include "fiscal/sales/fiscal_sales_digest.h"

#include <cstring>
#include <sodium.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define ZUV_FISCAL_SHA_X86 1
#endif

namespace zuv {

namespace {

#ifdef ZUV_FISCAL_SHA_X86

// The 16-byte alignment is required by the aligned load in compressBlocks(), which takes four
// constants at a time.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be,
    0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa,
    0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85,
    0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3,
    0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f,
    0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

bool cpuHasSha()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // Both flags must be read before the next query, which overwrites the same four registers.
    const bool ssse3 = c & (1u << 9);
    const bool sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return ssse3 && sse41 && (b & (1u << 29));
}

// The compression of whole 64-byte blocks with the SHA extensions; the state is kept as the
// instructions want it (ABEF and CDGH) for the whole run.
__attribute__((target("sha,sse4.1,ssse3"))) void compressBlocks(std::uint32_t state[8], const unsigned char* data, std::size_t blocks)
{
    // Reverses the bytes within each 32-bit word, as SHA-256 reads its input big-endian: bytes 01
    // 02 03 04 become 0x01020304.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1); // CDAB
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B); // EFGH
    // Must come before the next line, which overwrites the EFGH half still needed here.
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8); // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i savedAbef = state0;
        const __m128i savedCdgh = state1;
        // A ring of the last sixteen schedule words, four to a vector. For group 5, w[1] still
        // holds words 4 to 7, exactly the W[t-16] needed, and is replaced by words 20 to 23.
        __m128i w[4];
        for (int group = 0; group < 16; ++group) {
            __m128i& m = w[group & 3];
            if (group < 4) {
                m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteSwap);
            } else {
                // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], four words at a time.
                const __m128i& previous = w[(group - 1) & 3];
                const __m128i& beforePrevious = w[(group - 2) & 3];
                m = _mm_sha256msg1_epu32(m, w[(group - 3) & 3]);
                m = _mm_add_epi32(m, _mm_alignr_epi8(previous, beforePrevious, 4));
                m = _mm_sha256msg2_epu32(m, previous);
            }
            __m128i message = _mm_add_epi32(m, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRound[4 * group])));
            // Each instruction does two rounds from the lower two words of the message, so the
            // shuffle brings the upper two down for the second. The halves swap roles at each
            // step; after the pair, state0 is ABEF again and state1 CDGH.
            state1 = _mm_sha256rnds2_epu32(state1, state0, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, message);
        }
        state0 = _mm_add_epi32(state0, savedAbef);
        state1 = _mm_add_epi32(state1, savedCdgh);
    }

    tmp = _mm_shuffle_epi32(state0, 0x1B);       // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);    // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);    // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

// Call only when kCpuHasSha is true, since other processors cannot execute these instructions. An
// input shorter than 64 bytes makes the first run cover zero blocks, which leaves the state
// unchanged.
std::array<std::uint8_t, 32> hardwareSha256(const unsigned char* data, std::size_t size)
{
    std::uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const std::size_t whole = size / 64;
    compressBlocks(state, data, whole);
    // The tail, the 0x80 marker and the bit length fill one or two last blocks.
    unsigned char tail[128] = {};
    const std::size_t rest = size - whole * 64;
    // With nothing left over the copy is skipped, so a null pointer with size 0 never reaches
    // memcpy.
    if (rest > 0)
        std::memcpy(tail, data + whole * 64, rest);
    tail[rest] = 0x80;
    // The marker takes one byte and the length eight: 55 left over fill one block exactly, 56 need
    // a second.
    const std::size_t tailBlocks = rest + 9 > 64 ? 2 : 1;
    const std::uint64_t bits = std::uint64_t(size) * 8;
    // The length is written big-endian at the end of the last block: 3 bytes are 24 bits, so the
    // last byte is 0x18 and the seven before it are 0.
    for (int i = 0; i < 8; ++i)
        tail[tailBlocks * 64 - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    compressBlocks(state, tail, tailBlocks);
    std::array<std::uint8_t, 32> digest{};
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<std::uint8_t>(state[i] >> 24);
        digest[4 * i + 1] = static_cast<std::uint8_t>(state[i] >> 16);
        digest[4 * i + 2] = static_cast<std::uint8_t>(state[i] >> 8);
        digest[4 * i + 3] = static_cast<std::uint8_t>(state[i]);
    }
    return digest;
}

// Set during static initialization. Code running before that sees false and takes the portable
// path, with the same digest.
const bool kCpuHasSha = cpuHasSha();

#endif

} // namespace

// Tells which path fiscalSalesSha256() takes on this machine.
bool fiscalSalesSha256Hardware()
{
#ifdef ZUV_FISCAL_SHA_X86
    return kCpuHasSha;
#else
    return false;
#endif
}

std::array<std::uint8_t, 32> fiscalSalesSha256Portable(const void* data, std::size_t size)
{
    std::array<std::uint8_t, 32> digest{};
    crypto_hash_sha256(digest.data(), static_cast<const unsigned char*>(data), size);
    return digest;
}

// The choice affects speed only, so digests made on different machines can be compared.
std::array<std::uint8_t, 32> fiscalSalesSha256(const void* data, std::size_t size)
{
#ifdef ZUV_FISCAL_SHA_X86
    if (kCpuHasSha)
        return hardwareSha256(static_cast<const unsigned char*>(data), size);
#endif
    return fiscalSalesSha256Portable(data, size);
}

} // namespace zuv
