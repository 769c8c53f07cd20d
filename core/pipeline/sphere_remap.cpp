/*
 * Turns a picture that covers a sphere or part of one into a flat view by working out which source
 * point a view pixel shows. Geometry holds the exact mapping; Plan samples it on a coarse grid and
 * sorts the cells into those to interpolate, those stored pixel by pixel and those outside the
 * picture. Remap then goes down the view, letting FillRow write one row of 16.16 coordinates into
 * row_ and handing that row to the kernel, so a successful Plan must come first. CSphereFrame runs
 * this for one or two packed views into a buffer it owns, at a view size such as SphereViewSize
 * works out.
 */
#include "pipeline/sphere_remap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "pipeline/kernels.h"
#include "pipeline/stereo_layout.h"

namespace strevo {

bool WrapYaw(float degrees, float *out) {
    if (!std::isfinite(degrees)) return false;
    // fmod keeps the sign of its input and stays within one turn, so a single correction of 360 is
    // enough: 540 gives 180 and then -180, and -190 gives 170.
    double d = std::fmod(static_cast<double>(degrees), 360.0);
    if (d >= 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    *out = static_cast<float>(d);
    return true;
}

bool ClampPitch(float degrees, float *out) {
    // Only NaN is refused, since clamp's comparisons would all be false and hand it on; an
    // infinity becomes 90 or -90. On false *out keeps its old value.
    if (std::isnan(degrees)) return false;
    *out = std::clamp(degrees, -90.0f, 90.0f);
    return true;
}

bool ClampFieldOfView(float degrees, float *out) {
    // The upper limit stays well below 180 degrees, where the tangent of half the field would grow
    // without bound; at 150 degrees it is about 3.73.
    if (std::isnan(degrees)) return false;
    *out = std::clamp(degrees, kMinFieldOfView, kMaxFieldOfView);
    return true;
}

// The view's constants: a view pixel's ray (through its centre) is (tanX * ((2x + 1) / width - 1), tanY * ((2y + 1) /
// height - 1), 1) with y down and z ahead, turned by the pitch (about x) and then the yaw (about
// the vertical), and looked up in the picture by its projection, which gives a point in the
// picture's pixels with 0 at the first pixel's centre.
struct CSphereRemap::Geometry {
    Projection projection;
    double tanX, tanY;
    double m[3][3];  // rotation
    float r[3][3], tx = 0.0f, ty = 0.0f;  // the same in single precision
    // Source and view sizes, held as doubles so that the divisions by them keep their fractions.
    double sw, sh, w, h;

    // Expects sizes above zero, which both SourcePoint and Plan check first. An angle that is
    // refused falls back to its default, so no NaN gets into the matrix.
    Geometry(const SphereView &view, int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height)
        : projection(static_cast<Projection>(view.projection)), sw(sourceWidth), sh(sourceHeight), w(width), h(height) {
        constexpr double kRad = M_PI / 180.0;
        float fov = kDefaultFieldOfView, pitch = 0.0f, yaw = 0.0f;
        if (!ClampFieldOfView(view.fov, &fov)) fov = kDefaultFieldOfView;
        if (!ClampPitch(view.pitch, &pitch)) pitch = 0.0f;
        if (!WrapYaw(view.yaw, &yaw)) yaw = 0.0f;
        tanX = std::tan(0.5 * fov * kRad);
        // Scaling by the view's proportions keeps pixels square: a 90 degree field at 1600 x 900
        // has tanX 1 and tanY 0.5625, about 58.7 degrees from top to bottom.
        tanY = tanX * h / w;
        const double cp = std::cos(pitch * kRad), sp = std::sin(pitch * kRad);
        const double cy = std::cos(yaw * kRad), sy = std::sin(yaw * kRad);
        // Ry(yaw) * Rx(pitch): looking up turns the forward ray towards -y, looking right towards +x.
        const double rx[3][3] = {{1, 0, 0}, {0, cp, -sp}, {0, sp, cp}};
        // The pitch acts first and the yaw then turns the result about the vertical, so the
        // horizon stays level whatever the yaw. The ray ahead (0, 0, 1) becomes (1, 0, 0) at yaw
        // 90, and (0, -1, 0) at pitch 90.
        const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                m[i][j] = 0.0;
                for (int k = 0; k < 3; ++k) m[i][j] += ry[i][k] * rx[k][j];
                r[i][j] = static_cast<float>(m[i][j]);
            }
        tx = static_cast<float>(tanX);
        ty = static_cast<float>(tanY);
    }

    // The source point of view position (x, y) in view pixels; false outside the picture. Single
    // precision, as v360 computes it: a thousandth of a pixel at the largest sides.
    bool Point(double x, double y, double *u, double *v) const {
        constexpr float kPi = static_cast<float>(M_PI), kHalfPi = static_cast<float>(M_PI_2);
        const float lx = tx * static_cast<float>((2.0 * x + 1.0) / w - 1.0);
        const float ly = ty * static_cast<float>((2.0 * y + 1.0) / h - 1.0);
        // The ray is brought to length 1 because asin below reads Y directly as the sine of the
        // latitude.
        const float n = 1.0f / std::sqrt(lx * lx + ly * ly + 1.0f);
        const float d[3] = {lx * n, ly * n, n};
        const float X = r[0][0] * d[0] + r[0][1] * d[1] + r[0][2] * d[2];
        // Rounding can push Y slightly past 1 near a pole, where asin would return NaN; the clamp
        // prevents that.
        const float Y = std::clamp(r[1][0] * d[0] + r[1][1] * d[1] + r[1][2] * d[2], -1.0f, 1.0f);
        const float Z = r[2][0] * d[0] + r[2][1] * d[1] + r[2][2] * d[2];
        const float fw = static_cast<float>(sw), fh = static_cast<float>(sh);
        switch (projection) {
            case Projection::Equirectangular: {
                // With a source 4096 wide, phi 0 gives u = 2047.5, midway between the two middle
                // pixels, and the ends of the turn give -0.5 and 4095.5. Callers must therefore
                // wrap or clamp u before using it as a pixel column.
                const float phi = std::atan2(X, Z), theta = std::asin(Y);
                *u = (phi / kPi + 1.0f) * fw / 2.0f - 0.5f;
                *v = (theta / kHalfPi + 1.0f) * fh / 2.0f - 0.5f;
                return true;
            }
            case Projection::HalfEquirectangular: {
                // Here a quarter turn to either side already reaches the picture's edge. Rays
                // pointing further back still get a u and v, but the result false marks them as
                // outside.
                const float phi = std::atan2(X, Z), theta = std::asin(Y);
                *u = (phi / kHalfPi + 1.0f) * fw / 2.0f - 0.5f;
                *v = (theta / kHalfPi + 1.0f) * fh / 2.0f - 0.5f;
                return phi >= -kHalfPi && phi <= kHalfPi;
            }
            case Projection::Fisheye: {
                const float rr = std::hypot(X, Y);
                const float angle = std::atan2(rr, Z) / kPi;  // 0 ahead, 0.5 at the rim of 180 degrees
                // Distance from the centre grows evenly with the angle off the axis: a ray 45
                // degrees to the right has angle 0.25, so fu is 0.25 and u lands three quarters
                // across. A ray on the axis has rr 0 and takes scale 0 instead of dividing by it.
                const float scale = rr > 0.0f ? angle / rr : 0.0f;
                const float fu = X * scale, fv = Y * scale;
                *u = (fu + 0.5f) * fw - 0.5f;
                *v = (fv + 0.5f) * fh - 0.5f;
                // Only the circle of radius 0.5 holds picture; the corners of the square around it
                // count as outside.
                return fu * fu + fv * fv <= 0.25f;
            }
            default:
                return false;
        }
    }
};

// Evaluates the exact mapping directly and needs no plan. With bad sizes or a flat projection *u
// and *v are left alone; for a point merely outside the picture they are still written.
bool CSphereRemap::SourcePoint(const SphereView &view, int32_t sourceWidth, int32_t sourceHeight, int32_t width,
                               int32_t height, float x, float y, float *u, float *v) {
    if (!IsSphere(view.projection) || sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return false;
    const Geometry g(view, sourceWidth, sourceHeight, width, height);
    double du = 0.0, dv = 0.0;
    const bool inside = g.Point(x, y, &du, &dv);
    *u = static_cast<float>(du);
    *v = static_cast<float>(dv);
    return inside;
}

namespace {

// A source point in the kernel's 16.16 form, wrapped around a full circle or held inside the picture.
void ToFixed(double u, double v, int32_t sw, int32_t sh, bool wrap, int32_t *fu, int32_t *fv) {
    if (wrap) {
        // Brings u onto the first turn: with a source 4096 wide, -0.5 becomes 4095.5.
        u = std::fmod(u, static_cast<double>(sw));
        if (u < 0.0) u += sw;
    }
    // A wrapping picture may keep a fraction past its last column, because that position lies
    // between the last column and the first. Otherwise the last pixel's centre is the limit.
    u = std::clamp(u, 0.0, static_cast<double>(sw - 1) + (wrap ? 65535.0 / 65536.0 : 0.0));
    v = std::clamp(v, 0.0, static_cast<double>(sh - 1));
    *fu = static_cast<int32_t>(std::lround(u * 65536.0));
    *fv = static_cast<int32_t>(std::lround(v * 65536.0));
    if (wrap && *fu >= (sw << 16)) *fu -= sw << 16;
}

}  // namespace

bool CSphereRemap::Plan(const SphereView &view, int32_t sourceWidth, int32_t sourceHeight, int32_t width,
                        int32_t height) {
    // The values are compared as given, before wrapping or clamping, so yaw 360 after yaw 0 plans
    // again, and so does a NaN, which equals nothing.
    if (planned_ && view.projection == view_.projection && view.yaw == view_.yaw && view.pitch == view_.pitch &&
        view.fov == view_.fov && sourceWidth == sourceWidth_ && sourceHeight == sourceHeight_ && width == width_ &&
        height == height_)
        return true;
    // Cleared before any member changes and set again only at the end, so a return on failure
    // leaves Remap doing nothing instead of reading a half-made plan.
    planned_ = false;
    // At the largest side, 16384 << 16 is 2^30, which leaves int32_t room for coordinates that run
    // past the picture by part of a turn before FillRow brings them back.
    if (!IsSphere(view.projection) || sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0 ||
        sourceWidth > kMaxSide || sourceHeight > kMaxSide || width > kMaxSide || height > kMaxSide)
        return false;
    view_ = view;
    sourceWidth_ = sourceWidth;
    sourceHeight_ = sourceHeight;
    width_ = width;
    height_ = height;
    wrap_ = view.projection == static_cast<int32_t>(Projection::Equirectangular);
    // Rounded up so the last pixels get a cell too: a width of 100 takes 7 cells, covering 112
    // pixels, and 8 grid columns to give every cell its right corners.
    cellsAcross_ = (width + kCell - 1) / kCell;
    cellsDown_ = (height + kCell - 1) / kCell;
    const Geometry g(view, sourceWidth, sourceHeight, width, height);
    const size_t gridW = static_cast<size_t>(cellsAcross_) + 1, gridH = static_cast<size_t>(cellsDown_) + 1;
    struct GridPoint {
        double u, v;
        bool inside;
    };
    std::vector<GridPoint> grid;
    try {
        grid.resize(gridW * gridH);
        cells_.resize(static_cast<size_t>(cellsAcross_) * cellsDown_);
        // One column and row pair for each view pixel, taken here so that drawing does not
        // allocate.
        row_.resize(2 * static_cast<size_t>(width));
        exact_.clear();
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (size_t gy = 0; gy < gridH; ++gy)
        for (size_t gx = 0; gx < gridW; ++gx) {
            GridPoint &p = grid[gy * gridW + gx];
            p.inside = g.Point(static_cast<double>(gx * kCell), static_cast<double>(gy * kCell), &p.u, &p.v);
        }
    const double sw = sourceWidth;
    // Interpolating across the seam of a full circle: the corners are taken on the same turn.
    auto sameTurn = [&](double u, double ref) {
        if (!wrap_) return u;
        // With sw 4096 and a first corner at 4090, a neighbour at 5 becomes 4101, so the cell
        // interpolates over 11 columns instead of running back across the whole picture. FillRow
        // undoes the extra turn.
        if (u - ref > sw / 2) return u - sw;
        if (ref - u > sw / 2) return u + sw;
        return u;
    };
    auto differs = [&](double u, double v, double eu, double ev) {
        // The tolerance is a quarter of a source pixel in either direction. On a full circle the
        // distance is also measured the other way round, so 4097 and 1 count as equal when sw is
        // 4096.
        double du = std::fabs(u - eu);
        if (wrap_) du = std::min(du, std::fabs(sw - du));
        return du > 0.25 || std::fabs(v - ev) > 0.25;
    };
    exactCells_ = 0;
    for (int32_t cy = 0; cy < cellsDown_; ++cy)
        for (int32_t cx = 0; cx < cellsAcross_; ++cx) {
            CellPlan &cell = cells_[static_cast<size_t>(cy) * cellsAcross_ + cx];
            const GridPoint *c[4] = {&grid[cy * gridW + cx], &grid[cy * gridW + cx + 1], &grid[(cy + 1) * gridW + cx],
                                     &grid[(cy + 1) * gridW + cx + 1]};
            for (int k = 0; k < 4; ++k) {
                cell.u[k] = static_cast<float>(k == 0 ? c[0]->u : sameTurn(c[k]->u, c[0]->u));
                cell.v[k] = static_cast<float>(c[k]->v);
            }
            // The exact mapping at the middle of the cell and of its top and left edges.
            const double x0 = cx * kCell, y0 = cy * kCell, half = kCell / 2.0;
            // The bottom and right edges are not probed here: where a neighbouring cell follows,
            // it probes them as its own top and left.
            const double probes[3][3] = {{x0 + half, y0 + half, 0}, {x0 + half, y0, 1}, {x0, y0 + half, 2}};
            int32_t insides = c[0]->inside + c[1]->inside + c[2]->inside + c[3]->inside;
            bool bent = false;
            for (const auto &probe : probes) {
                double eu = 0.0, ev = 0.0;
                insides += g.Point(probe[0], probe[1], &eu, &ev);
                const double tx = (probe[0] - x0) / kCell, ty = (probe[1] - y0) / kCell;
                const double iu = (cell.u[0] * (1 - tx) + cell.u[1] * tx) * (1 - ty) + (cell.u[2] * (1 - tx) + cell.u[3] * tx) * ty;
                const double iv = (cell.v[0] * (1 - tx) + cell.v[1] * tx) * (1 - ty) + (cell.v[2] * (1 - tx) + cell.v[3] * tx) * ty;
                bent = bent || differs(iu, iv, eu, ev);
            }
            // Seven is the four corners plus the three probes. One point outside is enough to rule
            // out interpolation, since the picture's edge then crosses the cell.
            if (insides == 7 && !bent) {
                cell.kind = Cell::Interpolated;
                continue;
            }
            if (insides == 0) {
                cell.kind = Cell::Outside;
                continue;
            }
            cell.kind = Cell::Exact;
            // Kept as an index, not a pointer, because exact_ may move when a later cell makes it
            // grow. Even with every cell exact, 1024 x 1024 cells of 512 values stay within
            // int32_t.
            cell.exactAt = static_cast<int32_t>(exact_.size());
            ++exactCells_;
            try {
                exact_.resize(exact_.size() + 2 * kCell * kCell);
            } catch (const std::bad_alloc &) {
                return false;
            }
            int32_t *out = exact_.data() + cell.exactAt;
            for (int32_t y = 0; y < kCell; ++y)
                for (int32_t x = 0; x < kCell; ++x, out += 2) {
                    double u = 0.0, v = 0.0;
                    if (g.Point(x0 + x, y0 + y, &u, &v)) {
                        ToFixed(u, v, sourceWidth, sourceHeight, wrap_, &out[0], &out[1]);
                    } else {
                        // A column of -1 marks a pixel that has no source point; FillRow writes
                        // the same mark for cells that are wholly outside.
                        out[0] = -1;
                        out[1] = 0;
                    }
                }
        }
    planned_ = true;
    return true;
}

namespace {
// Rounds to the nearest 16.16 step (the values are far inside int32_t).
inline int32_t Fixed(float x) { return static_cast<int32_t>(x >= 0.0f ? x + 0.5f : x - 0.5f); }
}  // namespace

void CSphereRemap::FillRow(int32_t y) {
    const int32_t cy = y / kCell, iy = y % kCell;
    const float ty = static_cast<float>(iy) / kCell;
    const int32_t sw = sourceWidth_, limitU = (sourceWidth_ - 1) << 16, limitV = (sourceHeight_ - 1) << 16;
    const int32_t turn = sw << 16;
    int32_t *out = row_.data();
    for (int32_t cx = 0; cx < cellsAcross_; ++cx) {
        const CellPlan &cell = cells_[static_cast<size_t>(cy) * cellsAcross_ + cx];
        // The last cell may reach past the view: with a width of 100, cell 6 supplies only 4
        // pixels.
        const int32_t n = std::min(kCell, width_ - cx * kCell);
        if (cell.kind == Cell::Exact) {
            std::copy_n(exact_.data() + cell.exactAt + 2 * kCell * iy, 2 * n, out);
        } else if (cell.kind == Cell::Outside) {
            for (int32_t i = 0; i < n; ++i) out[2 * i] = -1, out[2 * i + 1] = 0;
        } else {
            const float ul = cell.u[0] + (cell.u[2] - cell.u[0]) * ty, ur = cell.u[1] + (cell.u[3] - cell.u[1]) * ty;
            const float vl = cell.v[0] + (cell.v[2] - cell.v[0]) * ty, vr = cell.v[1] + (cell.v[3] - cell.v[1]) * ty;
            int32_t u = Fixed(ul * 65536.0f), v = Fixed(vl * 65536.0f);
            // Edge values are interpolated once for the row and then stepped in whole 16.16 units:
            // 32 source columns across a cell make du 131072, two columns a pixel. Rounding du
            // costs at most half a unit a step, far below a visible shift.
            const int32_t du = Fixed((ur - ul) * (65536.0f / kCell)), dv = Fixed((vr - vl) * (65536.0f / kCell));
            if (wrap_) {
                // Within a cell the column moves less than half a turn: one turn back or on at most.
                for (int32_t i = 0; i < n; ++i, u += du, v += dv) {
                    int32_t w = u - (u >= turn ? turn : 0);
                    w += w < 0 ? turn : 0;
                    out[2 * i] = w;
                    out[2 * i + 1] = std::clamp(v, 0, limitV);
                }
            } else {
                for (int32_t i = 0; i < n; ++i, u += du, v += dv) {
                    // Points inside the picture can still lie up to half a pixel beyond the outer
                    // pixel centres, so they are held at the edge pixels.
                    out[2 * i] = std::clamp(u, 0, limitU);
                    out[2 * i + 1] = std::clamp(v, 0, limitV);
                }
            }
        }
        out += 2 * n;
    }
}

void CSphereRemap::Remap(const uint8_t *src, ptrdiff_t srcStride, uint8_t *dst, ptrdiff_t dstStride) {
    if (!planned_ || !src || !dst) return;
    const PipelineKernels &k = ActiveKernels();
    // Each row overwrites row_, so one object cannot serve two threads at once. The kernel gets
    // the source's start and not a single row, because one view row can draw on many source rows.
    for (int32_t y = 0; y < height_; ++y) {
        FillRow(y);
        k.remapRow(dst + dstStride * y, src, srcStride, sourceWidth_, sourceHeight_, row_.data(), width_, wrap_);
    }
}

namespace {

// Whether the mode's frame holds two views (in halves) that are remapped each on its own.
ViewPacking SpherePacking(int32_t mode) {
    // Any other packing is treated as one picture and remapped whole.
    const ViewPacking p = PackingOf(mode);
    return p == ViewPacking::SideBySide || p == ViewPacking::TopBottom ? p : ViewPacking::None;
}

}  // namespace

// Works backwards from the composed picture to the size of one view. On false the outputs are left
// unwritten.
bool SphereViewSize(int32_t mode, int32_t view, int32_t displayOutput, int32_t width, int32_t height,
                    int32_t *viewWidth, int32_t *viewHeight) {
    if (width <= 0 || height <= 0) return false;
    int64_t vw = width, vh = height;
    if (const DisplayOutputRow *output = ActiveDisplayOutput(mode, displayOutput)) {
        PixelRect rects[2];
        DisplayViewRects(*output, width, height, rects);
        // The first view's rectangle stands for both, since the two views share one plan and so
        // one size.
        vw = rects[0].Width();
        vh = rects[0].Height();
    } else if (const ModeRow *m = ModeOf(mode)) {
        // The frame whose picture this mode makes at most width x height, then its views.
        int64_t fw = int64_t{width} * m->widthDen / m->widthNum, fh = height;
        if (!(m->wholeFrameView && view == static_cast<int32_t>(StereoView::WholeFrame)))
            fh = int64_t{height} * m->heightDen / m->heightNum;
        const ViewPacking packing = SpherePacking(mode);
        vw = packing == ViewPacking::SideBySide ? fw / 2 : fw;
        vh = packing == ViewPacking::TopBottom ? fh / 2 : fh;
    }
    // Holds the result to the sides Plan accepts.
    if (vw <= 0 || vh <= 0 || vw > CSphereRemap::kMaxSide || vh > CSphereRemap::kMaxSide) return false;
    *viewWidth = static_cast<int32_t>(vw);
    *viewHeight = static_cast<int32_t>(vh);
    return true;
}

// The buffer comes from posix_memalign, so free releases it; copying is deleted, which keeps it
// with a single owner.
CSphereFrame::~CSphereFrame() { std::free(buffer_); }

uint8_t *CSphereFrame::Remap(const SphereView &view, int32_t mode, const uint8_t *frame, int32_t frameWidth,
                             int32_t frameHeight, ptrdiff_t stride, int32_t viewWidth, int32_t viewHeight,
                             int32_t *width, int32_t *height) {
    if (!frame || frameWidth <= 0 || frameHeight <= 0 || viewWidth <= 0 || viewHeight <= 0 || !width || !height)
        return nullptr;
    const ViewPacking packing = SpherePacking(mode);
    PixelRect from[2] = {PixelRect::At(0, 0, frameWidth, frameHeight), {}};
    int32_t views = 1;
    if (packing != ViewPacking::None && ViewRects(mode, frameWidth, frameHeight, &from[0], &from[1])) views = 2;
    if (from[0].Width() <= 0 || from[0].Height() <= 0) return nullptr;
    const int32_t w = packing == ViewPacking::SideBySide ? 2 * viewWidth : viewWidth;
    const int32_t h = packing == ViewPacking::TopBottom ? 2 * viewHeight : viewHeight;
    // Planned before the buffer is touched, so a refused view leaves the buffer as it was. When
    // nothing changed since the last frame this costs only the comparison.
    if (!remap_.Plan(view, from[0].Width(), from[0].Height(), viewWidth, viewHeight)) return nullptr;
    // Computed in size_t because two views of the largest size need 2^31 bytes, one more than
    // int32_t can hold.
    const size_t bytes = size_t{4} * static_cast<size_t>(w) * static_cast<size_t>(h);
    if (bytes > capacity_) {
        // The old pixels are not needed, so they are freed first and both sizes never exist
        // together. With capacity_ at 0 and buffer_ null, a failed allocation leaves a state from
        // which the next call simply tries again.
        std::free(buffer_);
        capacity_ = 0;
        void *p = nullptr;
        buffer_ = posix_memalign(&p, 64, bytes) == 0 ? static_cast<uint8_t *>(p) : nullptr;
        if (!buffer_) return nullptr;
        capacity_ = bytes;
        ++allocations_;
    }
    const ptrdiff_t rowBytes = ptrdiff_t{4} * w;
    for (int32_t i = 0; i < views; ++i) {
        const uint8_t *src = frame + stride * from[i].top + ptrdiff_t{4} * from[i].left;
        uint8_t *dst = buffer_;
        // The second view starts beside or below the first: with views 960 wide it begins 3840
        // bytes into the row, or viewHeight whole rows further down. Both are written with the
        // full row's stride, so side by side views do not overlap.
        if (i == 1) dst += packing == ViewPacking::SideBySide ? ptrdiff_t{4} * viewWidth : rowBytes * viewHeight;
        remap_.Remap(src, stride, dst, rowBytes);
    }
    *width = w;
    *height = h;
    return buffer_;
}

}  // namespace strevo
