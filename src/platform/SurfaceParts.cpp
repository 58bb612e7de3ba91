// The window's Surface split into one surface a monitor, and the parts'
// damage carried back into the whole surface's coordinates.
#include "platform/SurfaceParts.h"

#include <algorithm>

namespace {

bool IsEmpty(const Surface::Rect& r)
{
    return r.width <= 0 || r.height <= 0;
}

}  // namespace

// Works with exclusive right and bottom edges: x 0 width 10 joined with x 20 width 5 gives x1 =
// max(10, 25) = 25, so x 0 width 25, the gap included.
Surface::Rect BoundingRect(const Surface::Rect& a, const Surface::Rect& b)
{
    // Two empty inputs give a fresh rectangle rather than a, which may have no size but still
    // carry a position.
    if (IsEmpty(b)) {
        return IsEmpty(a) ? Surface::Rect {} : a;
    }
    if (IsEmpty(a)) {
        return b;
    }
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width);
    const int y1 = std::max(a.y + a.height, b.y + b.height);
    return Surface::Rect {x0, y0, x1 - x0, y1 - y0};
}

std::vector<Surface*> SurfaceParts::Split(Surface* whole, const std::vector<WindowSession::Area>& areas)
{
    // Runs before the null check, so pointers from an earlier Split are dead after any call, even
    // one that returns nothing.
    Clear();
    std::vector<Surface*> result;
    if (whole == nullptr) {
        return result;
    }
    for (const WindowSession::Area& area : areas) {
        Surface::Rect place;
        std::unique_ptr<Surface> view = whole->Part(area.x, area.y, area.width, area.height, place);
        if (view) {
            // Both vectors grow together, which keeps places_[i] the position of parts_[i]. A
            // skipped area adds to neither, so an index into the result need not be the index of
            // its area.
            parts_.push_back(std::move(view));
            places_.push_back(place);
            result.push_back(parts_.back().get());
        }
    }
    return result;
}

void SurfaceParts::Clear()
{
    parts_.clear();
    places_.clear();
}

std::vector<Surface::Rect> SurfaceParts::TakeDamageRects()
{
    std::vector<Surface::Rect> rects;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        for (Surface::Rect r : parts_[i]->TakeDamageRects()) {
            r.x += places_[i].x;
            r.y += places_[i].y;
            rects.push_back(r);
        }
    }
    return rects;
}

Surface::Rect SurfaceParts::TakeDamage()
{
    Surface::Rect changed;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        Surface::Rect r = parts_[i]->TakeDamage();
        // An empty rectangle is shifted too, but BoundingRect judges by size alone, so it still
        // adds nothing.
        r.x += places_[i].x;
        r.y += places_[i].y;
        changed = BoundingRect(changed, r);
    }
    return changed;
}
