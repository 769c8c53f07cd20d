// Presentation of composed pictures into an X11 window over XCB, on a connection that belongs to
// the record alone: the picture lies in a MIT-SHM segment that the server also sees as a pixmap
// (the compositor writes it there directly), and a RENDER composite stretches that pixmap over the
// window. Servers without shared pixmaps get the segment uploaded into a pixmap of their own with
// ShmPutImage, and displays without MIT-SHM (remote ones) get plain PutImage requests.
//
// Every request that can fail is sent checked and its error read back on this connection; Core
// never installs an X error handler, which would clash with the host's toolkit.
#include "platform/presentation_x11.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "pipeline/letterbox.h"
#include "pipeline/surface_copy.h"
#include "platform/x11_connection.h"

namespace strevo {

namespace {

std::atomic<bool> shmAllowed{true};

// Largest picture side an X pixmap can have.
constexpr int32_t kMaxSide = kMaxX11Side;

// The stretch filter. Bilinear keeps the thin coloured edges of an anaglyph smooth when the
// picture is scaled; the server does it, so it costs the client nothing.
constexpr char kFilter[] = "bilinear";

// The RENDER format of 32-bit pixels with bytes blue, green, red, unused: our picture layout.
xcb_render_pictformat_t FindPictureFormat(const xcb_render_query_pict_formats_reply_t *formats) {
    auto it = xcb_render_query_pict_formats_formats_iterator(formats);
    for (; it.rem; xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t &f = *it.data;
        const xcb_render_directformat_t &d = f.direct;
        if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 24 && d.red_shift == 16 &&
            d.red_mask == 0xff && d.green_shift == 8 && d.green_mask == 0xff &&
            d.blue_shift == 0 && d.blue_mask == 0xff && d.alpha_mask == 0) {
            return f.id;
        }
    }
    return 0;
}

xcb_render_pictformat_t FindVisualFormat(const xcb_render_query_pict_formats_reply_t *formats,
                                         xcb_visualid_t visual) {
    auto screens = xcb_render_query_pict_formats_screens_iterator(formats);
    for (; screens.rem; xcb_render_pictscreen_next(&screens)) {
        auto depths = xcb_render_pictscreen_depths_iterator(screens.data);
        for (; depths.rem; xcb_render_pictdepth_next(&depths)) {
            auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data);
            for (; visuals.rem; xcb_render_pictvisual_next(&visuals)) {
                if (visuals.data->visual == visual) return visuals.data->format;
            }
        }
    }
    return 0;
}

// The server stores depth-24 ZPixmap images as little-endian 32-bit words, rows padded to 32 bits,
// which is byte for byte the picture layout.
bool ServerTakesOurLayout(const xcb_setup_t *setup) {
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    auto it = xcb_setup_pixmap_formats_iterator(setup);
    for (; it.rem; xcb_format_next(&it)) {
        if (it.data->depth == 24) return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    }
    return false;
}

}  // namespace

// How a picture reaches the server.
enum class Upload {
    SharedPixmap,  // the pixmap is the shared segment itself: nothing to send
    ShmPutImage,   // the segment is copied into the pixmap by the server
    PutImage,      // the picture travels in the requests
};

// The record's X11 objects: the connection, the shared-memory image and its pixmap (the
// off-screen picture), and the RENDER picture of the window (the server clips it to the window).
// The connection and what it knows of the window outlive a change of size: only the image part is
// made again then.
struct PresentationSurfaces {
    xcb_connection_t *conn = nullptr;
    xcb_window_t window = 0;
    xcb_render_pictformat_t pictureFormat = 0;  // our 32-bit layout
    xcb_render_pictformat_t windowFormat = 0;   // the window's visual
    int32_t width = 0;
    int32_t height = 0;
    uint32_t pitch = 0;

