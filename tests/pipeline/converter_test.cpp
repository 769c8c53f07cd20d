// CColorSpaceConverter against the conversion rules, computed here pixel by pixel from each
// subtype's sample layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>

#include "pipeline/color_converter.h"
#include "pipeline/kernels.h"
#include "test_util.h"

namespace strevo {
namespace {

using test::RandomBytes;

// The BT.601 rule for one pixel, written out from its coefficients.
std::array<uint8_t, 4> ExpectedYuv(int y, int u, int v) {
    // Only whole levels reach the clamp: the callers shift first. A negative sum stays negative
    // after the shift, since the platform compilers shift arithmetically, so it ends at 0 instead
    // of wrapping to a bright byte.
    const auto clamp = [](int x) { return static_cast<uint8_t>(std::clamp(x, 0, 255)); };
    // The coefficients are scaled by 65536, which the shift by 16 below takes out again, dropping
    // the fraction instead of rounding. For Y 235, 219 * 76309 = 16711671, nine short of 255 *
    // 65536, so the result is 254 and not 255.
    const int l = (y - 16) * 76309;
    return {clamp((l + (u - 128) * 132201) >> 16),
            clamp((l - (u - 128) * 25675 - (v - 128) * 53279) >> 16),
            clamp((l + (v - 128) * 104597) >> 16), 255};
}

// Output rows follow each other without padding, 4 * width bytes apart. The cast comes before the
// multiplication so that the offset is computed in size_t and not in int.
std::array<uint8_t, 4> PixelOf(const uint8_t *out, int width, int x, int y) {
    const uint8_t *p = out + 4 * (static_cast<size_t>(y) * width + x);
    return {p[0], p[1], p[2], p[3]};
}

// The expected output pixel (x, y) of a frame laid out as SourceFrame describes.
std::array<uint8_t, 4> ExpectedPixel(Subtype s, const SourceFrame &f, int x, int y) {
    // col is a byte offset within the row, not a pixel index, so each case below does its own
    // scaling by sample size. Rows are stepped by the frame's stride, which lets the same rule
    // serve packed and padded frames.
    const auto at = [&f](int plane, int col, int row) {
        return f.plane[plane][static_cast<ptrdiff_t>(row) * f.stride[plane] + col];
    };
    switch (s) {
        // In YV12 plane 1 holds V and plane 2 holds U, hence the swapped indices compared with
        // I420 below. Halving x and y gives each 2 x 2 block of pixels one chroma sample, without
        // interpolation.
        case Subtype::YV12: return ExpectedYuv(at(0, x, y), at(2, x / 2, y / 2), at(1, x / 2, y / 2));
        case Subtype::I420:
        case Subtype::IYUV: return ExpectedYuv(at(0, x, y), at(1, x / 2, y / 2), at(2, x / 2, y / 2));
        case Subtype::NV12:
            // Plane 1 holds U and V as neighbouring bytes, one pair for two columns. Dividing and
            // multiplying by 2 rounds x down to its pair: x = 5 reads U at byte 4 and V at byte 5.
            return ExpectedYuv(at(0, x, y), at(1, x / 2 * 2, y / 2), at(1, x / 2 * 2 + 1, y / 2));
        case Subtype::YUY2:
            // Four bytes cover two pixels as Y, U, Y, V, and every row has its own chroma. For x =
            // 3 luma is at byte 6, U at 5 and V at 7.
            return ExpectedYuv(at(0, 2 * x, y), at(0, x / 2 * 4 + 1, y), at(0, x / 2 * 4 + 3, y));
        case Subtype::RGB24: return {at(0, 3 * x, y), at(0, 3 * x + 1, y), at(0, 3 * x + 2, y), 255};
        case Subtype::RGB555: {
            // The word is stored low byte first. Its top bit belongs to no channel here and is
            // ignored.
            const int w = at(0, 2 * x, y) | at(0, 2 * x + 1, y) << 8;
            return {static_cast<uint8_t>((w & 0x1F) << 3), static_cast<uint8_t>(((w >> 5) & 0x1F) << 3),
                    static_cast<uint8_t>(((w >> 10) & 0x1F) << 3), 255};
        }
        case Subtype::RGB565: {
            const int w = at(0, 2 * x, y) | at(0, 2 * x + 1, y) << 8;
            // Green has six bits, so it moves up by 2 where the five-bit channels move up by 3:
            // full green is 63 << 2 = 252, full blue 31 << 3 = 248.
            return {static_cast<uint8_t>((w & 0x1F) << 3), static_cast<uint8_t>(((w >> 5) & 0x3F) << 2),
                    static_cast<uint8_t>(((w >> 11) & 0x1F) << 3), 255};
        }
        // The zero fourth byte cannot match a converted pixel, whose fourth byte is 255, so a
        // subtype without a rule fails the comparison.
        default: return {0, 0, 0, 0};
    }
}

const Subtype kConverted[] = {Subtype::YV12,  Subtype::I420,   Subtype::IYUV,  Subtype::NV12,
                              Subtype::YUY2,  Subtype::RGB24,  Subtype::RGB555, Subtype::RGB565};

std::string Name(Subtype s) {
    // Indexed by the numeric value of Subtype, so the order must follow the enumeration, and a new
    // subtype needs its entry at the same position.
    static const char *const names[] = {"Unknown", "YV12", "I420", "IYUV", "NV12", "YUY2",
                                        "RGB24", "RGB555", "RGB565", "RGB32"};
    return names[static_cast<int>(s)];
}

// Every pixel of random frames of small odd and even sizes, packed and with padded strides, follows
// the rule from the samples that cover it; sources sit in exactly sized allocations so that a read
// past a plane is caught by AddressSanitizer.
class ConverterLayout : public ::testing::TestWithParam<Subtype> {};

TEST_P(ConverterLayout, EveryPixelFollowsItsSamples) {
    const Subtype s = GetParam();
    for (int h = 1; h <= 7; ++h) {
        for (int w = 1; w <= 9; ++w) {
            for (int pad : {0, 5}) {
                SCOPED_TRACE(Name(s) + " " + std::to_string(w) + "x" + std::to_string(h) + " pad " +
                             std::to_string(pad));
                SourceFrame packed;
                // A null base is enough here: only the strides are used, and the planes are
                // allocated separately below.
                ASSERT_GT(CColorSpaceConverter::PackedLayout(s, w, h, nullptr, &packed), 0u);
                SourceFrame frame;
                std::vector<std::vector<uint8_t>> planes;
                for (int i = 0; i < 3 && packed.stride[i] > 0; ++i) {
                    // Chroma rows round up, so that the last luma row of an odd height still has
                    // chroma: h = 5 needs 3 rows.
                    const int rows = i == 0 ? h : (s == Subtype::YUY2 ? h : (h + 1) / 2);
                    frame.stride[i] = packed.stride[i] + pad;
                    // The last row need not carry its padding.
                    planes.push_back(RandomBytes(
                        static_cast<size_t>(frame.stride[i]) * (rows - 1) + packed.stride[i],
                        static_cast<uint32_t>(w * 100 + h * 10 + i + pad)));
                    // The pointer stays good when planes grows later, because moving an inner
                    // vector keeps its heap buffer.
                    frame.plane[i] = planes.back().data();
                }
                CColorSpaceConverter c(w, h, s);
                ASSERT_TRUE(c.IsValid());
                const uint8_t *out = c.Convert(frame);
                ASSERT_EQ(out, c.Output());
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(PixelOf(out, w, x, y), ExpectedPixel(s, frame, x, y)) << x << "," << y;
            }
        }
    }
}

// The packed entry point reads the layout PackedLayout describes.
TEST_P(ConverterLayout, PackedFrameMatchesStridedFrame) {
    const Subtype s = GetParam();
    for (auto [w, h] : {std::pair{2, 2}, std::pair{6, 4}, std::pair{7, 5}, std::pair{33, 3}}) {
        const size_t size = CColorSpaceConverter::PackedLayout(s, w, h, nullptr, nullptr);
        const auto bytes = RandomBytes(size, 7);
        SourceFrame frame;
        CColorSpaceConverter::PackedLayout(s, w, h, bytes.data(), &frame);
        // Two converters are needed because each reuses its own output buffer; with one, the
        // second conversion would overwrite the first and the comparison would prove nothing.
        CColorSpaceConverter a(w, h, s), b(w, h, s);
        a.Convert(bytes.data());
        b.Convert(frame);
        ASSERT_EQ(0, std::memcmp(a.Output(), b.Output(), 4u * w * h)) << w << "x" << h;
        // Agreement of the two entry points alone would miss an error they share, so the result is
        // also held against the rule.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(PixelOf(a.Output(), w, x, y), ExpectedPixel(s, frame, x, y));
    }
}

INSTANTIATE_TEST_SUITE_P(Subtypes, ConverterLayout, ::testing::ValuesIn(kConverted),
                         [](const auto &p) { return Name(p.param); });

// An even-sized planar frame uses the classic offsets: chroma at w*h and w*h + w*h/4.
TEST(ConverterLayout, EvenPlanarOffsets) {
    SourceFrame f;
    // An invented address, used for pointer arithmetic only and not read. The expected size is 24
    // luma bytes plus two 3 x 2 chroma planes of 6 each, 36 in all.
    const uint8_t *base = reinterpret_cast<const uint8_t *>(0x1000);
    EXPECT_EQ(CColorSpaceConverter::PackedLayout(Subtype::YV12, 6, 4, base, &f), 36u);
    EXPECT_EQ(f.plane[1] - base, 24);
    EXPECT_EQ(f.plane[2] - base, 30);
    EXPECT_EQ(f.stride[1], 3);
    EXPECT_EQ(CColorSpaceConverter::PackedLayout(Subtype::RGB32, 6, 4, base, &f), 0u);
}

struct YuvCase {
    const char *name;
    uint8_t y, u, v;
    uint8_t b, g, r;
};

class YuvValues : public ::testing::TestWithParam<YuvCase> {};

// One YUV value through every YUV subtype: a 2 x 2 frame of one colour.
TEST_P(YuvValues, AllYuvSubtypes) {
    const YuvCase &c = GetParam();
    for (Subtype s : {Subtype::YV12, Subtype::I420, Subtype::IYUV, Subtype::NV12, Subtype::YUY2}) {
        // Sized for the largest layout, YUY2 with two rows of 4 bytes. The 4:2:0 subtypes fill
        // only 6: four luma, one U and one V.
        uint8_t frame[8];
        if (s == Subtype::YUY2) {
            const uint8_t row[4] = {c.y, c.u, c.y, c.v};
            std::memcpy(frame, row, 4);
            std::memcpy(frame + 4, row, 4);
        } else {
            std::memset(frame, c.y, 4);
            // With a single chroma sample, NV12's U, V pair has the same bytes as I420's two
            // planes, so one branch serves both.
            const bool uFirst = s != Subtype::YV12;
            frame[4] = uFirst ? c.u : c.v;
            frame[5] = uFirst ? c.v : c.u;
        }
        CColorSpaceConverter conv(2, 2, s);
        const uint8_t *out = conv.Convert(frame);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[4 * i], c.b) << Name(s);
            EXPECT_EQ(out[4 * i + 1], c.g) << Name(s);
            EXPECT_EQ(out[4 * i + 2], c.r) << Name(s);
            EXPECT_EQ(out[4 * i + 3], 255) << Name(s);
        }
    }
}

