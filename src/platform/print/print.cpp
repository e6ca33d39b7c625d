// Pages go out as PDF: a PDF file gets one page per call; a print queue
// gets a one-page PDF document per call as a job of its own, which CUPS
// converts for the printer (or passes on unchanged to a raw queue).
#include "platform/print/print.h"

#include <algorithm>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/textcode.h"

// Lists print queues and turns drawsets into cairo PDF pages, with ZorPrinter carrying the state
// of one print run. A run goes through ZorPrintBegin, any number of ZorPrintPage and
// ZorPrintSetDirection calls, then ZorPrintEnd, which frees the printer. Both destinations share
// drawPage; they differ in the surface it draws on, which is the printer's own for a PDF file and
// a temporary one in memory for a queue. Messages and names are converted between EUC-JP inside
// and UTF-8 at the CUPS, cairo and file system calls.
const char kZorPdfDestName[] = "PDF file";

namespace {

constexpr char kJobName[] = "Zorbinax Printer";
constexpr double kPointsPerMm = 72.0 / 25.4;

std::string toEuc(const char *utf8) { return ZorUtf8ToEucString(utf8); }

std::string toUtf8(const std::string &euc) { return ZorEucToUtf8String(euc.c_str()); }

std::string cupsDetail() { return toEuc(cupsLastErrorString()); }

// Picks the errors that point at the server or the connection to it, so submitJob can name the
// server and not the queue in its message.
bool serverUnreachable(ipp_status_t status)
{
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL ||
           status == IPP_STATUS_ERROR_CUPS_PKI;
}

std::string noServerMessage() { return "印刷サーバー(CUPS)に接続できません。\n" + cupsDetail(); }

// Paper of the queue's default media: its "media" option, else what the
// server reports as the default, else A4.
void paperOf(cups_dest_t *dest, ZorPrintDest *out)
{
    // When neither source gives a usable size, out keeps the A4 size its own initialisers gave it.
    pwg_media_t *media = nullptr;
    if (const char *name = cupsGetOption("media", dest->num_options, dest->options)) {
        // The option may hold a self-describing PWG name such as iso_a4_210x297mm or an older one
        // such as A4, so both lookups are tried.
        media = pwgMediaForPWG(name);
        if (!media) media = pwgMediaForLegacy(name);
    }
    if (media && media->width > 0 && media->length > 0) {
        // CUPS counts in hundredths of a millimetre: 21000 becomes 210.0.
        out->paperWidth = media->width / 100.0;
        out->paperHeight = media->length / 100.0;
    } else if (cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        cups_size_t size;
        if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size) && size.width > 0 && size.length > 0) {
            out->paperWidth = size.width / 100.0;
            out->paperHeight = size.length / 100.0;
        }
        cupsFreeDestInfo(info);
    }
    // Sizes are stored portrait whatever the queue reports; ZorPrintSetDirection turns them as
    // needed.
    if (out->paperWidth > out->paperHeight) std::swap(out->paperWidth, out->paperHeight);
}

// cairo calls this many times for one document, so each piece is appended; closure is the
// std::string handed to cairo_pdf_surface_create_for_stream.
cairo_status_t appendToString(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Rows y0 .. y0+rows-1 of the drawset as a 16-bit cairo picture (5-6-5).
cairo_surface_t *pictureOf(const ZorDrawset *ds, int y0, int rows)
{
    cairo_surface_t *img = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, ds->width, rows);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        return nullptr;
    }
    // cairo wants a flush before its pixels are touched directly and cairo_surface_mark_dirty
    // afterwards, else it may work from stale contents.
    cairo_surface_flush(img);
    unsigned char *data = cairo_image_surface_get_data(img);
    int stride = cairo_image_surface_get_stride(img);
    const ZorPixelFormat *pf = ZorDefaultPixelFormat();
    // Channel values spread over 0..255 as the PNG pictures do, then cut to 5-6-5.
    uint32_t lut[3][32];
    // Integer division rounded to nearest, for channels of up to 5 bits. With a maximum of 31, the
    // value 16 gives (4080 + 15) / 31 = 132, and 31 gives 255.
    for (int ch = 0; ch < 3; ch++)
        for (int v = 0; v <= pf->max[ch] && v < 32; v++)
            lut[ch][v] = static_cast<uint32_t>((v * 255 + pf->max[ch] / 2) / pf->max[ch]);
    for (int y = 0; y < rows; y++) {
        const uint16_t *src = ds->pixels + static_cast<size_t>(y0 + y) * ds->stride;
        // The two strides differ in unit: cairo's is in bytes and may include padding, the
        // drawset's is in 16-bit pixels.
        auto *dst = reinterpret_cast<uint16_t *>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < ds->width; x++) {
            uint32_t p = src[x];
            // The shift binds tighter than the last &, so the channel is moved down first and then
            // held to 0..31, the size of the table.
            uint32_t r = lut[0][(p & pf->mask[0]) >> pf->shift[0] & 31];
            uint32_t g = lut[1][(p & pf->mask[1]) >> pf->shift[1] & 31];
            uint32_t b = lut[2][(p & pf->mask[2]) >> pf->shift[2] & 31];
            dst[x] = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        }
    }
    cairo_surface_mark_dirty(img);
    return img;
}

} // namespace