    // The surface memory: a SysV segment attached by the server, or, without SHM, memory of our
    // own that PutImage sends in chunks of rowsPerRequest rows.
    Upload upload = Upload::PutImage;
    uint8_t *shmAddr = nullptr;
    xcb_shm_seg_t shmSeg = 0;
    std::vector<uint8_t> ownMemory;
    uint32_t rowsPerRequest = 0;
    std::vector<xcb_void_cookie_t> uploadCookies;  // reserved once; one per PutImage chunk

    xcb_pixmap_t pixmap = 0;
    xcb_gcontext_t gc = 0;
    xcb_render_picture_t source = 0;  // the pixmap, read through the scale transform
    xcb_render_picture_t target = 0;  // the window

    // The window's placement from StructureNotify events (TrackedWindowPlacement).
    bool watching = false;        // events are selected on the window and its ancestors
    bool placementKnown = false;  // placement is current unless an event came since
    PixelRect placement;  // on the root window

    uint16_t transformWidth = 0;  // window size the current transform maps onto
    uint16_t transformHeight = 0;
    bool needsRebuild = false;    // a request failed: make everything again before the next frame

    PresentationSurfaces() = default;
    PresentationSurfaces(const PresentationSurfaces &) = delete;
    PresentationSurfaces &operator=(const PresentationSurfaces &) = delete;

    ~PresentationSurfaces() {
        // Closing the connection frees every server resource made on it, the SHM attachment too.
        if (conn) xcb_disconnect(conn);
        if (shmAddr) shmdt(shmAddr);
    }

    uint8_t *Memory() { return shmAddr ? shmAddr : ownMemory.data(); }

    // Opens the connection and learns the formats for windowId.
    bool Connect(StrevoWindow windowId);
    // Makes the image part at w x h on the open connection, freeing the old one first.
    bool MakeImage(int32_t w, int32_t h);
    void FreeImage();
    bool AttachShm(size_t bytes);
    // The pixmap the picture is composited from: the segment itself where the server shares
    // pixmaps, else one of the server's own.
    bool MakePixmap(int32_t w, int32_t h);
};

namespace {

void FreeSurfaces(PresentationSurfaces *surfaces) { delete surfaces; }

}  // namespace

bool PresentationSurfaces::AttachShm(size_t bytes) {
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(conn, &xcb_shm_id);
    if (!ext || !ext->present) return false;
    const int shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmId < 0) return false;
    void *addr = shmat(shmId, nullptr, 0);
    // Marked for removal at once: Linux still lets the server attach it, and it disappears with
    // the last detach even if this process dies.
    shmctl(shmId, IPC_RMID, nullptr);
    if (addr == reinterpret_cast<void *>(-1)) return false;
    shmAddr = static_cast<uint8_t *>(addr);
    shmSeg = xcb_generate_id(conn);
    // Fails on a remote display, whose server cannot reach our memory. Attached writable: a
    // server makes pixmaps only of segments it may draw into (we never read back what it draws).
    if (!Succeeded(conn, xcb_shm_attach_checked(conn, shmSeg, static_cast<uint32_t>(shmId), 0))) {
        shmdt(shmAddr);
        shmAddr = nullptr;
        shmSeg = 0;
        return false;
    }
    return true;
}

bool PresentationSurfaces::MakePixmap(int32_t w, int32_t h) {
    pixmap = xcb_generate_id(conn);
    if (shmAddr) {
        XcbReply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(conn, xcb_shm_query_version(conn), nullptr));
        if (version && version->shared_pixmaps && version->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP &&
            Succeeded(conn, xcb_shm_create_pixmap_checked(conn, pixmap, window, static_cast<uint16_t>(w),
                                                          static_cast<uint16_t>(h), 24, shmSeg, 0))) {
            upload = Upload::SharedPixmap;
            return true;
        }
        upload = Upload::ShmPutImage;
    } else {
        upload = Upload::PutImage;
    }
    return Succeeded(conn, xcb_create_pixmap_checked(conn, 24, pixmap, window, static_cast<uint16_t>(w),
                                                     static_cast<uint16_t>(h)));
}

