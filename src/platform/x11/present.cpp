// Presentation: RGB555 framebuffer tiles converted to the visual's format and
// put into the X window through XShm, or plain XPutImage when XShm is
// missing or refused (remote display).
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/dirtygrid.h"
#include "platform/x11/x11_display.h"

namespace {

int hostByteOrder() {
    const uint16_t one = 1;
    return *reinterpret_cast<const uint8_t *>(&one) ? LSBFirst : MSBFirst;
}

// A 5-bit channel widened to the mask's width by repeating its bits (31 maps
// to all ones), placed at the mask's position.
uint32_t channel(unsigned long mask, unsigned v5) {
    if (!mask) return 0;
    int shift = std::countr_zero(mask);
    int bits = std::popcount(mask);
    uint64_t v = 0;
    for (int have = 0; have < bits; have += 5) v = (v << 5) | v5;
    int have = ((bits + 4) / 5) * 5;
    return static_cast<uint32_t>((v >> (have - bits)) << shift);
}

// The common 24-bit TrueColor layout, converted without the table so that
// the compiler can vectorise the loop.
bool isX8R8G8B8(const Visual *v) {
    return v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF;
}

inline uint32_t widen(uint32_t p) {
    uint32_t r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
}

// Copies w x h pixels of ds at (sx, sy) into the image at (dx, dy), converting
// each pixel; pixels outside the drawset's allocation come out black.
void convertRect(ZorDisplay *d, XImage *img, const ZorDrawset *ds, int sx, int sy, int dx, int dy, int w, int h) {
    const bool fast = img->byte_order == hostByteOrder();
    for (int j = 0; j < h; j++) {
        int y = sy + j;
        char *row = img->data + static_cast<size_t>(dy + j) * static_cast<size_t>(img->bytes_per_line);
        const uint16_t *src = (ds && y >= 0 && y < ds->alloc_h) ? ds->pixels + static_cast<size_t>(y) * ds->stride : nullptr;
        int x0 = src ? std::clamp(-sx, 0, w) : w;                // first pixel inside the allocation
        int x1 = src ? std::clamp(ds->alloc_w - sx, x0, w) : w;  // one past the last
        auto value = [&](int i) -> uint32_t { return (i >= x0 && i < x1) ? d->lut[src[sx + i] & 0x7FFF] : d->lut[0]; };
        if (fast && img->bits_per_pixel == 32) {
            uint32_t *out = reinterpret_cast<uint32_t *>(row) + dx;
            for (int i = 0; i < x0; i++) out[i] = d->lut[0];
            const uint16_t *s = src ? src + sx : nullptr;
            if (d->x8r8g8b8)
                for (int i = x0; i < x1; i++) out[i] = widen(s[i]);
            else
                for (int i = x0; i < x1; i++) out[i] = d->lut[s[i] & 0x7FFF];
            for (int i = x1; i < w; i++) out[i] = d->lut[0];
        } else if (fast && img->bits_per_pixel == 16) {
            uint16_t *out = reinterpret_cast<uint16_t *>(row) + dx;
            for (int i = 0; i < w; i++) out[i] = static_cast<uint16_t>(value(i));
        } else {
            for (int i = 0; i < w; i++) XPutPixel(img, dx + i, dy + j, value(i));
        }
    }
}

// Puts client rectangle (x, y, w, h) of the image on screen.
// *puts: bit 0 something was put, bit 1 through XShm.
void putRect(ZorWindow *win, int x, int y, int w, int h, int *puts) {
    ZorOsWindow *os = win->os;
    Display *dpy = ZorX11()->dpy;
    *puts |= 1;
    if (os->use_shm) {
        XShmPutImage(dpy, win->os_window, os->gc, os->image, x, y, x, y, w, h, False);
        *puts |= 2;
    } else {
        XPutImage(dpy, win->os_window, os->gc, os->image, x, y, x, y, w, h);
    }
}

// Clips a client rectangle to the image; false when nothing is left.
bool clipToImage(ZorWindow *win, int &x, int &y, int &w, int &h) {
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, win->os->image_w), y1 = std::min(y + h, win->os->image_h);
    if (x1 <= x0 || y1 <= y0) return false;
    x = x0;
    y = y0;
    w = x1 - x0;
    h = y1 - y0;
    return true;
}

void paintRect(ZorWindow *win, int x, int y, int w, int h, int *puts) {
    ZorOsWindow *os = win->os;
    if (!os->image || !clipToImage(win, x, y, w, h)) return;
    ZorDisplay *d = ZorX11();
    const bool bars = (win->style & ZOR_STYLE_SCROLLBARS) != 0;
    int vw = bars ? os->client_w - 16 : os->client_w;
    int vh = bars ? os->client_h - 16 : os->client_h;
    // View part from the framebuffer.
    int ax = x, ay = y, aw = std::min(x + w, vw) - x, ah = std::min(y + h, vh) - y;
    if (aw > 0 && ah > 0)
        convertRect(d, os->image, win->framebuffer, ax + win->origin_x, ay + win->origin_y, ax, ay, aw, ah);
    if (bars) {
        // Vertical strip beside the view, then the horizontal strip under it
        // (the horizontal image also holds the inert corner).
        int bx = std::max(x, vw), bw = x + w - bx, bh = std::min(y + h, vh) - y;
        if (bw > 0 && bh > 0) convertRect(d, os->image, win->bar_v, bx - vw, y, bx, y, bw, bh);
        int cy = std::max(y, vh), ch = y + h - cy;
        if (ch > 0) convertRect(d, os->image, win->bar_h, x, cy - vh, x, cy, w, ch);
    }
    putRect(win, x, y, w, h, puts);
}

