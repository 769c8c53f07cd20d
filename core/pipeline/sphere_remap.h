// The remap of a film shot as a sphere (all around, half of it, or through a fisheye lens) to a
// flat perspective view looking in a chosen direction: what a viewer sees of the sphere in the
// eye's area of the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace strevo {

// How a picture maps the sphere (the values of the projection attribute).
enum class Projection : int32_t {
    Flat = 0,                 // no sphere: the picture is shown as it is
    Equirectangular = 1,      // 360 x 180 degrees, longitude across, latitude down
    HalfEquirectangular = 2,  // 180 x 180 degrees, the front half (VR180)
    Fisheye = 3,              // equidistant fisheye of 180 degrees filling the picture's square
};
inline bool IsSphere(int32_t projection) { return projection >= 1 && projection <= 3; }

// Where the viewer looks: yaw (degrees, positive looks right), pitch (degrees, positive looks up)
// and the horizontal field of view across the view (degrees); the vertical field follows from
// the view's proportions.
struct SphereView {
    int32_t projection = 0;
    float yaw = 0.0f, pitch = 0.0f, fov = 90.0f;
};
constexpr float kMinFieldOfView = 20.0f, kMaxFieldOfView = 150.0f, kDefaultFieldOfView = 90.0f;
// The yaw brought into [-180, 180), the pitch clamped to +-90 and the field to 20..150; null for a
// value that is not finite (the attribute is then ignored).
bool WrapYaw(float degrees, float *out);
bool ClampPitch(float degrees, float *out);
bool ClampFieldOfView(float degrees, float *out);

// The remap of a sourceWidth x sourceHeight picture of one eye to a width x height flat view.
// Plan computes the source point of a coarse grid of view pixels (every kCell pixels) and checks
// each cell against the exact mapping at its middle and edges: where the sphere bends too much for
// straight interpolation (near a pole, at the edge of a fisheye's circle) the cell's pixels are
// computed one by one, once. Remap then interpolates the grid along each row and gathers the
// picture bilinearly through the kernel table, allocating nothing.
class CSphereRemap {
public:
    static constexpr int32_t kCell = 16;
    // The largest picture side the fixed-point coordinates hold.
    static constexpr int32_t kMaxSide = 16384;

    // Prepares the remap; nothing is done when the view, source and view sizes are those of the
    // last plan. False when the projection is not a sphere, a size is out of range or memory is
    // lacking; the remap then does nothing.
    bool Plan(const SphereView &view, int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height);
    bool Planned() const { return planned_; }

    // Writes the planned view (width x height 32-bit pixels, rows dstStride bytes apart) from the
    // source picture (sourceWidth x sourceHeight 32-bit pixels, rows srcStride bytes apart).
    void Remap(const uint8_t *src, ptrdiff_t srcStride, uint8_t *dst, ptrdiff_t dstStride);

    // The exact source point (pixel column and row, 0 at the first pixel's centre) of view pixel
    // (x, y); false where the view looks outside the picture.
    static bool SourcePoint(const SphereView &view, int32_t sourceWidth, int32_t sourceHeight, int32_t width,
                            int32_t height, float x, float y, float *u, float *v);

    // How many cells the last plan computes pixel by pixel (for tests and benchmarks).
    int32_t ExactCells() const { return exactCells_; }

private:
    struct Geometry;
    enum class Cell : uint8_t { Interpolated, Exact, Outside };
    struct CellPlan {
        Cell kind = Cell::Outside;
        int32_t exactAt = 0;            // Exact: first pixel's coordinates in exact_
        float u[4] = {}, v[4] = {};     // Interpolated: corners top-left, top-right, bottom-left, bottom-right
    };
    void FillRow(int32_t y);

    SphereView view_;
    int32_t sourceWidth_ = 0, sourceHeight_ = 0, width_ = 0, height_ = 0;
    int32_t cellsAcross_ = 0, cellsDown_ = 0;
    bool planned_ = false;
    bool wrap_ = false;
    int32_t exactCells_ = 0;
    std::vector<CellPlan> cells_;
    std::vector<int32_t> exact_;  // 16.16 column, row pairs of the exact cells, kCell x kCell each
    std::vector<int32_t> row_;    // one view row's coordinates
};

// The size of each remapped view in a frame that composes, in this mode and view (and display
// output, attribute 14, when the mode takes it), to a picture of width x height, each view filling
// its whole area: the picture itself for a mode that shows one picture, a half of the mode's frame
// for modes that hold two views, the view's place for a display output. False when that area is
// empty.
bool SphereViewSize(int32_t mode, int32_t view, int32_t displayOutput, int32_t width, int32_t height,
                    int32_t *viewWidth, int32_t *viewHeight);

// Remaps the views a frame holds, as its mode packs them (left/right halves, top/bottom halves,
// or one picture), into a frame of views of a given size packed the same way, so that the
// compositor makes of it what it makes of any frame: anaglyphs, single views, re-arrangements,
// display outputs. Both views share one plan; the buffer grows to the largest frame and is reused.
class CSphereFrame {
public:
    CSphereFrame() = default;
    ~CSphereFrame();
    CSphereFrame(const CSphereFrame &) = delete;
    CSphereFrame &operator=(const CSphereFrame &) = delete;

    // frame: frameWidth x frameHeight 32-bit pixels, rows stride bytes apart, only read. Returns
    // the remapped frame (its rows packed, *width x *height pixels), the frame's own buffer, valid
    // until the next call and free to change; null when the view cannot be planned, the sizes do
    // not fit or memory is lacking.
    uint8_t *Remap(const SphereView &view, int32_t mode, const uint8_t *frame, int32_t frameWidth, int32_t frameHeight,
                   ptrdiff_t stride, int32_t viewWidth, int32_t viewHeight, int32_t *width, int32_t *height);

    CSphereRemap &Remapper() { return remap_; }
    // How many times the buffer was taken from the heap.
    size_t Allocations() const { return allocations_; }

private:
    CSphereRemap remap_;
    uint8_t *buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t allocations_ = 0;
};

}  // namespace strevo