bool PresentationSurfaces::Connect(StrevoWindow windowId) {
    if (windowId == 0 || windowId > UINT32_MAX) return false;
    window = static_cast<xcb_window_t>(windowId);
    conn = OpenX11Connection();
    if (!conn) return false;
    if (!ServerTakesOurLayout(xcb_get_setup(conn))) return false;

    const xcb_query_extension_reply_t *render = xcb_get_extension_data(conn, &xcb_render_id);
    if (!render || !render->present) return false;
    // Transforms and filters came with RENDER 0.6, the pad repeat with 0.10.
    auto versionCookie = xcb_render_query_version(conn, 0, 11);
    auto formatsCookie = xcb_render_query_pict_formats(conn);
    auto attributesCookie = xcb_get_window_attributes(conn, window);
    XcbReply<xcb_render_query_version_reply_t> version(
        xcb_render_query_version_reply(conn, versionCookie, nullptr));
    XcbReply<xcb_render_query_pict_formats_reply_t> formats(
        xcb_render_query_pict_formats_reply(conn, formatsCookie, nullptr));
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(conn, attributesCookie, nullptr));
    if (!version || !formats || !attributes) return false;  // no attributes: the window is gone
    if (version->major_version == 0 && version->minor_version < 10) return false;
    pictureFormat = FindPictureFormat(formats.get());
    windowFormat = FindVisualFormat(formats.get(), attributes->visual);
    return pictureFormat != 0 && windowFormat != 0;
}

void PresentationSurfaces::FreeImage() {
    // Freed in the order made backwards; the server answers none of these, errors are dropped.
    if (target) xcb_render_free_picture(conn, target);
    if (source) xcb_render_free_picture(conn, source);
    if (gc) xcb_free_gc(conn, gc);
    if (pixmap) xcb_free_pixmap(conn, pixmap);
    if (shmSeg) xcb_shm_detach(conn, shmSeg);
    // The server must have let go of the segment before it is detached here.
    if (shmSeg) std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    if (shmAddr) shmdt(shmAddr);
    target = source = 0;
    gc = 0;
    pixmap = 0;
    shmSeg = 0;
    shmAddr = nullptr;
    std::vector<uint8_t>().swap(ownMemory);
    uploadCookies.clear();
    rowsPerRequest = 0;
    width = height = 0;
    pitch = 0;
    transformWidth = transformHeight = 0;
}

bool PresentationSurfaces::MakeImage(int32_t w, int32_t h) {
    FreeImage();
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    width = w;
    height = h;
    pitch = static_cast<uint32_t>(w) * 4u;
    const size_t bytes = size_t{pitch} * static_cast<size_t>(h);

    if (!(shmAllowed.load(std::memory_order_relaxed) && AttachShm(bytes))) {
        const uint64_t maxRequestBytes = uint64_t{xcb_get_maximum_request_length(conn)} * 4u;
        const uint64_t header = sizeof(xcb_put_image_request_t) + 8;  // 8: a BIG-REQUESTS length
        if (maxRequestBytes <= header + pitch) return false;            // not even one row fits
        rowsPerRequest = static_cast<uint32_t>(
            std::min<uint64_t>((maxRequestBytes - header) / pitch, static_cast<uint64_t>(h)));
        ownMemory.assign(bytes, 0);
        uploadCookies.reserve((static_cast<uint32_t>(h) + rowsPerRequest - 1) / rowsPerRequest);
    }
    if (!MakePixmap(w, h)) return false;

    gc = xcb_generate_id(conn);
    source = xcb_generate_id(conn);
    target = xcb_generate_id(conn);
    const uint32_t gcValues[] = {0};
    const uint32_t sourceValues[] = {XCB_RENDER_REPEAT_PAD};  // edges keep their colour when scaled
    const xcb_void_cookie_t cookies[] = {
        xcb_create_gc_checked(conn, gc, pixmap, XCB_GC_GRAPHICS_EXPOSURES, gcValues),
        xcb_render_create_picture_checked(conn, source, pixmap, pictureFormat, XCB_RENDER_CP_REPEAT,
                                          sourceValues),
        xcb_render_set_picture_filter_checked(conn, source, sizeof kFilter - 1, kFilter, 0, nullptr),
        xcb_render_create_picture_checked(conn, target, window, windowFormat, 0, nullptr),
    };
    bool ok = true;
    for (auto cookie : cookies) ok = Succeeded(conn, cookie) && ok;  // read every error
    return ok;
}

