// The pipeline's routines for AVX2.
#include <immintrin.h>

#include <cstring>

#include "pipeline/kernels.h"

namespace strevo {
namespace {

#include "pipeline/kernels_remap_avx2.inc"

struct V {
    using R = __m256i;
    static constexpr int32_t kBytes = 32;

    static R load(const void *p) { return _mm256_loadu_si256(static_cast<const R *>(p)); }
    static void store(void *p, R x) { _mm256_storeu_si256(static_cast<R *>(p), x); }
    // A store around the cache; p is aligned to kBytes.
    static void stream(void *p, R x) { _mm256_stream_si256(static_cast<R *>(p), x); }
    static R loadHalfWords(const void *p) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(static_cast<const __m128i *>(p)));
    }
    static R avg8(R a, R b) { return _mm256_avg_epu8(a, b); }
    static R addsu8(R a, R b) { return _mm256_adds_epu8(a, b); }
    static R set64(int64_t v) { return _mm256_set1_epi64x(v); }
    static R unpacklo32(R a, R b) { return _mm256_unpacklo_epi32(a, b); }
    static R unpackhi32(R a, R b) { return _mm256_unpackhi_epi32(a, b); }
    static bool allZero(R a) { return _mm256_testz_si256(a, a) != 0; }
    // The even 32-bit lanes of a then b, in order, and the odd ones.
    static void deinterleave32(R a, R b, R &even, R &odd) {
        const __m256 fa = _mm256_castsi256_ps(a), fb = _mm256_castsi256_ps(b);
        even = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8);
        odd = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8);
    }
    static R cmpeq32(R a, R b) { return _mm256_cmpeq_epi32(a, b); }
    static R zero() { return _mm256_setzero_si256(); }
    static R set16(int16_t v) { return _mm256_set1_epi16(v); }
    static R set32(int32_t v) { return _mm256_set1_epi32(v); }
    static R add16(R a, R b) { return _mm256_add_epi16(a, b); }
    static R sub16(R a, R b) { return _mm256_sub_epi16(a, b); }
    static R add32(R a, R b) { return _mm256_add_epi32(a, b); }
    static R mulhi16(R a, R b) { return _mm256_mulhi_epi16(a, b); }
    static R mulhiu16(R a, R b) { return _mm256_mulhi_epu16(a, b); }
    static R mullo16(R a, R b) { return _mm256_mullo_epi16(a, b); }
    static R and_(R a, R b) { return _mm256_and_si256(a, b); }
    static R or_(R a, R b) { return _mm256_or_si256(a, b); }
    static R xor_(R a, R b) { return _mm256_xor_si256(a, b); }
    static R andnot(R a, R b) { return _mm256_andnot_si256(a, b); }
    static R maxu8(R a, R b) { return _mm256_max_epu8(a, b); }
    static R unpacklo8(R a, R b) { return _mm256_unpacklo_epi8(a, b); }
    static R unpackhi8(R a, R b) { return _mm256_unpackhi_epi8(a, b); }
    static R unpacklo16(R a, R b) { return _mm256_unpacklo_epi16(a, b); }
    static R unpackhi16(R a, R b) { return _mm256_unpackhi_epi16(a, b); }
    static R packs32(R a, R b) { return _mm256_packs_epi32(a, b); }
    // x - 1 when the 16-bit sum a + b does not carry (b <= ~a), x when it does.
    static R addCarryLess1(R x, R b, R notA) { return _mm256_add_epi16(x, _mm256_cmpeq_epi16(_mm256_subs_epu16(b, notA), _mm256_setzero_si256())); }
    static R packus16(R a, R b) { return _mm256_packus_epi16(a, b); }
    template <int n> static R srli16(R a) { return _mm256_srli_epi16(a, n); }
    template <int n> static R slli16(R a) { return _mm256_slli_epi16(a, n); }
    template <int n> static R srli32(R a) { return _mm256_srli_epi32(a, n); }
    template <int n> static R slli32(R a) { return _mm256_slli_epi32(a, n); }
    // table[idx] of each 32-bit lane: a gather of the word at each index, its low byte kept (the
    // table has three spare bytes past its last entry).
    static R lookupBytes(const uint8_t *table, R idx) {
        return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int *>(table), idx, 1),
                                _mm256_set1_epi32(0xFF));
    }
    static R madd16(R a, R b) { return _mm256_madd_epi16(a, b); }
    template <int n> static R srai32(R a) { return _mm256_srai_epi32(a, n); }
    // Shifts each 128-bit lane right by n bytes.
    template <int n> static R srliBytes(R a) { return _mm256_srli_si256(a, n); }
    static R reverse32(R a) { return _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }
    static void storeQuads(uint8_t *out, R p0, R p1, R p2, R p3) {
        store(out, _mm256_permute2x128_si256(p0, p1, 0x20));
        store(out + 32, _mm256_permute2x128_si256(p2, p3, 0x20));
        store(out + 64, _mm256_permute2x128_si256(p0, p1, 0x31));
        store(out + 96, _mm256_permute2x128_si256(p2, p3, 0x31));
    }
    static void storePairs(uint8_t *out, R lo, R hi) {
        store(out, _mm256_permute2x128_si256(lo, hi, 0x20));
        store(out + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    static void splitLanes(R a, R b, R &even, R &odd) {
        even = _mm256_permute2x128_si256(a, b, 0x20);
        odd = _mm256_permute2x128_si256(a, b, 0x31);
    }
    // 8 pixels per register: the low lane takes bytes 0..11 of a load at 0, the high lane bytes
    // 4..15 of a load at 8, so a block reads exactly its 24 bytes.
    static int32_t rgb24Block(const uint8_t *src, uint8_t *out, int32_t width) {
        const R shuffle = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                           4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
        const R alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
        int32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            const uint8_t *s = src + 3 * x;
            const R in = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(s + 8),
                                             reinterpret_cast<const __m128i *>(s));
            store(out + 4 * x, _mm256_or_si256(_mm256_shuffle_epi8(in, shuffle), alpha));
        }
        return x;
    }
    static constexpr auto remapRow = RemapRowAvx2;
};

#include "pipeline/kernels_simd.inc"

}  // namespace

constinit const PipelineKernels kAvx2Kernels = MakeKernels("avx2");

}  // namespace strevo
