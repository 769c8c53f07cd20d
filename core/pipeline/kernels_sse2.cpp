// The pipeline's routines for SSE2, the x86-64 floor.
#include <emmintrin.h>

#include <cstring>

#include "pipeline/kernels.h"

namespace strevo {
namespace {

struct V {
    using R = __m128i;
    static constexpr int32_t kBytes = 16;

    static R load(const void *p) { return _mm_loadu_si128(static_cast<const R *>(p)); }
    static void store(void *p, R x) { _mm_storeu_si128(static_cast<R *>(p), x); }
    // kBytes / 2 bytes widened to 16-bit lanes.
    // A store around the cache; p is aligned to kBytes.
    static void stream(void *p, R x) { _mm_stream_si128(static_cast<R *>(p), x); }
    static R loadHalfWords(const void *p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(static_cast<const R *>(p)), _mm_setzero_si128());
    }
    static R avg8(R a, R b) { return _mm_avg_epu8(a, b); }
    static R addsu8(R a, R b) { return _mm_adds_epu8(a, b); }
    static R set64(int64_t v) { return _mm_set1_epi64x(v); }
    static R unpacklo32(R a, R b) { return _mm_unpacklo_epi32(a, b); }
    static R unpackhi32(R a, R b) { return _mm_unpackhi_epi32(a, b); }
    static bool allZero(R a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xFFFF; }
    // The even 32-bit lanes of a then b, in order, and the odd ones.
    static void deinterleave32(R a, R b, R &even, R &odd) {
        even = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
        odd = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
    }
    static R cmpeq32(R a, R b) { return _mm_cmpeq_epi32(a, b); }
    static R zero() { return _mm_setzero_si128(); }
    static R set16(int16_t v) { return _mm_set1_epi16(v); }
    static R set32(int32_t v) { return _mm_set1_epi32(v); }
    static R add16(R a, R b) { return _mm_add_epi16(a, b); }
    static R sub16(R a, R b) { return _mm_sub_epi16(a, b); }
    static R add32(R a, R b) { return _mm_add_epi32(a, b); }
    static R mulhi16(R a, R b) { return _mm_mulhi_epi16(a, b); }
    static R mulhiu16(R a, R b) { return _mm_mulhi_epu16(a, b); }
    static R mullo16(R a, R b) { return _mm_mullo_epi16(a, b); }
    static R and_(R a, R b) { return _mm_and_si128(a, b); }
    static R or_(R a, R b) { return _mm_or_si128(a, b); }
    static R xor_(R a, R b) { return _mm_xor_si128(a, b); }
    static R andnot(R a, R b) { return _mm_andnot_si128(a, b); }  // ~a & b
    static R maxu8(R a, R b) { return _mm_max_epu8(a, b); }
    static R unpacklo8(R a, R b) { return _mm_unpacklo_epi8(a, b); }
    static R unpackhi8(R a, R b) { return _mm_unpackhi_epi8(a, b); }
    static R unpacklo16(R a, R b) { return _mm_unpacklo_epi16(a, b); }
    static R unpackhi16(R a, R b) { return _mm_unpackhi_epi16(a, b); }
    static R packs32(R a, R b) { return _mm_packs_epi32(a, b); }
    // x - 1 when the 16-bit sum a + b does not carry (b <= ~a), x when it does.
    static R addCarryLess1(R x, R b, R notA) { return _mm_add_epi16(x, _mm_cmpeq_epi16(_mm_subs_epu16(b, notA), _mm_setzero_si128())); }
    static R packus16(R a, R b) { return _mm_packus_epi16(a, b); }
    template <int n> static R srli16(R a) { return _mm_srli_epi16(a, n); }
    template <int n> static R slli16(R a) { return _mm_slli_epi16(a, n); }
    template <int n> static R srli32(R a) { return _mm_srli_epi32(a, n); }
    template <int n> static R slli32(R a) { return _mm_slli_epi32(a, n); }
    // table[idx] of each 32-bit lane (no gather here: four loads).
    static R lookupBytes(const uint8_t *table, R idx) {
        alignas(16) uint32_t i[4];
        _mm_store_si128(reinterpret_cast<R *>(i), idx);
        return _mm_setr_epi32(table[i[0]], table[i[1]], table[i[2]], table[i[3]]);
    }
    static R madd16(R a, R b) { return _mm_madd_epi16(a, b); }
    template <int n> static R srai32(R a) { return _mm_srai_epi32(a, n); }
    // Shifts each 128-bit lane right by n bytes.
    template <int n> static R srliBytes(R a) { return _mm_srli_si128(a, n); }
    static R reverse32(R a) { return _mm_shuffle_epi32(a, 0x1B); }
    // Stores the 128-bit lanes in the order p0.k p1.k p2.k p3.k for each lane k.
    static void storeQuads(uint8_t *out, R p0, R p1, R p2, R p3) {
        store(out, p0);
        store(out + 16, p1);
        store(out + 32, p2);
        store(out + 48, p3);
    }
    // Stores the lanes in the order lo.k hi.k for each lane k.
    static void storePairs(uint8_t *out, R lo, R hi) {
        store(out, lo);
        store(out + 16, hi);
    }
    // Even lanes of a:b (in order) and odd lanes.
    static void splitLanes(R a, R b, R &even, R &odd) {
        even = a;
        odd = b;
    }
    // Converts whole blocks of 4 RGB24 pixels, reading no byte past them; returns pixels done.
    static int32_t rgb24Block(const uint8_t *src, uint8_t *out, int32_t width) {
        const R low = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF);
        const R high = _mm_set_epi32(0xFFFFFF, 0, 0xFFFFFF, 0);
        const R alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
        int32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            // Pixels 0, 1 in the low 64 bits, pixels 2, 3 in the high 64 bits.
            const uint8_t *s = src + 3 * x;
            const R q = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const R *>(s)),
                                           _mm_srli_epi64(_mm_loadl_epi64(reinterpret_cast<const R *>(s + 4)), 16));
            store(out + 4 * x, _mm_or_si128(_mm_or_si128(_mm_and_si128(q, low), _mm_and_si128(_mm_slli_epi64(q, 8), high)),
                                            alpha));
        }
        return x;
    }
    // One remapped pixel at a time: the four neighbours' channels blended in 16-bit lanes, a and b
    // (c and d) side by side, exactly as the scalar reference rounds.
    static void remapRow(uint8_t *dst, const uint8_t *src, ptrdiff_t stride, int32_t width, int32_t height,
                         const int32_t *uv, int32_t count, bool wrap) {
        const R zero = _mm_setzero_si128(), round = _mm_set1_epi16(64);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t u = uv[2 * i], v = uv[2 * i + 1];
            if (u < 0) {
                const uint32_t black = 0xFF000000u;
                std::memcpy(dst + 4 * i, &black, 4);
                continue;
            }
            const int32_t x0 = u >> 16, y0 = v >> 16;
            const int32_t x1 = x0 + 1 < width ? x0 + 1 : (wrap ? 0 : width - 1);
            const int32_t y1 = y0 + 1 < height ? y0 + 1 : height - 1;
            const int16_t fx = static_cast<int16_t>((u >> 9) & 127), fy = static_cast<int16_t>((v >> 9) & 127);
            const uint8_t *r0 = src + stride * y0, *r1 = src + stride * y1;
            int32_t a, b, c, d;
            std::memcpy(&a, r0 + 4 * x0, 4);
            std::memcpy(&b, r0 + 4 * x1, 4);
            std::memcpy(&c, r1 + 4 * x0, 4);
            std::memcpy(&d, r1 + 4 * x1, 4);
            const R ab = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)), zero);
            const R cd = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(c), _mm_cvtsi32_si128(d)), zero);
            const int16_t nx = static_cast<int16_t>(128 - fx), ny = static_cast<int16_t>(128 - fy);
            const R wx = _mm_setr_epi16(nx, nx, nx, nx, fx, fx, fx, fx);
            const R pab = _mm_mullo_epi16(ab, wx), pcd = _mm_mullo_epi16(cd, wx);
            // top in the low four lanes, bottom in the high four
            R tb = _mm_add_epi16(_mm_unpacklo_epi64(pab, pcd), _mm_unpackhi_epi64(pab, pcd));
            tb = _mm_srli_epi16(_mm_add_epi16(tb, round), 7);
            const R p = _mm_mullo_epi16(tb, _mm_setr_epi16(ny, ny, ny, ny, fy, fy, fy, fy));
            const R o = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, _mm_srli_si128(p, 8)), round), 7);
            const int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(o, o));
            std::memcpy(dst + 4 * i, &out, 4);
        }
    }
};

#include "pipeline/kernels_simd.inc"

}  // namespace

constinit const PipelineKernels kSse2Kernels = MakeKernels("sse2");

}  // namespace strevo
