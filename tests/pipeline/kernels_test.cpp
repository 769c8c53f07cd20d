// Every vector routine against the scalar reference, byte for byte: many widths, odd heights,
// strides, unaligned starts, and guard bytes around every output.
#include <gtest/gtest.h>

#include <malloc.h>

#include <memory>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <random>
#include <vector>

#include "pipeline/color_converter.h"
#include "pipeline/kernels.h"
#include "pipeline/stereo_compositor.h"
#include "test_util.h"

namespace strevo {
namespace {

using test::Guarded;

// The run from 1 to 80 gives a vector loop of up to 64 pixels a step both whole steps and tails of
// many lengths. The later values sit on and beside round sizes: 1920 is 30 steps of 64 with no
// tail, while 1921 leaves a tail of one pixel.
std::vector<int32_t> Widths() {
    std::vector<int32_t> w;
    for (int32_t i = 1; i <= 80; ++i) w.push_back(i);
    for (int32_t i : {127, 128, 129, 255, 1920, 1921, 4097}) w.push_back(i);
    return w;
}

// Ghost-busting tables of a light and a strong crosstalk, made once.
const std::vector<std::unique_ptr<CrosstalkTable>> &CrosstalkTables() {
    // The static local is filled on the first call and then shared by the levels' test runs.
    // Callers get a reference, and the compositor test relies on that when it works out a table's
    // index from the address of its element in this vector.
    static const auto tables = [] {
        std::vector<std::unique_ptr<CrosstalkTable>> t;
        for (double c : {0.05, 0.3}) {
            t.push_back(std::make_unique<CrosstalkTable>());
            FillCrosstalkTable(t.back().get(), c);
        }
        return t;
    }();
    return tables;
}

// The parameter is the level under test. The row tests call ref_ and vec_ directly and so do not
// depend on the active level; the test of the whole converter and compositor switches the active
// level instead.
class Kernels : public ::testing::TestWithParam<SimdLevel> {
protected:
    // GTEST_SKIP in SetUp keeps the test body from running, so the bodies may dereference vec_
    // without a check of their own. TearDown still runs after a skip.
    void SetUp() override {
        vec_ = KernelsFor(GetParam());
        if (vec_ == nullptr) GTEST_SKIP() << "this CPU does not run the level";
    }
    // The active level is shared by the whole process. Putting the detected one back here also
    // covers a body that left early through a failed ASSERT, so the next test does not start at a
    // level chosen by this one.
    void TearDown() override { SetActiveSimdLevel(DetectedSimdLevel()); }
    const PipelineKernels &ref_ = kScalarKernels;
    const PipelineKernels *vec_ = nullptr;
};

// Runs fn(kernels, source, output) for the reference and the vector table on the same source and
// compares the outputs and their guards.
template <typename Fn>
void CompareRows(const PipelineKernels &ref, const PipelineKernels &vec, size_t srcBytes, size_t outBytes,
                 size_t misalign, uint32_t seed, Fn fn) {
    // A failed ASSERT leaves only this function: the caller's loops go on with their next case,
    // and the SCOPED_TRACE around the call names the one that failed. The source is filled from
    // the seed, so a failing case repeats with the same bytes.
    Guarded src(srcBytes, misalign);
    test::FillRandom(src.data(), srcBytes, seed);
    // The two outputs get different offsets, so a result that depends on the alignment of its
    // output shows as a difference. Misalign 1 gives 4 and 7, misalign 4 gives 16 and 28. A
    // misalign that is a multiple of 4 therefore keeps both outputs on whole words, which the
    // routines writing uint32_t need.
    Guarded a(outBytes, (misalign * 4) % 61), b(outBytes, (misalign * 7) % 61);
    // Both calls read the same source buffer, so fn must leave it unchanged. Routines that work in
    // place get their input by a copy into the output first.
    fn(ref, src.data(), a.data());
    fn(vec, src.data(), b.data());
    ASSERT_TRUE(src.GuardsIntact());
    ASSERT_TRUE(a.GuardsIntact());
    ASSERT_TRUE(b.GuardsIntact()) << vec.name << " wrote outside its output";
    // All outBytes are compared, also where fn writes only part of them, so both buffers have to
    // start out with the same content. With outBytes 0 the comparison passes and the guard checks
    // are what is left of the test.
    ASSERT_EQ(0, std::memcmp(a.data(), b.data(), outBytes)) << vec.name;
}

// The sources are sized to the bytes that a row of w pixels occupies, and the output is 4 bytes a
// pixel.
TEST_P(Kernels, PackedRowsMatchReference) {
    for (int32_t w : Widths()) {
        for (size_t mis : {0, 1, 3}) {
            SCOPED_TRACE("width " + std::to_string(w) + " misalign " + std::to_string(mis));
            const size_t out = 4 * static_cast<size_t>(w);
            // YUY2 stores pixels in pairs of 4 bytes, so an odd width still takes a whole last
            // group: w = 5 gives 3 groups, 12 source bytes, for 20 output bytes.
            const size_t groups = (static_cast<size_t>(w) + 1) / 2;
            CompareRows(ref_, *vec_, 4 * groups, out, mis, static_cast<uint32_t>(w), [w](auto &k, auto *s, auto *o) {
                k.yuy2Row(s, o, w);
            });
            // The multiplier in the seed differs from format to format, so the formats do not all
            // read the same random bytes at a given width.
            CompareRows(ref_, *vec_, 3 * static_cast<size_t>(w), out, mis, 11u * w,
                        [w](auto &k, auto *s, auto *o) { k.rgb24Row(s, o, w); });
            CompareRows(ref_, *vec_, 2 * static_cast<size_t>(w), out, mis, 13u * w,
                        [w](auto &k, auto *s, auto *o) { k.rgb555Row(s, o, w); });
            CompareRows(ref_, *vec_, 2 * static_cast<size_t>(w), out, mis, 17u * w,
                        [w](auto &k, auto *s, auto *o) { k.rgb565Row(s, o, w); });
        }
    }
}

// Two rows sharing chroma, and the lone last row of an odd height; the planes are laid out one
// after the other in one guarded source.
TEST_P(Kernels, Rows420MatchReference) {
    for (int32_t w : Widths()) {
        for (size_t mis : {0, 1, 2}) {
            for (bool pair : {true, false}) {
                SCOPED_TRACE("width " + std::to_string(w) + " misalign " + std::to_string(mis) +
                             (pair ? " two rows" : " one row"));
                // Chroma is halved and rounded up, so an odd last pixel has a sample of its own.
                // For w = 5, cw is 3 and the I420 source has luma rows at 0 and 5, U at 10 and V
                // at 13, 16 bytes in all.
                const size_t W = static_cast<size_t>(w), cw = (W + 1) / 2;
                const size_t out = 8 * W;  // two output rows, back to back
                CompareRows(ref_, *vec_, 2 * W + 2 * cw, out, mis, static_cast<uint32_t>(w) * 3 + pair,
                            [&](auto &k, const uint8_t *s, uint8_t *o) {
                                // A null second luma row together with a null second output row
                                // asks for the single-row form. The output buffer keeps its size
                                // for two rows, so the comparison also covers the half that this
                                // form is not given.
                                k.i420Rows(s, pair ? s + W : nullptr, s + 2 * W, s + 2 * W + cw, o,
                                           pair ? o + 4 * W : nullptr, w);
                            });
                CompareRows(ref_, *vec_, 2 * W + 2 * cw, out, mis, static_cast<uint32_t>(w) * 5 + pair,
                            [&](auto &k, const uint8_t *s, uint8_t *o) {
                                // NV12 interleaves U and V, so the same 2 * cw bytes after the
                                // luma are read as one chroma row and a single pointer is passed.
                                k.nv12Rows(s, pair ? s + W : nullptr, s + 2 * W, o, pair ? o + 4 * W : nullptr, w);
                            });
            }
        }
    }
}

// The side-by-side anaglyph straight from 4:2:0 rows; the frame may be one pixel wider than
// the two views.
TEST_P(Kernels, MixRowsMatchReference) {
    // The half width goes up in steps of 2, so a view boundary at that column falls between two
    // chroma samples and not inside one.
    for (int32_t half = 2; half <= 200; half += 2) {
        for (int32_t extra : {0, 1}) {
            for (size_t mis : {0, 3}) {
                for (int32_t view = 0; view <= 2; ++view) {
                    for (bool pair : {true, false}) {
                        SCOPED_TRACE("half " + std::to_string(half) + " extra " + std::to_string(extra) + " view " +
                                     std::to_string(view) + (pair ? " two rows" : " one row"));
                        // W is the width of the source row and half that of the mixed row. With
                        // half = 2 and extra = 1, W is 5 and cw is 3, while the output is 16
                        // bytes: two rows of 2 pixels. The kernel is told only half, so the extra
                        // column must not show in its result.
                        const size_t W = 2 * static_cast<size_t>(half) + extra, cw = (W + 1) / 2;
                        const size_t out = 8 * static_cast<size_t>(half);
                        const auto seed = static_cast<uint32_t>(half * 7 + view + extra);
                        CompareRows(ref_, *vec_, 2 * W + 2 * cw, out, mis, seed,
                                    [&](auto &k, const uint8_t *s, uint8_t *o) {
                                        k.i420MixRows(s, pair ? s + W : nullptr, s + 2 * W, s + 2 * W + cw, o,
                                                      pair ? o + 4 * half : nullptr, half, view);
                                    });
                        CompareRows(ref_, *vec_, 2 * W + 2 * cw, out, mis, seed + 1,
                                    [&](auto &k, const uint8_t *s, uint8_t *o) {
                                        k.nv12MixRows(s, pair ? s + W : nullptr, s + 2 * W, o,
                                                      pair ? o + 4 * half : nullptr, half, view);
                                    });
                        // Reduced luma with chroma of its own resolution: one row of each.
                        if (pair)
                            CompareRows(ref_, *vec_, 3 * W, out / 2, mis, seed + 2,
                                        [&](auto &k, const uint8_t *s, uint8_t *o) {
                                            // The three planes are full-width rows at 0, W and 2 *
                                            // W, and one row of half pixels comes out, hence out /
                                            // 2. The routine has no two-row form, so the case runs
                                            // for one value of pair only; the other would repeat
                                            // it.
                                            k.i444MixRow(s, s + W, s + 2 * W, o, half, view);
                                        });
                    }
                }
            }
        }
    }
}

// Every luma value with every chroma pair: chroma sample c of the row holds U = c, each pass
// holds one V, and the luma start moves on so that every Y meets every U.
TEST_P(Kernels, EveryYuvValueMatchesReference) {
    // A row of 512 pixels has 256 chroma samples, one for each value of a byte. The buffers hold
    // two luma rows and two output rows of 4 * w bytes.
    const int32_t w = 512;  // 256 chroma samples per row
    std::vector<uint8_t> y(2 * w), u(w / 2), v(w / 2), a(8 * w), b(8 * w);
    for (int i = 0; i < w / 2; ++i) u[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    for (int vv = 0; vv < 256; ++vv) {
        std::fill(v.begin(), v.end(), static_cast<uint8_t>(vv));
        for (int start = 0; start < 256; start += 2) {
            // Chroma sample c covers pixels 2c and 2c + 1, which hold start + 2c and start + 2c +
            // 1 modulo 256. For c = 3 the luma is 6 and 7 at start 0, then 8 and 9 at start 2, so
            // the 128 even starts bring all 256 luma values to each U. Both luma rows are alike,
            // because i % w starts again with the second.
            for (int i = 0; i < 2 * w; ++i) y[static_cast<size_t>(i)] = static_cast<uint8_t>(start + i % w);
            ref_.i420Rows(y.data(), y.data() + w, u.data(), v.data(), a.data(), a.data() + 4 * w, w);
            vec_->i420Rows(y.data(), y.data() + w, u.data(), v.data(), b.data(), b.data() + 4 * w, w);
            ASSERT_EQ(a, b) << "V " << vv << " Y start " << start;
        }
    }
}

// Counts are in pixels of 4 bytes and begin at 0: an empty run has to leave the output and its
// guards untouched.
TEST_P(Kernels, CompositorRoutinesMatchReference) {
    std::vector<size_t> counts;
    for (size_t i = 0; i <= 80; ++i) counts.push_back(i);
    for (size_t i : {127, 128, 129, 1000, 3840}) counts.push_back(i);
    for (size_t n : counts) {
        // Misalign 4 moves the buffers by a whole pixel, so they stay aligned to pixels but not to
        // a vector; misalign 1 breaks the pixel alignment too.
        for (size_t mis : {0, 4, 1}) {
            SCOPED_TRACE("pixels " + std::to_string(n) + " misalign " + std::to_string(mis));
            const size_t bytes = 4 * n;
            // Only grayscale is called with view numbers outside 0 to 2 in this loop. The mixing
            // routines sit under the check for 0 to 2, which also guards the dereference of
            // DuboisOf(view).
            for (int32_t view = -1; view <= 5; ++view) {
                for (bool gray : {false, true}) {
                    if (view >= 0 && view <= 2) {
                        // Separate output, and in place over the first view.
                        CompareRows(ref_, *vec_, 2 * bytes, bytes, mis, static_cast<uint32_t>(n + view),
                                    [&](auto &k, const uint8_t *s, uint8_t *o) {
                                        k.anaglyphMix(o, s, s + bytes, n, view, gray);
                                    });
                        CompareRows(ref_, *vec_, bytes, bytes, mis, static_cast<uint32_t>(n * 3 + view),
                                    [&](auto &k, const uint8_t *s, uint8_t *o) {
                                        // The routine overwrites its first view, so that view is
                                        // copied into the output and the shared source stays as it
                                        // was for the second call. The other view is the same
                                        // bytes reversed, which makes the two views differ without
                                        // a longer source.
                                        std::memcpy(o, s, bytes);
                                        std::vector<uint8_t> second(s, s + bytes);
                                        std::reverse(second.begin(), second.end());
                                        k.anaglyphMix(o, o, second.data(), n, view, gray);
                                    });
                        const DuboisMatrix &m = *DuboisOf(view);
                        CompareRows(ref_, *vec_, 2 * bytes, bytes, mis, static_cast<uint32_t>(n * 9 + view),
                                    [&](auto &k, const uint8_t *s, uint8_t *o) {
                                        k.duboisMix(o, s, s + bytes, n, m, gray);
                                    });
                        // In place over either view.
                        for (int over : {0, 1}) {
                            // The picture in the output is the first view when over is 0 and the
                            // second when it is 1; the other view comes from a separate copy. The
                            // order of reading and writing thus has to hold with either argument
                            // sharing the destination.
                            CompareRows(ref_, *vec_, 2 * bytes, bytes, mis, static_cast<uint32_t>(n * 19 + view + over),
                                        [&](auto &k, const uint8_t *s, uint8_t *o) {
                                            std::vector<uint8_t> other(s + bytes, s + 2 * bytes);
                                            std::memcpy(o, s, bytes);
                                            k.duboisMix(o, over ? other.data() : o, over ? o : other.data(), n, m, gray);
                                        });
                        }
                        for (bool swap : {false, true}) {
                            CompareRows(ref_, *vec_, bytes, bytes, mis, static_cast<uint32_t>(n * 5 + view + swap),
                                        [&](auto &k, const uint8_t *s, uint8_t *o) {
                                            // The pseudo routines take a single picture and no
                                            // second source, so they are tested in place only,
                                            // with swap both off and on.
                                            std::memcpy(o, s, bytes);
                                            k.pseudoMix(o, n, view, gray, swap);
                                        });
                            CompareRows(ref_, *vec_, bytes, bytes, mis, static_cast<uint32_t>(n * 23 + view + swap),
                                        [&](auto &k, const uint8_t *s, uint8_t *o) {
                                            std::memcpy(o, s, bytes);
                                            k.pseudoDubois(o, n, m, gray, swap);
                                        });
                        }
                    }
                }
                // This routine also gets view -1 and views 3 to 5, and both tables must treat
                // those alike.
                CompareRows(ref_, *vec_, bytes, bytes, mis, static_cast<uint32_t>(n * 7 + view),
                            [&](auto &k, const uint8_t *s, uint8_t *o) {
                                std::memcpy(o, s, bytes);
                                k.grayscale(o, n, view);
                            });
            }
            for (bool stream : {false, true}) {
                for (int32_t view : {0, 1, 2, 4}) {
                    for (bool gray : {false, true}) {
                        CompareRows(ref_, *vec_, bytes, bytes, mis, static_cast<uint32_t>(n * 17 + view),
                                    [&](auto &k, const uint8_t *s, uint8_t *o) {
                                        k.copyRun(o, s, n, stream, gray, view);
                                        // Non-temporal stores are weakly ordered on x86, and the
                                        // fence ends a run of them. It is called with stream off
                                        // as well and on the reference too, so each table has to
                                        // provide it.
                                        k.streamFence();
                                    });
                    }
                }
            }
            CompareRows(ref_, *vec_, bytes, bytes, mis, static_cast<uint32_t>(n * 11),
                        [&](auto &k, const uint8_t *s, uint8_t *o) {
                            // The row is reversed where it lies, so the source is copied first.
                            // Odd and even counts both occur, as do rows shorter than one vector.
                            std::memcpy(o, s, bytes);
                            k.mirrorRow(o, n);
                        });
            CompareRows(ref_, *vec_, 2 * bytes, 2 * bytes, mis, static_cast<uint32_t>(n * 13),
                        [&](auto &k, const uint8_t *s, uint8_t *o) {
                            std::memcpy(o, s, 2 * bytes);
                            // The two runs lie back to back in one output, so a write past the end
                            // of the first lands in the second and shows in the comparison and not
                            // in the guards.
                            k.swapRuns(o, o + bytes, n);
                        });
            for (const auto &table : CrosstalkTables()) {
                const CrosstalkTable &t = *table;
                // The loop variable is a reference to the vector's own element, so the difference
                // of addresses is the table's index, 0 or 1. The seed is thereby different for the
                // light and the strong table at the same n.
                const auto seed = static_cast<uint32_t>(n * 29 + (&table - &CrosstalkTables()[0]));
                // Both views into runs of their own, both in place, and one view alone.
                CompareRows(ref_, *vec_, 2 * bytes, 2 * bytes, mis, seed, [&](auto &k, const uint8_t *s, uint8_t *o) {
                    k.cancelCrosstalk(o, o + bytes, s, s + bytes, n, t);
                });
                CompareRows(ref_, *vec_, 2 * bytes, 2 * bytes, mis, seed + 1, [&](auto &k, const uint8_t *s, uint8_t *o) {
                    std::memcpy(o, s, 2 * bytes);
                    k.cancelCrosstalk(o, o + bytes, o, o + bytes, n, t);
                });
                CompareRows(ref_, *vec_, 2 * bytes, bytes, mis, seed + 2, [&](auto &k, const uint8_t *s, uint8_t *o) {
                    // A null second output asks for the first view alone. Both sources are still
                    // passed, since the result for one view depends on the other.
                    k.cancelCrosstalk(o, nullptr, s, s + bytes, n, t);
                });
            }
        }
    }
}

// The row routines of the display outputs' scaling: area sums and rows (and the squeeze's rows,
// in 8-bit weights) over 1..5 source rows of padded stride, with weights of 14 bits summing to one (a single row of full weight, a row that
// is barely covered, random shares), at every width and tail.
TEST_P(Kernels, ScalingRowsMatchReference) {
    // The generator has a fixed seed and lives inside the test, so each level is given the same
    // weights.
    std::mt19937 rng(11);
    std::vector<size_t> counts;
    for (size_t i = 1; i <= 67; ++i) counts.push_back(i);
    for (size_t i : {127, 128, 129, 1000, 7680}) counts.push_back(i);
    for (size_t n : counts) {
        for (size_t mis : {0, 1, 4}) {
            SCOPED_TRACE("samples " + std::to_string(n) + " misalign " + std::to_string(mis));
            // Rows are 13 bytes further apart than their n samples, so a routine that steps by n
            // instead of by the stride reads other bytes and differs.
            const auto stride = static_cast<ptrdiff_t>(n + 13);
            for (int32_t rows = 1; rows <= 5; ++rows) {
                std::vector<uint16_t> w(static_cast<size_t>(rows));
                // Each row but the last takes a share of what is left, and the last takes the
                // rest, so the weights sum to exactly 16384. One row gets {16384}. Three rows with
                // n divisible by 3 begin with 1, leaving 16383; a draw of 383 then gives {1, 383,
                // 16000}. A share may also be 0.
                uint32_t left = 1u << 14;
                for (int32_t k = 0; k + 1 < rows; ++k) {
                    const auto share = static_cast<uint32_t>(k == 0 && n % 3 == 0 ? 1 : rng() % (left + 1));
                    w[static_cast<size_t>(k)] = static_cast<uint16_t>(share);
                    left -= share;
                }
                w.back() = static_cast<uint16_t>(left);
                const size_t srcBytes = static_cast<size_t>(stride) * static_cast<size_t>(rows);
                const auto seed = static_cast<uint32_t>(n * 31 + static_cast<size_t>(rows));
                CompareRows(ref_, *vec_, srcBytes, n, mis, seed, [&](auto &k, const uint8_t *s, uint8_t *o) {
                    k.areaRow(o, s, stride, w.data(), rows, n);
                });
                // The same shares in 8 bits, summing to 256 (rows beyond the registers held too).
                std::vector<uint16_t> w8(w.size());
                uint32_t given = 0;
                // Dropping 6 bits takes 16384 to 256, and the last row makes up what truncation
                // lost: {1, 383, 16000} becomes 0 and 5, then 256 - 5 = 251, where 16000 >> 6
                // alone would be 250. Truncation only lowers the shares, so the sum given so far
                // cannot pass 256.
                for (size_t k = 0; k + 1 < w.size(); ++k) given += (w8[k] = static_cast<uint16_t>(w[k] >> 6));
                w8.back() = static_cast<uint16_t>(256 - given);
                CompareRows(ref_, *vec_, srcBytes, n, mis, seed, [&](auto &k, const uint8_t *s, uint8_t *o) {
                    k.squeezeRows(o, s, stride, w8.data(), rows, n);
                });
                // The sums are words: their outputs start on a word.
                if (mis % 4 == 0)
                    CompareRows(ref_, *vec_, srcBytes, 4 * n, mis, seed, [&](auto &k, const uint8_t *s, uint8_t *o) {
                    // One 32-bit sum comes out for each sample, hence 4 * n output bytes. With
                    // misalign 1 the vector table's output would start at offset 7, which is no
                    // place for a uint32_t.
                    k.areaSums(reinterpret_cast<uint32_t *>(o), s, stride, w.data(), rows, n);
                });
            }
        }
    }
}

// The display outputs' row routines, the overlay blend and the disparity meter's rows: every
// pixel count up to 67 and a few long rows, unaligned starts, in place where the routine allows
// it, streamed stores and not.
TEST_P(Kernels, DisplayOverlayAndDisparityRowsMatchReference) {
    // The taps and the overlay pixels are drawn from this generator. Its fixed seed gives the
    // levels the same ones, and the drawing happens outside the compared functions so that both
    // tables see one set.
    std::mt19937 rng(13);
    std::vector<int32_t> counts;
    for (int32_t i = 1; i <= 67; ++i) counts.push_back(i);
    for (int32_t i : {127, 128, 129, 1000, 1921}) counts.push_back(i);
    for (int32_t n : counts) {
        for (size_t mis : {0, 4, 1}) {
            SCOPED_TRACE("pixels " + std::to_string(n) + " misalign " + std::to_string(mis));
            const size_t bytes = 4 * static_cast<size_t>(n);
            const auto seed = static_cast<uint32_t>(n * 37 + static_cast<int32_t>(mis));
            for (uint32_t f : {1u, 77u, 128u, 255u}) {
                for (bool stream : {false, true}) {
                    CompareRows(ref_, *vec_, 2 * bytes, bytes, mis, seed + f, [&](auto &k, const uint8_t *s, uint8_t *o) {
                        // The length is given in bytes here, while most of the other routines in
                        // this test take pixels. The two sources are the halves of one random
                        // buffer.
                        k.blendRows(o, s, s + bytes, bytes, f, stream);
                        k.streamFence();
                    });
                    CompareRows(ref_, *vec_, 2 * bytes, bytes, mis, seed + f + 1, [&](auto &k, const uint8_t *s, uint8_t *o) {
                        std::memcpy(o, s, bytes);
                        // The output is also the first source, so each step has to read its bytes
                        // before it stores over them, with streamed stores too.
                        k.blendRows(o, o, s + bytes, bytes, f, stream);
                        k.streamFence();
                    });
                }
            }
            for (bool stream : {false, true}) {
                CompareRows(ref_, *vec_, 2 * bytes, bytes, mis, seed + 2, [&](auto &k, const uint8_t *s, uint8_t *o) {
                    // The source is 2 * n pixels, two for each output pixel.
                    k.halveRow(o, s, n, stream);
                    k.streamFence();
                });
                for (int32_t firstAt : {0, 1}) {
                    CompareRows(ref_, *vec_, 2 * bytes, bytes, mis, seed + 3, [&](auto &k, const uint8_t *s, uint8_t *o) {
                        k.selectPixels(o, s, s + bytes, n, firstAt, stream);
                        k.streamFence();
                    });
                    CompareRows(ref_, *vec_, 2 * bytes, bytes, mis, seed + 4, [&](auto &k, const uint8_t *s, uint8_t *o) {
                        // Here the output doubles as the second source, so it is loaded from the
                        // second half of the buffer before the call.
                        std::memcpy(o, s + bytes, bytes);
                        k.selectPixels(o, s, o, n, firstAt, stream);
                        k.streamFence();
                    });
                }
            }
            // Taps anywhere in a source row of another width, the last pixel held, whole pixels.
            const int32_t sw = n % 7 + n / 2 + 1;
            std::vector<ScaleTap> taps(static_cast<size_t>(n));
            for (ScaleTap &t : taps) {
                // i0 is any valid column and i1 its right neighbour, held at the last column: with
                // sw = 9, i0 = 8 gives i1 = 8. The taps are in no order, so a kernel may not count
                // on rising positions. About a third have f forced to 0, the case of a whole
                // pixel.
                t.i0 = static_cast<int32_t>(rng() % static_cast<uint32_t>(sw));
                t.i1 = std::min(t.i0 + 1, sw - 1);
                t.f = rng() % 3 == 0 ? 0u : static_cast<uint32_t>(rng() % 256);
            }
            CompareRows(ref_, *vec_, 4 * static_cast<size_t>(sw), bytes, mis, seed + 5,
                        [&](auto &k, const uint8_t *s, uint8_t *o) { k.scaleRow(o, s, taps.data(), n); });
            // Overlays: random premultiplied-looking pixels with runs of transparent ones, opaque
            // ones, and transparent pixels whose colour bytes are not 0 (bad input: drawn as nothing).
            std::vector<uint8_t> overlay(bytes);
            for (int32_t i = 0; i < n; ++i) {
                uint8_t *px = overlay.data() + 4 * i;
                const uint32_t kind = (static_cast<uint32_t>(i) / 5 + rng()) % 4;
                const uint8_t a = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(rng());
                // Drawing modulo a + 1 keeps a channel at or below its alpha, as premultiplied
                // colour requires: a = 100 gives 0 to 100. The unsigned 1 also keeps the divisor
                // from being 0.
                for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(kind == 0 && i % 3 ? 0 : rng() % (a + 1u));
                if (kind == 3) px[0] = static_cast<uint8_t>(rng());  // over its alpha: saturates
                px[3] = a;
            }
            CompareRows(ref_, *vec_, bytes, bytes, mis, seed + 6, [&](auto &k, const uint8_t *s, uint8_t *o) {
                std::memcpy(o, s, bytes);
                k.blendOverlay(o, overlay.data(), static_cast<size_t>(n));
            });
            // Luma: two rows into a third, and in place over the first.
            const size_t luma = 2 * static_cast<size_t>(n);
            // Each source row is 2 * n bytes and the result n bytes, so the two rows fill the
            // buffer and the output is a quarter of it.
            CompareRows(ref_, *vec_, 2 * luma, static_cast<size_t>(n), mis, seed + 7,
                        [&](auto &k, const uint8_t *s, uint8_t *o) { k.halveLuma(s, s + luma, n, o); });
            CompareRows(ref_, *vec_, 2 * luma, 2 * luma, mis, seed + 8, [&](auto &k, const uint8_t *s, uint8_t *o) {
                std::memcpy(o, s, 2 * luma);
                // In place, the write position advances at half the speed of the read position, so
                // stores stay behind unread luma as long as a step loads before it stores. The
                // whole buffer is compared, which shows any change to the bytes after the n
                // results.
                k.halveLuma(o, o + luma, n, o);
            });
        }
    }
    // Block costs over every range of places within a row, with the room the row leaves.
    constexpr int32_t stride = 96, height = 8;
    // A negative dx0 reaches to the left of the block. It starts 8 bytes into its row, so -3 still
    // reads inside that row.
    for (int32_t dx0 = -3; dx0 <= 5; ++dx0) {
        // Both ends of the range count, so there are dx1 - dx0 + 1 costs of 4 bytes: -3 to 2 gives
        // 6 costs in 24 bytes. Growing the range one place at a time leaves a vector loop with
        // different remainders. Misalign is 0, as the output is written as uint32_t.
        for (int32_t dx1 = dx0; dx1 <= dx0 + 40; ++dx1) {
            const int32_t room = stride - 8;  // the block starts 8 bytes into its row
            CompareRows(ref_, *vec_, stride * height, 4 * static_cast<size_t>(dx1 - dx0 + 1), 0,
                        static_cast<uint32_t>(dx0 * 101 + dx1), [&](auto &k, const uint8_t *s, uint8_t *o) {
                            k.blockCosts(s + 8, s + 8, stride, dx0, std::min(dx1, room - 8), room,
                                         reinterpret_cast<uint32_t *>(o));
                        });
        }
    }
}

// The converter and the compositor as a whole give the same bytes at this level as with the
// reference: odd sizes, padded strides, every subtype, mode and view.
TEST_P(Kernels, ConverterAndCompositorMatchReference) {
    const Subtype subtypes[] = {Subtype::YV12, Subtype::I420, Subtype::NV12,  Subtype::YUY2,
                                Subtype::RGB24, Subtype::RGB555, Subtype::RGB565};
    for (auto [w, h] : {std::pair{67, 5}, std::pair{130, 3}, std::pair{64, 2}, std::pair{1, 7}}) {
        for (Subtype s : subtypes) {
            SourceFrame packed;
            // With a null data pointer the call serves for its strides only. A stride of 0 marks a
            // plane that the subtype does not have, which ends the loop below.
            CColorSpaceConverter::PackedLayout(s, w, h, nullptr, &packed);
            SourceFrame frame;
            std::vector<std::vector<uint8_t>> planes;
            for (int i = 0; i < 3 && packed.stride[i] > 0; ++i) {
                frame.stride[i] = packed.stride[i] + 9;
                // Each plane gets h rows, more than subsampled chroma needs. The pointers taken
                // from planes stay valid while it grows, because moving a std::vector hands over
                // its heap buffer.
                planes.push_back(test::RandomBytes(static_cast<size_t>(frame.stride[i]) * h, 99u + i));
                frame.plane[i] = planes.back().data();
            }
            // Both converters are built before the level is switched, so the test relies on the
            // level being looked up when Convert runs. Each has its own output, which lets the two
            // pictures be compared afterwards.
            CColorSpaceConverter a(w, h, s), b(w, h, s);
            ASSERT_TRUE(SetActiveSimdLevel(SimdLevel::Scalar));
            a.Convert(frame);
            ASSERT_TRUE(SetActiveSimdLevel(GetParam()));
            b.Convert(frame);
            ASSERT_EQ(0, std::memcmp(a.Output(), b.Output(), 4u * w * h)) << static_cast<int>(s) << " " << w;
        }
        const auto source = test::RandomBytes(4u * w * h, 5);
        // The two compositors are kept for all settings of a size, so buffers reused from one
        // setting to the next are part of what is compared.
        CStereoCompositor ca, cb;
        for (int mode = -1; mode <= 6; ++mode) {
            for (int view = -1; view <= 6; ++view) {
                for (int gray : {0, 1}) {
                  // The two bits of extra are two switches: bit 0 sets colours and bit 1
                  // swapViews, so extra = 2 means swapped views without colours.
                  for (int extra = 0; extra < 4; ++extra) {
                    OwnRendererSettings st;
                    st.mode = mode;
                    st.view = view;
                    st.grayscale = gray;
                    st.colours = extra & 1;
                    st.swapViews = extra >> 1;
                    StereoOutputSize(mode, view, w, h, &st.width, &st.height);
                    // ComposeFrame takes a frame it may write to, so each level starts from a
                    // fresh copy of the source. ComposeDisplay further down is handed the source
                    // itself.
                    std::vector<uint8_t> fa(source), fb(source);
                    ASSERT_TRUE(SetActiveSimdLevel(SimdLevel::Scalar));
                    const uint8_t *pa = ca.ComposeFrame(st, fa.data(), w, h);
                    ASSERT_TRUE(SetActiveSimdLevel(GetParam()));
                    const uint8_t *pb = cb.ComposeFrame(st, fb.data(), w, h);
                    // A setting may be refused, with null as the answer, but then by both levels.
                    // Only a picture that exists is compared, over the size that StereoOutputSize
                    // put into the settings.
                    ASSERT_EQ(pa == nullptr, pb == nullptr);
                    if (pa != nullptr) {
                        ASSERT_EQ(0, std::memcmp(pa, pb, 4u * st.width * st.height))
                            << ModeName(mode) << " " << ViewName(view) << " gray " << gray << " colours "
                            << st.colours << " swap " << st.swapViews;
                    }
                  }
                }
            }
        }
        // The display outputs, ghost-busted or not, at picture sizes that keep, enlarge and shrink.
        for (int32_t output = STREVO_DISPLAY_ROWS; output <= STREVO_DISPLAY_FRAME_PACKING; ++output) {
            // For a 67 by 5 source the pictures are 67 by 5, 137 by 11 and 23 by 5. The + 1 keeps
            // the narrow one at least a pixel wide when the source is 1 wide.
            for (auto [pw, ph] : {std::pair{w, h}, std::pair{2 * w + 3, 2 * h + 1}, std::pair{w / 3 + 1, h}}) {
                for (float crosstalk : {0.0f, 7.5f}) {
                    for (int gray : {0, 1}) {
                        OwnRendererSettings st;
                        st.mode = STREVO_MODE_LEFT_RIGHT;
                        st.displayOutput = output;
                        st.width = pw;
                        st.height = ph;
                        st.screenX = 1;
                        st.crosstalk = crosstalk;
                        st.grayscale = gray;
                        ASSERT_TRUE(SetActiveSimdLevel(SimdLevel::Scalar));
                        // The same two compositors go on from the frame modes above, so the
                        // display path also runs with buffers already in use.
                        const uint8_t *pa = ca.ComposeDisplay(st, source.data(), w, h);
                        ASSERT_TRUE(SetActiveSimdLevel(GetParam()));
                        const uint8_t *pb = cb.ComposeDisplay(st, source.data(), w, h);
                        ASSERT_EQ(pa == nullptr, pb == nullptr);
                        if (pa != nullptr) {
                            ASSERT_EQ(0, std::memcmp(pa, pb, 4u * pw * ph))
                                << "output " << output << " " << pw << "x" << ph << " crosstalk " << crosstalk << " gray " << gray;
                        }
                    }
                }
            }
        }
    }
}

// The bilinear gather of a remapped row: points anywhere in a small picture with padded rows,
// the last column (whose right neighbour wraps around or is held), the last row, whole pixels and
// pixels outside the picture, over every width and tail.
TEST_P(Kernels, RemapRowMatchesReference) {
    constexpr int32_t sw = 37, sh = 23;
    // A row is 37 pixels of 4 bytes and 12 bytes of padding, 160 in all. The padding is random
    // like the rest of the source, so a right neighbour fetched from beyond the last column
    // changes the result.
    constexpr ptrdiff_t stride = 4 * sw + 12;
    std::mt19937 rng(7);
    for (int32_t width : Widths()) {
        std::vector<int32_t> uv(2 * static_cast<size_t>(width));
        for (int32_t i = 0; i < width; ++i) {
            // Coordinates are fixed point with 16 fraction bits. u runs over all 37 columns
            // including the fractions past the last one, where the right neighbour is wrapped or
            // held.
            int32_t u = static_cast<int32_t>(rng() % (uint32_t{sw} << 16));
            // The divisor is (22 << 16) + 1 = 1441793, so v goes from 0 to exactly 22 << 16, the
            // last row with no fraction. No point lies below it, so the blend never needs a row
            // past the end of the picture.
            int32_t v = static_cast<int32_t>(rng() % ((uint32_t{sh} - 1) << 16 | 1));
            switch (rng() % 6) {
                // The integer part is fixed at column 36 and the fraction is random, so this
                // neighbour case turns up in short rows too, where a plain draw would seldom hit
                // it.
                case 0: u = ((sw - 1) << 16) | static_cast<int32_t>(rng() & 0xFFFF); break;  // last column
                case 1: v = (sh - 1) << 16; break;                                             // last row
                // A u of -1 marks the point as outside; v keeps its drawn value, so the kernel has
                // to decide from u.
                case 2: u = -1; break;                                                          // outside
                case 3: u &= ~0xFFFF, v &= ~0xFFFF; break;                                      // whole pixels
                default: break;
            }
            // Each output pixel takes two entries, u and then v.
            uv[2 * i] = u;
            uv[2 * i + 1] = v;
        }
        // The same coordinates and source bytes are used with wrap off and on, so the two runs
        // differ only in how the last column finds its right neighbour. The misalign follows the
        // width, from 0 to 4.
        for (bool wrap : {false, true})
            CompareRows(ref_, *vec_, stride * sh, 4 * static_cast<size_t>(width), static_cast<size_t>(width % 5),
                        static_cast<uint32_t>(width), [&](const PipelineKernels &k, const uint8_t *src, uint8_t *out) {
                            k.remapRow(out, src, stride, sw, sh, uv.data(), width, wrap);
                        });
    }
}

// Scalar is left out because it is the reference. Levels that the CPU does not run are still
// listed and show as skipped.
INSTANTIATE_TEST_SUITE_P(Levels, Kernels,
                         ::testing::Values(SimdLevel::SSE2, SimdLevel::AVX2, SimdLevel::AVX512),
                         [](const auto &p) {
                             // GoogleTest needs unique names, and several levels may be
                             // unavailable at once, so the level's number is appended to the name.
                             // A kernel table's name ends up in the test name and so has to use
                             // characters allowed there.
                             const PipelineKernels *k = KernelsFor(p.param);
                             return std::string(k ? k->name : "unavailable") + std::to_string(static_cast<int>(p.param));
                         });

// The one-pass conversion and composition gives the two-step picture at the same address, for
// every subtype, mode, view and grayscale setting, odd sizes and padded strides, at every level.
TEST(ConvertAndCompose, MatchesConvertThenCompose) {
    const Subtype subtypes[] = {Subtype::YV12, Subtype::I420, Subtype::IYUV,   Subtype::NV12, Subtype::YUY2,
                                Subtype::RGB24, Subtype::RGB555, Subtype::RGB565, Subtype::RGB32};
    for (int l = 0; l < static_cast<int>(SimdLevel::Count); ++l) {
        // SetActiveSimdLevel refuses a level that this CPU does not run, and the loop then goes on
        // to the next.
        if (!SetActiveSimdLevel(static_cast<SimdLevel>(l))) continue;
        for (auto [w, h] : {std::pair{6, 4}, std::pair{70, 6}, std::pair{9, 5}, std::pair{131, 3}, std::pair{2, 1},
                            std::pair{260, 5}, std::pair{129, 4}}) {
            for (Subtype s : subtypes) {
                SourceFrame packed, frame;
                std::vector<std::vector<uint8_t>> planes;
                // Without a packed layout the frame stays without planes, and the two ways still
                // have to agree on whether there is a picture.
                if (CColorSpaceConverter::PackedLayout(s, w, h, nullptr, &packed) > 0) {
                    for (int i = 0; i < 3 && packed.stride[i] > 0; ++i) {
                        frame.stride[i] = packed.stride[i] + 3;
                        planes.push_back(test::RandomBytes(static_cast<size_t>(frame.stride[i]) * h, 40u + i));
                        frame.plane[i] = planes.back().data();
                    }
                }
                for (int mode = -1; mode <= 6; ++mode) {
                    for (int view = -1; view <= 6; ++view) {
                        // The counter carries three switches: bit 0 grayscale, bit 1 colours, bit
                        // 2 swapViews. 5, binary 101, is grayscale with swapped views.
                        for (int gray = 0; gray < 8; ++gray) {
                            SCOPED_TRACE("level " + std::to_string(l) + " subtype " + std::to_string(static_cast<int>(s)) +
                                         " " + std::to_string(w) + "x" + std::to_string(h) + " " + ModeName(mode) +
                                         " " + ViewName(view) + " gray/colours/swap bits " + std::to_string(gray));
                            OwnRendererSettings st;
                            st.mode = mode;
                            st.view = view;
                            st.grayscale = gray & 1;
                            st.colours = (gray >> 1) & 1;
                            st.swapViews = gray >> 2;
                            StereoOutputSize(mode, view, w, h, &st.width, &st.height);
                            // New objects for each case keep buffers and contents of earlier
                            // settings out of it, and separate converters let the two results be
                            // compared by their offset within their own buffer.
                            CColorSpaceConverter ca(w, h, s), cb(w, h, s);
                            CStereoCompositor pa, pb;
                            uint8_t *frameA = ca.Convert(frame);
                            // Convert returns null for a frame it does not accept, and the
                            // compositor is then not called; that counts as no picture, like a
                            // refusal by ComposeFrame.
                            const uint8_t *a = frameA ? pa.ComposeFrame(st, frameA, w, h) : nullptr;
                            const uint8_t *b = pb.ConvertAndCompose(cb, frame, st);
                            ASSERT_EQ(a == nullptr, b == nullptr);
                            if (a == nullptr) continue;
                            // The same place: the same offset in the converter's buffer, or the
                            // compositor's own buffer.
                            const size_t frameBytes = 4u * w * h;
                            // The result may lie inside the converter's buffer, and not
                            // necessarily at its start. Where it does, equal offsets mean that the
                            // one-pass way leaves the picture exactly where the two steps do.
                            const bool inA = a >= ca.Output() && a < ca.Output() + frameBytes;
                            const bool inB = b >= cb.Output() && b < cb.Output() + frameBytes;
                            ASSERT_EQ(inA, inB);
                            if (inA) {
                                ASSERT_EQ(a - ca.Output(), b - cb.Output());
                            }
                            ASSERT_EQ(0, std::memcmp(a, b, 4u * st.width * st.height));
                            // Into a target of the picture's size with guard bytes around it: the
                            // same picture (there, or where it was composed before), and nothing
                            // written outside the target.
                            CColorSpaceConverter cc(w, h, s);
                            CStereoCompositor pc;
                            test::Guarded target(4u * st.width * st.height);
                            const uint8_t *c = pc.ConvertAndCompose(cc, frame, st, target.data());
                            // The same frame and settings gave a picture without a target, so
                            // adding a target may not turn that into a refusal.
                            ASSERT_NE(c, nullptr);
                            ASSERT_EQ(0, std::memcmp(c, b, 4u * st.width * st.height));
                            ASSERT_TRUE(target.GuardsIntact());
                        }
                    }
                }
            }
        }
    }
    // This is a plain TEST without the fixture's TearDown, so it puts the detected level back
    // itself for the tests that follow.
    SetActiveSimdLevel(DetectedSimdLevel());
}

TEST(ConvertAndCompose, RefusedSourceDropsTheFrame) {
    for (int mode : {1, 2, 5, 3}) {
        CColorSpaceConverter c(8, 4, Subtype::I420);
        CStereoCompositor comp;
        OwnRendererSettings st;
        st.mode = mode;
        StereoOutputSize(mode, 0, 8, 4, &st.width, &st.height);
        SourceFrame missing;  // no planes at all
        EXPECT_EQ(comp.ConvertAndCompose(c, missing, st), nullptr) << mode;
        // 128 bytes is the whole 8 by 4 output at 4 bytes a pixel. The converter is new and its
        // output starts as zeros, so any other value would mean that the refused frame was partly
        // written.
        EXPECT_TRUE(std::all_of(c.Output(), c.Output() + 128, [](uint8_t v) { return v == 0; }));
    }
}

// Once the buffers have grown to a frame's size, converting and composing more frames of that size
// allocates nothing: the compositor takes no more memory, and the heap's in-use and mapped totals
// stay the same.
TEST(ConvertAndCompose, SteadyStateAllocatesNothing) {
    // A frame at 4 bytes a pixel takes 3,702,416 bytes, well above glibc's default threshold for
    // serving a request by mmap. Half of either dimension is odd, 641 and 361, so the views have
    // odd sizes as well.
    const int32_t w = 1282, h = 722;  // large enough for mapped allocations too
    SourceFrame frame;
    // The first call only asks for the size; the second, with the bytes in place, fills in the
    // frame's planes and strides. The frame points into bytes, which has to outlive it.
    const size_t size = CColorSpaceConverter::PackedLayout(Subtype::I420, w, h, nullptr, nullptr);
    const auto bytes = test::RandomBytes(size, 8);
    CColorSpaceConverter::PackedLayout(Subtype::I420, w, h, bytes.data(), &frame);
    CColorSpaceConverter converter(w, h, Subtype::I420);
    CStereoCompositor compositor;
    OwnRendererSettings settings;
    // One pass runs 36 settings through both ways, 72 frames, and returns how many came back null.
    // It counts instead of asserting, so that no test framework code runs between the two heap
    // readings.
    const auto everyMode = [&] {
        int dropped = 0;
        for (int mode = 0; mode <= 5; ++mode) {
            for (int view = 0; view <= 5; ++view) {
                settings.mode = mode;
                settings.view = view;
                settings.grayscale = view % 2;
                StereoOutputSize(mode, view, w, h, &settings.width, &settings.height);
                dropped += compositor.ComposeFrame(settings, converter.Convert(frame), w, h) == nullptr;
                dropped += compositor.ConvertAndCompose(converter, frame, settings) == nullptr;
            }
        }
        return dropped;
    };
    // This first pass is the warm-up: it lets the buffers grow to the largest size these settings
    // need, before the heap is measured.
    ASSERT_EQ(everyMode(), 0);
    const size_t allocations = compositor.Allocations();
    EXPECT_EQ(allocations, 2u);  // the re-arrangement buffer and the row band
    // uordblks is the number of bytes in use in the heap and hblkhd the number in mapped blocks.
    // Large buffers may be in either, so both are compared.
    const struct mallinfo2 before = mallinfo2();
    // The result is only stored here and checked after the second reading, so that nothing but
    // converting and composing lies between the two.
    const int dropped = everyMode() + everyMode();
    const struct mallinfo2 after = mallinfo2();
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(compositor.Allocations(), allocations);
    EXPECT_EQ(after.uordblks, before.uordblks);
    EXPECT_EQ(after.hblkhd, before.hblkhd);
}

TEST(KernelDispatch, DetectedLevelRuns) {
    EXPECT_NE(KernelsFor(DetectedSimdLevel()), nullptr);
    EXPECT_NE(KernelsFor(SimdLevel::Scalar), nullptr);
    // Count is one past the last level and must be refused.
    EXPECT_FALSE(SetActiveSimdLevel(SimdLevel::Count));
    EXPECT_TRUE(SetActiveSimdLevel(SimdLevel::Scalar));
    // Comparing addresses checks that the active kernels are the very table that KernelsFor
    // returns, not merely one with the same contents.
    EXPECT_EQ(&ActiveKernels(), KernelsFor(SimdLevel::Scalar));
    EXPECT_TRUE(SetActiveSimdLevel(DetectedSimdLevel()));
    EXPECT_EQ(ActiveSimdLevel(), DetectedSimdLevel());
    // Run on an emulated CPU, the test is told which set that CPU's widest is.
    if (const char *expected = std::getenv("STREVO_EXPECT_SIMD")) {
        // The names are C strings, so they are compared by content. With the variable unset, the
        // check is passed over and the test accepts whichever level was detected.
        EXPECT_STREQ(KernelsFor(DetectedSimdLevel())->name, expected);
    }
}

}  // namespace
}  // namespace strevo
