// The Composite overlay window: a child of the root that is not among its
// children and is drawn above all of them. A client that maps it (any
// client may ask for it) covers every window of the root, the locker's
// cover too. So the locker's cover lives in the overlay whenever it is
// mapped: from the start where a compositing manager runs (it holds the
// overlay and paints the screen there), and otherwise from the moment the
// locker sees another client map it. In the overlay the cover is restacked
// above whatever else is mapped there, and the overlay is kept mapped while
// the locker holds the screen.
#include "platform/linux/x11/SessionState.h"

#include "platform/linux/x11/XErrors.h"

#include <X11/Xlibint.h>
#include <X11/extensions/Xcomposite.h>

#include <string>

// The overlay window belongs to the X server itself, as the root does:
// its number carries no client's bits. A window of a client (one mapped and
// destroyed at once among them) is never taken for it, and no round trip is
// made for any of them, however many are mapped.
void WindowSession::State::LookForOverlay(Window mapped)
{
    const XID clientBits = ~static_cast<XID>(display->resource_mask);
    if ((mapped & clientBits) == 0 && mapped != root) {
        overlayWanted = true;
        guardSoon = true;
    }
}

void WindowSession::State::GuardOverlay()
{
    if (overlay == 0 && overlayWanted) {
        overlayWanted = false;
        overlay = XCompositeGetOverlayWindow(display, root);
        if (overlay == 0) {
            return;
        }
        XSelectInput(display, overlay, StructureNotifyMask | SubstructureNotifyMask);
        WatchShape(overlay);
        if (window != 0) {
            XReparentWindow(display, window, overlay, 0, 0);
            XMapRaised(display, window);
        }
        return;
    }
    if (overlay == 0) {
        return;
    }
    XWindowAttributes attributes {};
    const int before = x11::TrappedErrors();
    if (XGetWindowAttributes(display, overlay, &attributes) == 0 || x11::TrappedErrors() != before) {
        overlay = 0;  // destroyed by another client: the cover lives in the root again
        return;
    }
    if (attributes.map_state != IsViewable) {
        XMapWindow(display, overlay);
    }
}

bool WindowSession::State::CompositorRunning() const
{
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return selection != None && XGetSelectionOwner(display, selection) != None;
}

void WindowSession::State::TakeOverlayAtOnce()
{
    overlay = XCompositeGetOverlayWindow(display, root);
    if (overlay != 0) {
        XSelectInput(display, overlay, StructureNotifyMask | SubstructureNotifyMask);
        WatchShape(overlay);
    }
}

// Under a compositing manager a locked saver's window lives in the overlay,
// which the compositor holds mapped: looking there shows nothing new.
bool WindowSession::State::FindClassInOverlay(const char* name)
{
    int eventBase = 0, errorBase = 0;
    if (XCompositeQueryExtension(display, &eventBase, &errorBase) == 0 || !CompositorRunning()) {
        return false;
    }
    const Window found = XCompositeGetOverlayWindow(display, root);
    if (found == 0) {
        return false;
    }
    const bool there = FindClass(found, name, 2);
    XCompositeReleaseOverlayWindow(display, found);
    return there;
}