// Expected bytes are listed as b, g, r. For BlueSaturates, Y 128 contributes 112 * 76309 =
// 8546608; U 255 adds 127 * 132201 to blue, giving 386 after the shift and 255 after the clamp.
// Green loses 127 * 25675 and ends at 80, while red keeps 130.
INSTANTIATE_TEST_SUITE_P(
    Edges, YuvValues,
    ::testing::Values(YuvCase{"Black", 16, 128, 128, 0, 0, 0}, YuvCase{"Y235Gives254", 235, 128, 128, 254, 254, 254},
                      YuvCase{"Y255Saturates", 255, 128, 128, 255, 255, 255}, YuvCase{"Y0", 0, 128, 128, 0, 0, 0},
                      YuvCase{"BlueSaturates", 128, 255, 128, 255, 80, 130},
                      YuvCase{"RedSaturates", 128, 128, 255, 130, 27, 255},
                      YuvCase{"ZeroChroma", 128, 0, 0, 0, 255, 0}),
    [](const auto &p) { return std::string(p.param.name); });

// The whole rule over every Y and a grid of U, V (both ends included).
TEST(ConverterValues, RuleOverValueGrid) {
    std::vector<int> chroma;
    for (int i = 0; i < 256; i += 5) chroma.push_back(i);
    chroma.push_back(255);
    // Each row runs through all 256 Y values with one U, V pair, so the height is the square of
    // the number of chroma values. The row number divided by that count picks U, the remainder
    // picks V.
    const int w = 256, h = static_cast<int>(chroma.size() * chroma.size());
    std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 2);
    for (int row = 0; row < h; ++row) {
        uint8_t *p = frame.data() + static_cast<size_t>(row) * w * 2;
        // One step writes a group of two pixels: x = 4 fills bytes 8 to 11 with Y 4, U, Y 5, V.
        for (int x = 0; x < w; x += 2) {
            p[2 * x] = static_cast<uint8_t>(x);
            p[2 * x + 1] = static_cast<uint8_t>(chroma[static_cast<size_t>(row) / chroma.size()]);
            p[2 * x + 2] = static_cast<uint8_t>(x + 1);
            p[2 * x + 3] = static_cast<uint8_t>(chroma[static_cast<size_t>(row) % chroma.size()]);
        }
    }
    // YUY2 does not share chroma between rows, which is what allows neighbouring rows to hold
    // different pairs.
    CColorSpaceConverter conv(w, h, Subtype::YUY2);
    const uint8_t *out = conv.Convert(frame.data());
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(PixelOf(out, w, x, row),
                      ExpectedYuv(x, chroma[static_cast<size_t>(row) / chroma.size()],
                                  chroma[static_cast<size_t>(row) % chroma.size()]))
                << "Y " << x << " row " << row;
}

