// The stereo layout from a file name and from thumbnails of the first pictures.
#include "pipeline/layout_detect.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace strevo {

namespace {

bool IsSeparator(char c) {
    return c == '.' || c == ' ' || c == '-' || c == '_' || c == ',' || c == '+' || c == '[' || c == ']' ||
           c == '(' || c == ')' || c == '{' || c == '}';
}

struct NameTag {
    const char *tag;
    FoundLayout layout;
    ViewSize size;
};

// Tags as release names write them; "Half-SBS" and "H-SBS" come as two words, "half" or "h" and
// "sbs".
constexpr NameTag kNameTags[] = {
    {"sbs", FoundLayout::SideBySideLeft, ViewSize::Unknown},
    {"hsbs", FoundLayout::SideBySideLeft, ViewSize::Half},
    {"fsbs", FoundLayout::SideBySideLeft, ViewSize::Full},
    {"lr", FoundLayout::SideBySideLeft, ViewSize::Unknown},
    {"rl", FoundLayout::SideBySideRight, ViewSize::Unknown},
    {"tab", FoundLayout::TopBottomLeft, ViewSize::Unknown},
    {"htab", FoundLayout::TopBottomLeft, ViewSize::Half},
    {"ftab", FoundLayout::TopBottomLeft, ViewSize::Full},
    {"ou", FoundLayout::TopBottomLeft, ViewSize::Unknown},
    {"hou", FoundLayout::TopBottomLeft, ViewSize::Half},
    {"fou", FoundLayout::TopBottomLeft, ViewSize::Full},
    {"tb", FoundLayout::TopBottomLeft, ViewSize::Unknown},
    {"htb", FoundLayout::TopBottomLeft, ViewSize::Half},
};

}  // namespace

std::vector<std::string> NameWords(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    std::vector<std::string> words;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && IsSeparator(path[i])) ++i;
        size_t j = i;
        while (j < path.size() && !IsSeparator(path[j])) ++j;
        std::string word(path.substr(i, j - i));
        for (char &c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        i = j;
        if (!word.empty()) words.push_back(std::move(word));
    }
    return words;
}

NameVerdict LayoutFromName(std::string_view path) {
    NameVerdict v;
    for (const std::string &word : NameWords(path)) {
        if (word == "3d") v.threeD = true;
        if (word == "half" || word == "h") v.size = ViewSize::Half;
        if (word == "full" || word == "f") v.size = ViewSize::Full;
        for (const NameTag &t : kNameTags) {
            if (word != t.tag || v.layout != FoundLayout::Unknown) continue;
            v.layout = t.layout;
            if (t.size != ViewSize::Unknown) v.size = t.size;
        }
    }
    if (v.layout != FoundLayout::Unknown) v.threeD = true;
    return v;
}

bool MakeThumbnail(const uint8_t *base, int32_t pixelStride, int32_t rowStride, int32_t W, int32_t H,
                   Thumbnail *thumb, int32_t depth) {
    constexpr int32_t TW = Thumbnail::kWidth, TH = Thumbnail::kHeight;
    if (base == nullptr || thumb == nullptr || pixelStride <= 0 || W < 2 * TW || H < 2 * TH || depth < 8 || depth > 16)
        return false;
    const bool wide = depth > 8;
    const int32_t shift = depth - 8;
    const auto sample = [wide, shift](const uint8_t *p) -> uint32_t {
        return wide ? static_cast<uint32_t>(p[0] | p[1] << 8) >> shift : p[0];
    };
    for (int32_t cy = 0; cy < TH; ++cy) {
        const int64_t y0 = int64_t{cy} * H / TH, y1 = int64_t{cy + 1} * H / TH;
        const uint8_t *rows[2] = {base + (y0 + (y1 - y0) / 4) * rowStride, base + (y0 + 3 * (y1 - y0) / 4) * rowStride};
        for (int32_t cx = 0; cx < TW; ++cx) {
            const int64_t x0 = int64_t{cx} * W / TW, x1 = int64_t{cx + 1} * W / TW;
            uint32_t sum = 0;
            for (int k = 0; k < 4; ++k) {
                const int64_t x = x0 + (2 * k + 1) * (x1 - x0) / 8;
                sum += sample(rows[0] + x * pixelStride) + sample(rows[1] + x * pixelStride);
            }
            thumb->cell[cy][cx] = static_cast<uint8_t>(std::min<uint32_t>((sum + 4) / 8, 255));
        }
    }
    return true;
}