void finishPuts(int puts) {
    Display *dpy = ZorX11()->dpy;
    // The server reads a shared image asynchronously: wait before it is
    // written again.
    if (puts & 2)
        XSync(dpy, False);
    else if (puts)
        XFlush(dpy);
}

} // namespace

void ZorBuildPixelLut(ZorDisplay *d) {
    Visual *v = d->visual;
    for (unsigned p = 0; p < 32768; p++)
        d->lut[p] = channel(v->red_mask, (p >> 10) & 31) | channel(v->green_mask, (p >> 5) & 31) |
                    channel(v->blue_mask, p & 31);
    d->x8r8g8b8 = isX8R8G8B8(v) ? 1 : 0;
}

int ZorCreateImage(ZorWindow *win) {
    ZorDisplay *d = ZorX11();
    ZorOsWindow *os = win->os;
    int w = std::max(1, win->max_w), h = std::max(1, win->max_h);
    if (d->shm_ok) {
        XImage *img = XShmCreateImage(d->dpy, d->visual, static_cast<unsigned>(d->depth), ZPixmap, nullptr, &os->shm,
                                      static_cast<unsigned>(w), static_cast<unsigned>(h));
        if (img) {
            os->shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(h),
                                   IPC_CREAT | 0600);
            void *addr = os->shm.shmid >= 0 ? shmat(os->shm.shmid, nullptr, 0) : reinterpret_cast<void *>(-1);
            if (addr != reinterpret_cast<void *>(-1)) {
                os->shm.shmaddr = img->data = static_cast<char *>(addr);
                os->shm.readOnly = False;
                d->xerror = 0;
                XShmAttach(d->dpy, &os->shm);
                XSync(d->dpy, False);
                shmctl(os->shm.shmid, IPC_RMID, nullptr);
                if (!d->xerror) {
                    os->image = img;
                    os->use_shm = 1;
                } else {
                    // Refused (e.g. the server runs on another machine): plain puts from now on.
                    d->shm_ok = 0;
                    shmdt(addr);
                }
            } else if (os->shm.shmid >= 0) {
                shmctl(os->shm.shmid, IPC_RMID, nullptr);
            }
            if (!os->use_shm) {
                img->data = nullptr;
                XDestroyImage(img);
            }
        }
    }
    if (!os->image) {
        XImage *img = XCreateImage(d->dpy, d->visual, static_cast<unsigned>(d->depth), ZPixmap, 0, nullptr,
                                   static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
        if (!img) return -1;
        img->data = static_cast<char *>(std::calloc(static_cast<size_t>(img->bytes_per_line), static_cast<size_t>(h)));
        if (!img->data) {
            XDestroyImage(img);
            return -1;
        }
        os->image = img;
        os->use_shm = 0;
    }
    os->image_w = w;
    os->image_h = h;
    return 0;
}

void ZorFreeImage(ZorWindow *win) {
    ZorOsWindow *os = win->os;
    if (!os->image) return;
    if (os->use_shm) {
        XShmDetach(ZorX11()->dpy, &os->shm);
        XSync(ZorX11()->dpy, False);
        os->image->data = nullptr;
        XDestroyImage(os->image);
        shmdt(os->shm.shmaddr);
    } else {
        XDestroyImage(os->image); // frees the pixel block too
    }
    os->image = nullptr;
    os->use_shm = 0;
}

void ZorPresent(ZorWindow *win) {
    ZorOsWindow *os = win->os;
    const bool bars = (win->style & ZOR_STYLE_SCROLLBARS) != 0;
    if (win->view_changed) {
        win->view_changed = 0;
        ZorClampOrigin(win);
        if (bars) ZorDrawBars(win);
    }
    int vw = std::max(0, bars ? os->client_w - 16 : os->client_w);
    int vh = std::max(0, bars ? os->client_h - 16 : os->client_h);
    int puts = 0;
    ZorDirtyGrid *g = win->dirty_grid;
    for (int r = 0; g && r < g->rows; r++) {
        int c, n;
        while (ZorDirtyTakeSpan(g, r, -1, &c, &n)) {
            // Tile rectangle, clipped to the content and then to the visible view.
            int x0 = std::max(16 * c, win->origin_x), y0 = std::max(16 * r, win->origin_y);
            int x1 = std::min({16 * (c + n), win->content_width, win->origin_x + vw});
            int y1 = std::min({16 * (r + 1), win->content_height, win->origin_y + vh});
            if (x1 <= x0 || y1 <= y0 || !os->viewable) continue; // an unmapped window repaints on Expose
            paintRect(win, x0 - win->origin_x, y0 - win->origin_y, x1 - x0, y1 - y0, &puts);
            win->present_count++;
        }
    }
    if (bars && os->bars_dirty && os->viewable) {
        paintRect(win, vw, 0, 16, os->client_h, &puts);
        paintRect(win, 0, vh, os->client_w, 16, &puts);
        os->bars_dirty = 0;
    }
    finishPuts(puts);
}

void ZorRepaintClient(ZorWindow *win, int x, int y, int w, int h) {
    int puts = 0;
    paintRect(win, x, y, w, h, &puts);
    finishPuts(puts);
    // Put on screen as much as a presented tile: a window drawn before it
    // was mapped is shown by its first Expose alone.
    win->present_count++;
}