// YV12 and I420 differ only in which plane holds U.
TEST(ConverterValues, Yv12AndI420OfOnePictureAreIdentical) {
    for (auto [w, h] : {std::pair{8, 6}, std::pair{7, 5}}) {
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        const auto y = RandomBytes(static_cast<size_t>(w) * h, 1);
        // The three seeds differ so that U and V differ too; with equal planes, a converter that
        // mixed them up would still pass.
        const auto u = RandomBytes(static_cast<size_t>(cw) * ch, 2);
        const auto v = RandomBytes(static_cast<size_t>(cw) * ch, 3);
        std::vector<uint8_t> yv12(y), i420(y);
        yv12.insert(yv12.end(), v.begin(), v.end());
        yv12.insert(yv12.end(), u.begin(), u.end());
        i420.insert(i420.end(), u.begin(), u.end());
        i420.insert(i420.end(), v.begin(), v.end());
        CColorSpaceConverter a(w, h, Subtype::YV12), b(w, h, Subtype::I420);
        a.Convert(yv12.data());
        b.Convert(i420.data());
        EXPECT_EQ(0, std::memcmp(a.Output(), b.Output(), 4u * w * h));
    }
}

struct RgbWordCase {
    Subtype subtype;
    uint16_t word;
    uint8_t b, g, r;
};

