// The window's Surface over its image, the parts of it one a monitor, and
// sending what changed to the window.
#include "platform/linux/x11/SessionState.h"

bool WindowSession::State::MakeSurface()
{
    parts.Clear();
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
    return state_->parts.Split(state_->surface.get(), areas);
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
    for (const Surface::Rect& part : s.parts.TakeDamageRects()) {
        s.Send(part.x, part.y, part.width, part.height);
    }
    s.Finish();
}