namespace {

struct Area {
    int32_t x, y, w, h;
};

// Normalised correlation of area a with area b moved by (dx, dy), over the cells both cover.
double Correlate(const Thumbnail &t, Area a, Area b, int32_t dx, int32_t dy) {
    const int32_t x0 = std::max(0, -dx), x1 = std::min(a.w, b.w - dx);
    const int32_t y0 = std::max(0, -dy), y1 = std::min(a.h, b.h - dy);
    if (x1 - x0 < 4 || y1 - y0 < 4) return 0.0;
    int64_t sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t *ra = t.cell[a.y + y] + a.x, *rb = t.cell[b.y + y + dy] + b.x + dx;
        for (int32_t x = x0; x < x1; ++x) {
            const int32_t p = ra[x], q = rb[x];
            sa += p, sb += q, saa += p * p, sbb += q * q, sab += p * q;
        }
    }
    const double n = static_cast<double>(x1 - x0) * (y1 - y0);
    const double da = static_cast<double>(sa), db = static_cast<double>(sb);
    const double va = static_cast<double>(saa) - da * da / n, vb = static_cast<double>(sbb) - db * db / n;
    if (va <= 0 || vb <= 0) return 0.0;
    return (static_cast<double>(sab) - da * db / n) / std::sqrt(va * vb);
}

double Deviation(const Thumbnail &t, Area a) {
    double s = 0, ss = 0;
    for (int32_t y = a.y; y < a.y + a.h; ++y)
        for (int32_t x = a.x; x < a.x + a.w; ++x) s += t.cell[y][x], ss += t.cell[y][x] * t.cell[y][x];
    const double n = static_cast<double>(a.w) * a.h;
    return std::sqrt(std::max(0.0, ss / n - (s / n) * (s / n)));
}

// The disparity a stereo pair may have, in cells (about 3 % of a view's width), and the shortest
// move at which a half matching itself counts as a repeating pattern.
constexpr int32_t kDisparity = 4;
constexpr int32_t kFarMove = 6;
// A stereo pair correlates at least this well, and this much better than with itself moved far or
// than the other packing.
constexpr double kPairCorrelation = 0.85;
constexpr double kMargin = 0.1;
// Halves with less detail (standard deviation of the thumbnail) say nothing.
constexpr double kLeastDetail = 4.0;

}  // namespace

FrameVerdict ClassifyFrame(const Thumbnail &t, FrameMeasures *measures) {
    constexpr int32_t TW = Thumbnail::kWidth, TH = Thumbnail::kHeight;
    const Area left{0, 0, TW / 2, TH}, right{TW / 2, 0, TW / 2, TH};
    const Area top{0, 0, TW, TH / 2}, bottom{0, TH / 2, TW, TH / 2};
    FrameMeasures m;
    m.detail = std::min({Deviation(t, left), Deviation(t, right), Deviation(t, top), Deviation(t, bottom)});
    m.sideBySide = m.topBottom = m.sideBySideSelf = m.topBottomSelf = -1.0;
    for (int32_t d = -kDisparity; d <= kDisparity; ++d) {
        m.sideBySide = std::max(m.sideBySide, Correlate(t, left, right, d, 0));
        m.topBottom = std::max(m.topBottom, Correlate(t, top, bottom, d, 0));
    }
    // A repeating or featureless pattern matches itself moved far along the packing direction as
    // well as it matches the other half.
    for (int32_t d = kFarMove; d <= left.w / 2; ++d) m.sideBySideSelf = std::max(m.sideBySideSelf, Correlate(t, left, left, d, 0));
    for (int32_t d = kFarMove / 2; d <= top.h / 2; ++d) m.topBottomSelf = std::max(m.topBottomSelf, Correlate(t, top, top, 0, d));
    if (measures != nullptr) *measures = m;
    if (m.detail < kLeastDetail) return FrameVerdict::Blank;
    const bool sideBySide = m.sideBySide >= kPairCorrelation && m.sideBySide >= m.sideBySideSelf + kMargin &&
                            m.sideBySide >= m.topBottom + kMargin;
    const bool topBottom = m.topBottom >= kPairCorrelation && m.topBottom >= m.topBottomSelf + kMargin &&
                           m.topBottom >= m.sideBySide + kMargin;
    if (sideBySide) return FrameVerdict::SideBySide;
    if (topBottom) return FrameVerdict::TopBottom;
    return FrameVerdict::Flat;
}

void LayoutVote::Add(FrameVerdict v) {
    switch (v) {
        case FrameVerdict::Flat: ++flat_; break;
        case FrameVerdict::SideBySide: ++sideBySide_; break;
        case FrameVerdict::TopBottom: ++topBottom_; break;
        default: break;
    }
}

FoundLayout LayoutVote::Result() const {
    const int32_t n = Detailed();
    if (n == 0 || (n < kDecideAfter && !closed_)) return FoundLayout::Unknown;
    // Stereo needs two thirds of the detailed pictures (at least two), and none for the other packing.
    const auto enough = [n](int32_t votes) { return votes >= 2 && 3 * votes >= 2 * n; };
    if (enough(sideBySide_) && topBottom_ == 0) return FoundLayout::SideBySideLeft;
    if (enough(topBottom_) && sideBySide_ == 0) return FoundLayout::TopBottomLeft;
    return FoundLayout::Flat;
}

}  // namespace strevo