// Lives from ZorPrintBegin to ZorPrintEnd. A non-null pdf marks a run into a file; for a queue it
// stays null and both paths stay empty.
struct ZorPrinter {
    ZorPrintDest dest;
    ZorPrintSetup setup;
    double pageW = 0, pageH = 0; // points, in the print direction
    cairo_surface_t *pdf = nullptr; // the PDF file's surface
    std::string partPath;           // file written until the end (UTF-8)
    std::string finalPath;          // UTF-8
    // Counts only pages that succeeded; ZorPrintEnd drops the file when it is still 0.
    int pages = 0;
};

void ZorPrintFit(double w, double h, double areaW, double areaH, double *outW, double *outH)
{
    *outW = *outH = 0;
    // An empty image or area leaves both results at 0, which drawPage takes as nothing to paint.
    if (w <= 0 || h <= 0 || areaW <= 0 || areaH <= 0) return;
    // An 800 x 400 image in a 400 x 400 area has ratios 0.5 and 1, so the width fills the area and
    // the result is 400 x 200.
    double rx = areaW / w, ry = areaH / h;
    if (ry <= rx) {
        *outH = areaH;
        *outW = ry * w;
    } else {
        *outW = areaW;
        *outH = rx * h;
    }
}

std::vector<ZorPrintDest> ZorListPrintDests(std::string *error)
{
    std::vector<ZorPrintDest> list;
    if (error) error->clear();
    cups_dest_t *dests = nullptr;
    int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // No queues is a normal answer, so the message is set only when the last CUPS status is also
    // beyond the success codes.
    if (n == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && error) *error = noServerMessage();
    for (int i = 0; i < n; i++) {
        cups_dest_t *d = &dests[i];
        if (d->instance) continue; // instances are the user's option sets of a queue
        ZorPrintDest p;
        p.name = toEuc(d->name);
        p.description = toEuc(cupsGetOption("printer-info", d->num_options, d->options));
        p.isDefault = d->is_default;
        paperOf(d, &p);
        list.push_back(p);
    }
    cupsFreeDests(n, dests);
    std::stable_sort(list.begin(), list.end(), [](const ZorPrintDest &a, const ZorPrintDest &b) {
        if (a.isDefault != b.isDefault) return a.isDefault > b.isDefault;
        return a.name < b.name;
    });
    // Added after the sort so that it stays last whatever the queues are called.
    list.push_back(ZorPdfDest());
    return list;
}

ZorPrintDest ZorPdfDest()
{
    ZorPrintDest pdf;
    pdf.name = kZorPdfDestName;
    pdf.pdf = 1;
    return pdf;
}

