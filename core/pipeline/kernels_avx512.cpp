// The pipeline's routines for AVX-512 (F, BW, VL).
// GCC 12's AVX-512 headers start some intrinsics from a deliberately undefined register, which
// its own flow analysis then reports; the results never depend on those bits.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstring>

#include "pipeline/kernels.h"

namespace strevo {
namespace {

#include "pipeline/kernels_remap_avx2.inc"

struct V {
    using R = __m512i;
    static constexpr int32_t kBytes = 64;

    static R load(const void *p) { return _mm512_loadu_si512(p); }
    static void store(void *p, R x) { _mm512_storeu_si512(p, x); }
    // A store around the cache; p is aligned to kBytes.
    static void stream(void *p, R x) { _mm512_stream_si512(static_cast<R *>(p), x); }
    static R loadHalfWords(const void *p) {
        return _mm512_cvtepu8_epi16(_mm256_loadu_si256(static_cast<const __m256i *>(p)));
    }
    static R avg8(R a, R b) { return _mm512_avg_epu8(a, b); }
    static R addsu8(R a, R b) { return _mm512_adds_epu8(a, b); }
    static R set64(int64_t v) { return _mm512_set1_epi64(v); }
    static R unpacklo32(R a, R b) { return _mm512_unpacklo_epi32(a, b); }
    static R unpackhi32(R a, R b) { return _mm512_unpackhi_epi32(a, b); }
    static bool allZero(R a) { return _mm512_test_epi32_mask(a, a) == 0; }
    // The even 32-bit lanes of a then b, in order, and the odd ones.
    static void deinterleave32(R a, R b, R &even, R &odd) {
        const R e = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        even = _mm512_permutex2var_epi32(a, e, b);
        odd = _mm512_permutex2var_epi32(a, _mm512_add_epi32(e, _mm512_set1_epi32(1)), b);
    }
    static R cmpeq32(R a, R b) { return _mm512_maskz_mov_epi32(_mm512_cmpeq_epi32_mask(a, b), _mm512_set1_epi32(-1)); }
    static R zero() { return _mm512_setzero_si512(); }
    static R set16(int16_t v) { return _mm512_set1_epi16(v); }
    static R set32(int32_t v) { return _mm512_set1_epi32(v); }
    static R add16(R a, R b) { return _mm512_add_epi16(a, b); }
    static R sub16(R a, R b) { return _mm512_sub_epi16(a, b); }
    static R add32(R a, R b) { return _mm512_add_epi32(a, b); }
    static R mulhi16(R a, R b) { return _mm512_mulhi_epi16(a, b); }
    static R mulhiu16(R a, R b) { return _mm512_mulhi_epu16(a, b); }
    static R mullo16(R a, R b) { return _mm512_mullo_epi16(a, b); }
    static R and_(R a, R b) { return _mm512_and_si512(a, b); }
    static R or_(R a, R b) { return _mm512_or_si512(a, b); }
    static R xor_(R a, R b) { return _mm512_xor_si512(a, b); }
    static R andnot(R a, R b) { return _mm512_andnot_si512(a, b); }
    static R maxu8(R a, R b) { return _mm512_max_epu8(a, b); }
    static R unpacklo8(R a, R b) { return _mm512_unpacklo_epi8(a, b); }
    static R unpackhi8(R a, R b) { return _mm512_unpackhi_epi8(a, b); }
    static R unpacklo16(R a, R b) { return _mm512_unpacklo_epi16(a, b); }
    static R unpackhi16(R a, R b) { return _mm512_unpackhi_epi16(a, b); }
    static R packs32(R a, R b) { return _mm512_packs_epi32(a, b); }
    // x - 1 when the 16-bit sum a + b does not carry (b <= ~a), x when it does.
    static R addCarryLess1(R x, R b, R notA) { return _mm512_mask_sub_epi16(x, _mm512_cmple_epu16_mask(b, notA), x, _mm512_set1_epi16(1)); }
    static R packus16(R a, R b) { return _mm512_packus_epi16(a, b); }
    template <int n> static R srli16(R a) { return _mm512_srli_epi16(a, n); }
    template <int n> static R slli16(R a) { return _mm512_slli_epi16(a, n); }
    template <int n> static R srli32(R a) { return _mm512_srli_epi32(a, n); }
    template <int n> static R slli32(R a) { return _mm512_slli_epi32(a, n); }
    // table[idx] of each 32-bit lane: a gather of the word at each index, its low byte kept (the
    // table has three spare bytes past its last entry).
    static R lookupBytes(const uint8_t *table, R idx) {
        return _mm512_and_si512(_mm512_i32gather_epi32(idx, table, 1), _mm512_set1_epi32(0xFF));
    }
    static R madd16(R a, R b) { return _mm512_madd_epi16(a, b); }
    template <int n> static R srai32(R a) { return _mm512_srai_epi32(a, n); }
    // Shifts each 128-bit lane right by n bytes.
    template <int n> static R srliBytes(R a) { return _mm512_bsrli_epi128(a, n); }
    static R reverse32(R a) {
        return _mm512_permutexvar_epi32(_mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), a);
    }
    static void storeQuads(uint8_t *out, R p0, R p1, R p2, R p3) {
        // A 4 x 4 transpose of 128-bit lanes: output register k is lane k of p0, p1, p2, p3.
        const R t0 = _mm512_shuffle_i64x2(p0, p1, 0x44), t1 = _mm512_shuffle_i64x2(p2, p3, 0x44);
        const R t2 = _mm512_shuffle_i64x2(p0, p1, 0xEE), t3 = _mm512_shuffle_i64x2(p2, p3, 0xEE);
        store(out, _mm512_shuffle_i64x2(t0, t1, 0x88));
        store(out + 64, _mm512_shuffle_i64x2(t0, t1, 0xDD));
        store(out + 128, _mm512_shuffle_i64x2(t2, t3, 0x88));
        store(out + 192, _mm512_shuffle_i64x2(t2, t3, 0xDD));
    }
    static void storePairs(uint8_t *out, R lo, R hi) {
        const R t0 = _mm512_shuffle_i64x2(lo, hi, 0x44), t1 = _mm512_shuffle_i64x2(lo, hi, 0xEE);
        store(out, _mm512_shuffle_i64x2(t0, t0, 0xD8));
        store(out + 64, _mm512_shuffle_i64x2(t1, t1, 0xD8));
    }
    static void splitLanes(R a, R b, R &even, R &odd) {
        even = _mm512_shuffle_i64x2(a, b, 0x88);
        odd = _mm512_shuffle_i64x2(a, b, 0xDD);
    }
    // 16 pixels per register: a 64-byte load (used while the row holds 16 more bytes past the 48
    // needed), lane k gets dwords 3k..3k+2, then each lane spreads its 12 bytes over 4 pixels. The
    // rest goes in 8-pixel blocks that read exactly their 24 bytes.
    static int32_t rgb24Block(const uint8_t *src, uint8_t *out, int32_t width) {
        const R spread = _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
        const __m128i lane = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        const R shuffle = _mm512_broadcast_i32x4(lane);
        const R alpha = _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u));
        int32_t x = 0;
        for (; 3 * static_cast<int64_t>(x) + 64 <= 3 * static_cast<int64_t>(width); x += 16) {
            const R in = _mm512_loadu_si512(src + 3 * x);
            store(out + 4 * x, _mm512_or_si512(_mm512_shuffle_epi8(_mm512_permutexvar_epi32(spread, in), shuffle), alpha));
        }
        const __m256i shuffle8 = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                                  4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
        for (; x + 8 <= width; x += 8) {
            const uint8_t *s = src + 3 * x;
            const __m256i in = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(s + 8),
                                                   reinterpret_cast<const __m128i *>(s));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * x),
                                _mm256_or_si256(_mm256_shuffle_epi8(in, shuffle8), _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u))));
        }
        return x;
    }
    static constexpr auto remapRow = RemapRowAvx2;
};

#include "pipeline/kernels_simd.inc"

}  // namespace

constinit const PipelineKernels kAvx512Kernels = MakeKernels("avx512");

}  // namespace strevo