namespace {

// Reads every queued event; any change of place or size of a watched window (or a new parent)
// makes the placement stale. Only StructureNotify is selected, and only once placement is asked.
void DrainEvents(PresentationSurfaces &s) {
    while (xcb_generic_event_t *event = xcb_poll_for_event(s.conn)) {
        switch (event->response_type & 0x7f) {
            case XCB_REPARENT_NOTIFY:
                s.watching = false;  // the window sits in another frame now: watch the new chain
                s.placementKnown = false;
                break;
            case XCB_CONFIGURE_NOTIFY:
            case XCB_MAP_NOTIFY:
                s.placementKnown = false;
                break;
            default:
                break;
        }
        std::free(event);
    }
}

// Selects StructureNotify on the window and every ancestor below the root.
bool WatchWindowChain(PresentationSurfaces &s) {
    const uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_window_t w = s.window;
    for (int depth = 0; depth < 64; ++depth) {
        if (!Succeeded(s.conn, xcb_change_window_attributes_checked(s.conn, w, XCB_CW_EVENT_MASK, mask)))
            return false;
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(s.conn, xcb_query_tree(s.conn, w), nullptr));
        if (!tree) return false;
        if (tree->parent == XCB_NONE || tree->parent == tree->root) break;
        w = tree->parent;
    }
    s.watching = true;
    s.placementKnown = false;
    return true;
}

}  // namespace

bool TrackedWindowPlacement(OwnRendererSettings &record, PixelRect *placement) {
    if (!record.surfaces || placement == nullptr) return false;
    PresentationSurfaces &s = *record.surfaces;
    if (xcb_connection_has_error(s.conn)) return false;
    DrainEvents(s);
    if (!s.watching && !WatchWindowChain(s)) return false;
    if (!s.placementKnown) {
        // Selected first, asked second: a move after the answer still leaves an event.
        DrainEvents(s);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(s.conn)).data->root;
        auto where = xcb_translate_coordinates(s.conn, s.window, root, 0, 0);
        auto size = xcb_get_geometry(s.conn, s.window);
        XcbReply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(s.conn, where, nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(s.conn, size, nullptr));
        if (!at || !geometry || geometry->width == 0 || geometry->height == 0) return false;
        s.placement = PixelRect::At(at->dst_x, at->dst_y, geometry->width, geometry->height);
        s.placementKnown = true;
    }
    *placement = s.placement;
    return true;
}

void ForgetWindowPlacement(OwnRendererSettings &record) {
    if (record.surfaces) record.surfaces->placementKnown = false;
}