class RgbWords : public ::testing::TestWithParam<RgbWordCase> {};

TEST_P(RgbWords, WidenByShiftingOnly) {
    const RgbWordCase &c = GetParam();
    // A 1 x 1 frame is just this word, low byte first.
    const uint8_t frame[2] = {static_cast<uint8_t>(c.word), static_cast<uint8_t>(c.word >> 8)};
    CColorSpaceConverter conv(1, 1, c.subtype);
    const uint8_t *out = conv.Convert(frame);
    EXPECT_EQ(out[0], c.b);
    EXPECT_EQ(out[1], c.g);
    EXPECT_EQ(out[2], c.r);
    EXPECT_EQ(out[3], 255);
}

// The full-scale words show that low bits stay zero: 31 becomes 0xF8, not 0xFF. 0x7FFF and 0xFFFF
// must agree in RGB555, as only the unused bit differs. 0x0821 sets the lowest bit of each RGB565
// field, giving steps of 8, 4 and 8.
INSTANTIATE_TEST_SUITE_P(Words, RgbWords,
                         ::testing::Values(RgbWordCase{Subtype::RGB555, 0x7FFF, 0xF8, 0xF8, 0xF8},
                                           RgbWordCase{Subtype::RGB555, 0xFFFF, 0xF8, 0xF8, 0xF8},
                                           RgbWordCase{Subtype::RGB555, 0x001F, 0xF8, 0, 0},
                                           RgbWordCase{Subtype::RGB555, 0x03E0, 0, 0xF8, 0},
                                           RgbWordCase{Subtype::RGB555, 0x7C00, 0, 0, 0xF8},
                                           RgbWordCase{Subtype::RGB565, 0xFFFF, 0xF8, 0xFC, 0xF8},
                                           RgbWordCase{Subtype::RGB565, 0x07E0, 0, 0xFC, 0},
                                           RgbWordCase{Subtype::RGB565, 0xF800, 0, 0, 0xF8},
                                           RgbWordCase{Subtype::RGB565, 0x0821, 0x08, 0x04, 0x08}));