ZorPrinter *ZorPrintBegin(const ZorPrintDest &dest, const ZorPrintSetup &setup, std::string *error)
{
    auto *p = new ZorPrinter;
    p->dest = dest;
    p->setup = setup;
    p->setup.xblank = std::max(0, setup.xblank);
    p->setup.yblank = std::max(0, setup.yblank);
    // Sets the page size, which the PDF surface below is created with; pdf is still null here, so
    // no surface is resized.
    ZorPrintSetDirection(p, setup.direction);
    if (dest.pdf) {
        p->finalPath = toUtf8(setup.pdfPath);
        // A failed print leaves an existing file as it was.
        p->partPath = p->finalPath + ".part";
        // Opened once by hand to create or empty the file and to get the system's own reason in
        // errno; cairo then opens it again by name.
        int fd = setup.pdfPath.empty() ? -1 : open(p->partPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            if (error)
                *error = "PDFファイル<" + setup.pdfPath + ">を書き込めません。\n" + toEuc(std::strerror(errno));
            delete p;
            return nullptr;
        }
        close(fd);
        p->pdf = cairo_pdf_surface_create(p->partPath.c_str(), p->pageW, p->pageH);
        // cairo returns an error surface, not null, on failure, so the status has to be asked and
        // the surface destroyed all the same.
        if (cairo_surface_status(p->pdf) != CAIRO_STATUS_SUCCESS) {
            if (error)
                *error = "PDFファイル<" + setup.pdfPath + ">を書き込めません。\n" +
                         toEuc(cairo_status_to_string(cairo_surface_status(p->pdf)));
            cairo_surface_destroy(p->pdf);
            unlink(p->partPath.c_str());
            delete p;
            return nullptr;
        }
        cairo_pdf_surface_set_metadata(p->pdf, CAIRO_PDF_METADATA_TITLE, kJobName);
    }
    return p;
}

namespace {

// One page of ds onto a PDF surface of the printer's page size.
// The surface keeps every picture painted on a page until the page is
// written, and writing one makes a 24-bit copy of it; so the page goes in
// bands of 16-bit rows: memory stays near the page's own pixels. Each band
// reaches one row into the next, which paints over it, so no seam shows
// between bands.
int drawPage(ZorPrinter *p, cairo_surface_t *surface, const ZorDrawset *ds)
{
    constexpr int kBandRows = 256;
    double mx = p->setup.xblank * kPointsPerMm, my = p->setup.yblank * kPointsPerMm;
    // The margins are kept on both sides.
    double areaW = p->pageW - 2 * mx, areaH = p->pageH - 2 * my;
    double outW, outH;
    ZorPrintFit(ds->width, ds->height, areaW, areaH, &outW, &outH);
    cairo_t *cr = cairo_create(surface);
    int result = 0;
    if (outW > 0 && outH > 0) {
        cairo_translate(cr, mx, my);
        cairo_scale(cr, outW / ds->width, outH / ds->height);
        // A height of 600 gives bands starting at 0, 256 and 512 with 257, 257 and 88 rows; the
        // last has no next band to reach into.
        for (int y0 = 0; y0 < ds->height && result == 0; y0 += kBandRows) {
            cairo_surface_t *img = pictureOf(ds, y0, std::min(kBandRows + 1, ds->height - y0));
            if (!img) {
                result = -1;
                break;
            }
            cairo_set_source_surface(cr, img, 0, y0);
            // The filter belongs to the current source, so it must be set again after each
            // cairo_set_source_surface. Nearest keeps pixel edges hard instead of blending them.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_paint(cr);
            cairo_surface_destroy(img);
        }
    }
    // Ends the page even when nothing was painted, so margins that leave no room give a blank
    // page.
    cairo_show_page(cr);
    // Errors stick to the context, so one look at the end covers all drawing calls above.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    return result == 0 && status == CAIRO_STATUS_SUCCESS ? 0 : -1;
}

int submitJob(ZorPrinter *p, const std::string &document, std::string *error)
{
    std::string queue = toUtf8(p->dest.name);
    // Job numbers start at 1; 0 means the job was not created, so there is nothing to cancel on
    // that path.
    int id = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), kJobName, 0, nullptr);
    if (id == 0) {
        ipp_status_t status = cupsLastError();
        if (!error) return -1;
        if (serverUnreachable(status))
            *error = noServerMessage();
        else if (status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS)
            *error = "プリンタ<" + p->dest.name + ">は印刷を受け付けていません。\n" + cupsDetail();
        else
            *error = "プリンタ<" + p->dest.name + ">に印刷できません。\n" + cupsDetail();
        return -1;
    }
    // The final 1 says this is the job's last document, so the server need not wait for more. The
    // three calls depend on each other and stop at the first failure.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), id, kJobName, CUPS_FORMAT_PDF, 1) !=
            HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, document.data(), document.size()) != HTTP_STATUS_CONTINUE ||
        cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        // The message is built before the cancel, since that request replaces the last CUPS error.
        if (error) *error = "プリンタ<" + p->dest.name + ">に印刷できません。\n" + cupsDetail();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), id, 0);
        return -1;
    }
    return 0;
}

} // namespace

