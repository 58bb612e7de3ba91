// The monitors of the display (RandR 1.5's monitors, else Xinerama's heads)
// and its refresh rate.
#include "platform/linux/x11/SessionState.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

// Lists the areas to draw on, trying sources in order and always returning at least one. RandR's
// monitors count only if together they span the root window; otherwise Xinerama's heads are used
// if there are several, and failing that a single area of the window's size. RefreshRate is a
// separate query that shares only the session's display and root.
std::vector<WindowSession::Area> WindowSession::Monitors()
{
    State& s = *state_;
    // Until the window has a size, the display's own size stands in.
    const Area whole {0, 0, s.width > 0 ? s.width : DisplayWidth(s.display, s.screen),
                      s.height > 0 ? s.height : DisplayHeight(s.display, s.screen)};
    int rootWidth = 0, rootHeight = 0;
    ScreenSize(rootWidth, rootHeight);
    const auto add = [](std::vector<Area>& list, const Area& area) {
        // Mirrored outputs can report the same rectangle, which must be listed once; empty areas
        // are dropped.
        if (area.width > 0 && area.height > 0 && std::find(list.begin(), list.end(), area) == list.end()) {
            list.push_back(area);
        }
    };
    // Compares the bounding box of the list with the root: areas at x 0 and 1920, each 1920 wide,
    // reach the right edge of a 3840 root. Gaps inside the box are not noticed.
    const auto covers = [&](const std::vector<Area>& list) {
        int left = rootWidth, top = rootHeight, right = 0, bottom = 0;
        for (const Area& a : list) {
            left = std::min(left, a.x);
            top = std::min(top, a.y);
            right = std::max(right, a.x + a.width);
            bottom = std::max(bottom, a.y + a.height);
        }
        return !list.empty() && left <= 0 && top <= 0 && right >= rootWidth && bottom >= rootHeight;
    };
    std::vector<Area> randr;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // XRRGetMonitors needs RandR 1.5, so the version is checked before the call.
    if (XRRQueryExtension(s.display, &eventBase, &errorBase) && XRRQueryVersion(s.display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(s.display, s.root, True, &count);
        for (int i = 0; monitors != nullptr && i < count; ++i) {
            add(randr, Area {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
        }
        if (monitors != nullptr) {
            XRRFreeMonitors(monitors);
        }
    }
    if (covers(randr)) {
        // A single monitor is replaced by the window's own area.
        return randr.size() > 1 ? randr : std::vector<Area> {whole};
    }
    std::vector<Area> heads;
    if (XineramaQueryExtension(s.display, &eventBase, &errorBase) && XineramaIsActive(s.display)) {
        int count = 0;
        XineramaScreenInfo* screens = XineramaQueryScreens(s.display, &count);
        for (int i = 0; screens != nullptr && i < count; ++i) {
            add(heads, Area {screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
        }
        if (screens != nullptr) {
            XFree(screens);
        }
    }
    if (heads.size() > 1) {
        return heads;
    }
    return {whole};
}

// Returns the rate in hertz, or 0 when RandR is absent or reports none, so a caller must handle 0
// before dividing by it.
double WindowSession::RefreshRate()
{
    State& s = *state_;
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(s.display, &eventBase, &errorBase)) {
        return 0;
    }
    XRRScreenConfiguration* config = XRRGetScreenInfo(s.display, s.root);
    if (config == nullptr) {
        return 0;
    }
    // Read before the configuration that holds it is freed.
    const short rate = XRRConfigCurrentRate(config);
    XRRFreeScreenConfigInfo(config);
    return rate > 0 ? rate : 0;
}
