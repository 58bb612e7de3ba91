// The window's Surface over its image, the parts of it one a monitor, and
// sending what changed to the window.
#include "platform/linux/x11/SessionState.h"

bool WindowSession::State::MakeSurface()
{
    parts.clear();
    partAreas.clear();
    surface.reset();
    if (!image.Make(display, visual, depth, width, height)) {
        return false;
    }
    const PixelFormat format = image.Format();
    if (format == PixelFormat::Unusable) {
        surface = std::make_unique<Surface>(width, height, PixelFormat::Unusable);
    } else {
        surface = std::make_unique<Surface>(width, height, format, image.Pixels(), image.Stride());
    }
    return true;
}

void WindowSession::State::Put(int x, int y, int w, int h)
{
    Send(x, y, w, h);
    Finish();
}

void WindowSession::State::Send(int x, int y, int w, int h)
{
    if (!gone) {
        image.Send(window, gc, x, y, w, h);
    }
}

void WindowSession::State::Finish()
{
    if (!gone) {
        image.Finish();
    }
}

Surface* WindowSession::TheSurface()
{
    return state_->surface.get();
}

std::vector<Surface*> WindowSession::SplitSurface(const std::vector<Area>& areas)
{
    State& s = *state_;
    s.parts.clear();
    s.partAreas.clear();
    std::vector<Surface*> result;
    if (!s.surface) {
        return result;
    }
    for (const Area& area : areas) {
        Surface::Rect part;
        std::unique_ptr<Surface> view = s.surface->Part(area.x, area.y, area.width, area.height, part);
        if (view) {
            s.parts.push_back(std::move(view));
            s.partAreas.push_back(Area {part.x, part.y, part.width, part.height});
            result.push_back(s.parts.back().get());
        }
    }
    return result;
}

void WindowSession::ShowSurface()
{
    State& s = *state_;
    if (!s.surface) {
        return;
    }
    // The changed parts one by one, not their bounding box: the server
    // copies only what changed.
    for (const Surface::Rect& part : s.surface->TakeDamageRects()) {
        s.Send(part.x, part.y, part.width, part.height);
    }
    for (std::size_t i = 0; i < s.parts.size(); ++i) {
        for (const Surface::Rect& part : s.parts[i]->TakeDamageRects()) {
            s.Send(s.partAreas[i].x + part.x, s.partAreas[i].y + part.y, part.width, part.height);
        }
    }
    s.Finish();
}