int32_t CreatePresentationSurfaces(OwnRendererSettings &record) {
    const int32_t w = PresentedWidth(record), h = PresentedHeight(record);
    if (PresentationSurfacesUsable(record)) {
        PresentationSurfaces *kept = record.surfaces.get();
        // Same window, healthy connection: only the image is made again, at the new size.
        bool made = false;
        try {
            made = kept->MakeImage(w, h);
        } catch (const std::bad_alloc &) {
        }
        if (made) return 1;
    }
    record.surfaces.reset();
    std::unique_ptr<PresentationSurfaces, PresentationSurfacesDeleter> surfaces(
        new (std::nothrow) PresentationSurfaces, PresentationSurfacesDeleter{&FreeSurfaces});
    if (!surfaces) return 0;
    try {
        if (!surfaces->Connect(record.window) || !surfaces->MakeImage(w, h)) return 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    record.surfaces = std::move(surfaces);
    return 1;
}

bool PresentationSurfacesUsable(const OwnRendererSettings &record) {
    const PresentationSurfaces *s = record.surfaces.get();
    return s && !s->needsRebuild && !xcb_connection_has_error(s->conn) && record.window <= UINT32_MAX &&
           s->window == static_cast<xcb_window_t>(record.window);
}

bool PresentationSurfacesFit(const OwnRendererSettings &record) {
    return PresentationSurfacesUsable(record) && record.surfaces->width == PresentedWidth(record) &&
           record.surfaces->height == PresentedHeight(record);
}

uint8_t *PresentationMemory(OwnRendererSettings &record) {
    if (!record.surfaces || record.topDown != 1) return nullptr;
    if (record.surfaces->needsRebuild && !CreatePresentationSurfaces(record)) return nullptr;
    if (xcb_connection_has_error(record.surfaces->conn)) return nullptr;
    return record.surfaces->Memory();
}

PresentOutcome PresentPicture(OwnRendererSettings &record, const uint8_t *picture) {
    if (!picture || !record.surfaces) return PresentOutcome::Dropped;
    if (record.surfaces->needsRebuild && !CreatePresentationSurfaces(record))
        return PresentOutcome::Dropped;  // no surfaces now: the frame path drops frames until a rebuild
    PresentationSurfaces &s = *record.surfaces;
    xcb_connection_t *c = s.conn;
    if (xcb_connection_has_error(c)) return PresentOutcome::Dropped;
    if (s.watching) DrainEvents(s);  // events stay few even when nobody asks for the placement

    // The window's size now, asked before the upload so the round trip overlaps it.
    auto geometryCookie = xcb_get_geometry(c, s.window);

    // A picture composed elsewhere is copied into the surface; one composed in it is there already.
    // Lock: the surface is the memory and pitch of the image.
    StrevoSurfaceDesc desc{};
    desc.dwSize = sizeof desc;
    desc.dwWidth = static_cast<uint32_t>(s.width);
    desc.dwHeight = static_cast<uint32_t>(s.height);
    desc.lPitch = static_cast<int32_t>(s.pitch);
    desc.lpSurface = s.Memory();
    if (picture != s.Memory()) CopyFrameToSurface(record.topDown, desc, picture);

    const auto w = static_cast<uint16_t>(s.width);
    const auto h = static_cast<uint16_t>(s.height);
    s.uploadCookies.clear();
    xcb_void_cookie_t shmCookie{};
    if (s.upload == Upload::SharedPixmap) {
        // The pixmap is the segment: the composite below reads the picture where it lies.
    } else if (s.upload == Upload::ShmPutImage) {
        shmCookie = xcb_shm_put_image_checked(c, s.pixmap, s.gc, w, h, 0, 0, w, h, 0, 0, 24,
                                              XCB_IMAGE_FORMAT_Z_PIXMAP, 0, s.shmSeg, 0);
    } else {
        for (uint32_t y = 0; y < desc.dwHeight; y += s.rowsPerRequest) {
            const uint32_t rows = std::min(s.rowsPerRequest, desc.dwHeight - y);
            s.uploadCookies.push_back(xcb_put_image_checked(
                c, XCB_IMAGE_FORMAT_Z_PIXMAP, s.pixmap, s.gc, w, static_cast<uint16_t>(rows), 0,
                static_cast<int16_t>(y), 0, 24, rows * s.pitch, s.Memory() + size_t{y} * s.pitch));
        }
    }

    xcb_generic_error_t *rawError = nullptr;
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, &rawError));
    XcbReply<xcb_generic_error_t> geometryError(rawError);

    // X windows are never 0 pixels wide or high; a reply that says so is not trusted.
    bool ok = geometry != nullptr && geometry->width > 0 && geometry->height > 0;
    xcb_void_cookie_t transformCookie{};
    xcb_void_cookie_t compositeCookie{};
    xcb_void_cookie_t barsCookie{};
    bool sentTransform = false, sentBars = false;
    if (ok) {
        // The picture covers the whole window, or, keeping its proportions, a centred rectangle
        // with black bars beside or above and below it.
        const PixelRect dest = LetterboxRect(PixelRect::At(0, 0, geometry->width, geometry->height), record.displayAspect);
        const auto ww = static_cast<uint16_t>(dest.Width());
        const auto wh = static_cast<uint16_t>(dest.Height());
        if (dest.Width() != geometry->width || dest.Height() != geometry->height) {
            const xcb_rectangle_t bars[] = {
                {0, 0, static_cast<uint16_t>(dest.left > 0 ? dest.left : geometry->width),
                 static_cast<uint16_t>(dest.top > 0 ? dest.top : geometry->height)},
                {static_cast<int16_t>(dest.left > 0 ? dest.left + dest.Width() : 0),
                 static_cast<int16_t>(dest.top > 0 ? dest.top + dest.Height() : 0), geometry->width, geometry->height},
            };
            barsCookie = xcb_render_fill_rectangles_checked(c, XCB_RENDER_PICT_OP_SRC, s.target,
                                                            xcb_render_color_t{0, 0, 0, 0xFFFF}, 2, bars);
            sentBars = true;
        }
        if (ww != s.transformWidth || wh != s.transformHeight) {
            // Maps window pixels onto picture pixels, 16.16 fixed point: the picture fills the window.
            xcb_render_transform_t t{};
            t.matrix11 = static_cast<xcb_render_fixed_t>((int64_t{w} << 16) / ww);
            t.matrix22 = static_cast<xcb_render_fixed_t>((int64_t{h} << 16) / wh);
            t.matrix33 = 1 << 16;
            transformCookie = xcb_render_set_picture_transform_checked(c, s.source, t);
            sentTransform = true;
            s.transformWidth = ww;
            s.transformHeight = wh;
        }
        compositeCookie = xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, s.source,
                                                       XCB_RENDER_PICTURE_NONE, s.target, 0, 0, 0,
                                                       0, static_cast<int16_t>(dest.left),
                                                       static_cast<int16_t>(dest.top), ww, wh);
        // Checked last-sent first: one round trip, after which the server has read the image,
        // so the next frame may write it again.
        ok = Succeeded(c, compositeCookie);
        if (sentTransform) ok = Succeeded(c, transformCookie) && ok;
        if (sentBars) ok = Succeeded(c, barsCookie) && ok;
    }
    if (s.upload == Upload::ShmPutImage) {
        ok = Succeeded(c, shmCookie) && ok;
    } else {
        for (auto cookie : s.uploadCookies) ok = Succeeded(c, cookie) && ok;
    }
    if (!ok) {
        // The window went away, or the segment or a resource was lost: this frame is dropped and
        // the next one starts from new surfaces.
        s.needsRebuild = true;
        return PresentOutcome::Lost;
    }
    return PresentOutcome::Shown;
}

void PresentFrame(OwnRendererSettings &record, const uint8_t *picture) {
    (void)PresentPicture(record, picture);
}

bool PresentationUsesShm(const OwnRendererSettings &record) {
    return record.surfaces && record.surfaces->shmAddr != nullptr;
}

bool PresentationSharesPixmap(const OwnRendererSettings &record) {
    return record.surfaces && record.surfaces->upload == Upload::SharedPixmap;
}

void SetPresentationShmAllowed(bool allowed) { shmAllowed.store(allowed, std::memory_order_relaxed); }

}  // namespace strevo
