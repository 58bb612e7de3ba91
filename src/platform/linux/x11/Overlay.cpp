// The Composite overlay window: a child of the root that is not among its
// children and is drawn above all of them. A client that maps it (any
// client may ask for it) covers every window of the root, the locker's
// cover too. So when the locker sees it mapped, it takes the overlay itself
// and moves the cover into it, where it is restacked above whatever else is
// mapped there, and keeps it mapped while it holds the screen.
#include "platform/linux/x11/SessionState.h"

#include "platform/linux/x11/XErrors.h"

#include <X11/extensions/Xcomposite.h>

// A window mapped as a child of the root but not among the root's children
// is the overlay window.
void WindowSession::State::LookForOverlay(Window mapped)
{
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) {
        return;
    }
    bool listed = false;
    for (unsigned i = 0; i < count && !listed; ++i) {
        listed = children[i] == mapped;
    }
    if (children != nullptr) {
        XFree(children);
    }
    if (!listed) {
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
