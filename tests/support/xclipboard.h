// Another X client on the CLIPBOARD, with a connection of its own: it owns
// the selection with a UTF-8 text and answers requests for it (service),
// or asks the owner for its text as UTF8_STRING (read).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/x11/window.h"

// Plays a second clipboard user over its own X connection, with an unmapped window acting as both
// selection owner and requestor. own() claims the selection, but requests are answered only while
// service() runs, so the test must keep calling it. read() sends a request and pumps service()
// until the reply event lands in notified_, then fetches the text from a property on the window.
// Check connected() before own() or read().
class OtherClipboardClient {
public:
    OtherClipboardClient()
    {
        d_ = XOpenDisplay(nullptr);
        if (!d_) return;
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(d_, "CLIPBOARD", False);
        utf8_ = XInternAtom(d_, "UTF8_STRING", False);
        targets_ = XInternAtom(d_, "TARGETS", False);
        property_ = XInternAtom(d_, "KV_OTHER_CLIENT", False);
    }
    ~OtherClipboardClient()
    {
        if (!d_) return;
        XDestroyWindow(d_, w_);
        XCloseDisplay(d_);
    }
    // A copy would destroy the same window and close the same connection twice.
    OtherClipboardClient(const OtherClipboardClient &) = delete;
    OtherClipboardClient &operator=(const OtherClipboardClient &) = delete;
    bool connected() const { return d_ != nullptr; }

    void own(const std::string &utf8)
    {
        // The text is stored before ownership is claimed, so the first request already finds it.
        // XSync then makes sure the server has processed the claim on return.
        text_ = utf8;
        XSetSelectionOwner(d_, clipboard_, w_, CurrentTime);
        XSync(d_, False);
    }
    // Answers the requests that came in.
    void service()
    {
        // XPending flushes queued output and does not block, so this returns at once when nothing
        // has arrived.
        while (d_ && XPending(d_)) {
            XEvent ev;
            XNextEvent(d_, &ev);
            if (ev.type == SelectionRequest) answer(ev.xselectionrequest);
            else if (ev.type == SelectionNotify) notified_ = ev.xselection;
        }
    }
    // The owner's text, "" when it gave none within two seconds; meanwhile
    // runs what makes the owner answer (its loop, when it is on this thread).
    std::string read(const std::function<void()> &meanwhile = nullptr)
    {
        // Clearing the last reply and the property keeps an earlier read's result from being taken
        // for this one.
        notified_ = {};
        XDeleteProperty(d_, w_, property_);
        XConvertSelection(d_, clipboard_, utf8_, property_, w_, CurrentTime);
        XFlush(d_);
        for (uint64_t end = ZorGetTimeMs() + 2000; ZorGetTimeMs() < end && notified_.type != SelectionNotify;) {
            // This also answers the request itself when this client is the current owner.
            service();
            if (meanwhile) meanwhile();
            else usleep(2000);
        }
        // A notify whose property is None is the owner's refusal.
        if (notified_.type != SelectionNotify || notified_.property == None) return "";
        Atom type;
        int format;
        unsigned long n = 0, rest = 0;
        unsigned char *data = nullptr;
        std::string out;
        // The length counts 32-bit units, so 1 << 16 allows 262144 bytes. True deletes the
        // property once it has been read to the end.
        if (XGetWindowProperty(d_, w_, property_, 0, 1 << 16, True, AnyPropertyType, &type, &format, &n, &rest,
                               &data) == Success &&
            data && type == utf8_ && format == 8)
            out.assign(reinterpret_cast<char *>(data), n);
        if (data) XFree(data);
        return out;
    }

private:
    void answer(const XSelectionRequestEvent &rq)
    {
        XSelectionEvent ev = {};
        ev.type = SelectionNotify;
        ev.requestor = rq.requestor;
        ev.selection = rq.selection;
        ev.target = rq.target;
        ev.time = rq.time;
        // None stays in place for targets not handled below, which tells the requestor that the
        // conversion was refused.
        ev.property = None;
        if (rq.target == utf8_) {
            XChangeProperty(d_, rq.requestor, rq.property, utf8_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(text_.data()), static_cast<int>(text_.size()));
            ev.property = rq.property;
        } else if (rq.target == targets_) {
            // Xlib takes format 32 data as an array of C longs, which Atom matches even where a
            // long has 64 bits.
            Atom list[2] = {targets_, utf8_};
            XChangeProperty(d_, rq.requestor, rq.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(list), 2);
            ev.property = rq.property;
        }
        // Sent after the property is written, because the requestor reads it as soon as this event
        // arrives.
        XSendEvent(d_, rq.requestor, False, 0, reinterpret_cast<XEvent *>(&ev));
        XFlush(d_);
    }

    Display *d_ = nullptr;
    Window w_ = 0;
    Atom clipboard_ = 0, utf8_ = 0, targets_ = 0, property_ = 0;
    std::string text_;
    XSelectionEvent notified_ = {};
};