void ZorPrintSetDirection(ZorPrinter *p, int direction)
{
    if (!p) return;
    p->setup.direction = direction;
    double w = p->dest.paperWidth, h = p->dest.paperHeight;
    // Swaps only when the paper's shape disagrees with the direction. A4 with direction 1 goes
    // from 210 x 297 to 297 x 210 mm, about 842 x 595 points.
    if ((direction == 1) != (w > h)) std::swap(w, h);
    p->pageW = w * kPointsPerMm;
    p->pageH = h * kPointsPerMm;
    // cairo applies a new size to the current page only before anything is drawn on it, so this
    // belongs between pages.
    if (p->pdf) cairo_pdf_surface_set_size(p->pdf, p->pageW, p->pageH);
}

int ZorPrintPage(ZorPrinter *p, const ZorDrawset *ds, std::string *error)
{
    if (!p) return 0;
    if (!ds || !ds->pixels || ds->width < 1 || ds->height < 1) {
        if (error) *error = "印刷するページがありません。";
        return -1;
    }
    if (p->pdf) {
        if (drawPage(p, p->pdf, ds) != 0 || cairo_surface_status(p->pdf) != CAIRO_STATUS_SUCCESS) {
            if (error)
                *error = "PDFファイル<" + p->setup.pdfPath + ">を書き込めません。\n" +
                         toEuc(cairo_status_to_string(cairo_surface_status(p->pdf)));
            return -1;
        }
        p->pages++;
        return 0;
    }
    std::string document;
    cairo_surface_t *one = cairo_pdf_surface_create_for_stream(appendToString, &document, p->pageW, p->pageH);
    cairo_pdf_surface_set_metadata(one, CAIRO_PDF_METADATA_TITLE, kJobName);
    int drawn = drawPage(p, one, ds);
    // The end of the PDF is written only here, so document is complete, and the status final,
    // after the finish and not before.
    cairo_surface_finish(one);
    cairo_status_t status = cairo_surface_status(one);
    cairo_surface_destroy(one);
    if (drawn != 0 || status != CAIRO_STATUS_SUCCESS) {
        if (error) *error = "印刷するページを作れません。\n" + toEuc(cairo_status_to_string(status));
        return -1;
    }
    if (submitJob(p, document, error) != 0) return -1;
    p->pages++;
    return 0;
}

int ZorPrintEnd(ZorPrinter *p, std::string *error)
{
    if (!p) return 0;
    int result = 0;
    if (p->pdf) {
        // Writes out what cairo still holds; the status read next therefore covers the whole file.
        cairo_surface_finish(p->pdf);
        cairo_status_t status = cairo_surface_status(p->pdf);
        cairo_surface_destroy(p->pdf);
        int fd = status == CAIRO_STATUS_SUCCESS ? open(p->partPath.c_str(), O_RDONLY) : -1;
        // The data is forced to disk before the rename, so the final name does not come to stand
        // for contents that are not yet stored.
        bool synced = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0) close(fd);
        // The rename replaces an existing file in one step. A run without pages takes the same
        // branch but returns 0: the part file goes and the old file stays.
        if (!synced || p->pages == 0 || rename(p->partPath.c_str(), p->finalPath.c_str()) != 0) {
            if (error && p->pages > 0)
                *error = "PDFファイル<" + p->setup.pdfPath + ">を書き込めません。\n" +
                         toEuc(status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : std::strerror(errno));
            unlink(p->partPath.c_str());
            result = p->pages > 0 ? -1 : 0;
        }
    }
    delete p;
    return result;
}

int ZorPrintedPages(const ZorPrinter *p) { return p ? p->pages : 0; }