// A subtype that is not converted leaves the buffer as it was: zeros right after construction,
// the last converted picture otherwise (the buffer is reused, never reallocated).
TEST(ConverterBuffer, UnconvertedSubtypeLeavesBuffer) {
    for (Subtype s : {Subtype::RGB32, Subtype::Unknown}) {
        CColorSpaceConverter c(3, 2, s);
        ASSERT_TRUE(c.IsValid());
        // Random input makes the check meaningful: a converter that copied the bytes through would
        // leave something other than zeros.
        const auto frame = RandomBytes(24, 1);
        const uint8_t *out = c.Convert(frame.data());
        ASSERT_EQ(out, c.Output());
        EXPECT_TRUE(std::all_of(out, out + 24, [](uint8_t b) { return b == 0; }));
    }
    CColorSpaceConverter c(3, 2, Subtype::RGB24);
    const auto frame = RandomBytes(18, 2);
    const uint8_t *first = c.Convert(frame.data());
    EXPECT_EQ(c.Convert(frame.data()), first);
}

TEST(ConverterBuffer, BadSizesAndInputsFailCleanly) {
    // For INT_MAX squared, four bytes a pixel come to just under 2^64, which cannot be allocated;
    // the constructor has to report that through IsValid instead of throwing.
    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-2, 4}, std::pair{INT_MAX, INT_MAX}}) {
        CColorSpaceConverter c(w, h, Subtype::I420);
        EXPECT_FALSE(c.IsValid());
        EXPECT_EQ(c.Output(), nullptr);
        // A real address, so the null result must come from the invalid converter and not from a
        // null source.
        uint8_t byte = 0;
        EXPECT_EQ(c.Convert(&byte), nullptr);
    }
    CColorSpaceConverter c(4, 4, Subtype::I420);
    EXPECT_EQ(c.Convert(static_cast<const uint8_t *>(nullptr)), nullptr);
    const auto bytes = RandomBytes(24, 3);
    SourceFrame f;
    CColorSpaceConverter::PackedLayout(Subtype::I420, 4, 4, bytes.data(), &f);
    // Each refused frame is a copy of the good one with a single defect, so each refusal has one
    // possible cause.
    SourceFrame missing = f;
    missing.plane[2] = nullptr;
    EXPECT_EQ(c.Convert(missing), nullptr);
    SourceFrame shortStride = f;
    // A 4-pixel-wide picture needs 2 chroma bytes a row, so a stride of 1 is too short.
    shortStride.stride[1] = 1;
    EXPECT_EQ(c.Convert(shortStride), nullptr);
    SourceFrame negative = f;
    // The magnitude would be enough for a row of 4; the sign alone gets it refused.
    negative.stride[0] = -4;
    EXPECT_EQ(c.Convert(negative), nullptr);
    // All 64 output bytes are still zero, so inputs are checked before the first pixel is written.
    EXPECT_TRUE(std::all_of(c.Output(), c.Output() + 64, [](uint8_t b) { return b == 0; }));
    // The unaltered frame converts on the same object, which shows that earlier refusals leave the
    // converter usable.
    EXPECT_EQ(c.Convert(f), c.Output());
}

}  // namespace
}  // namespace strevo
