// Surfaces over parts of a window's Surface (one a monitor), sharing its
// pixels, and where each part lies in it: what a backend's SplitSurface
// hands out, and what its ShowSurface sends of them. Every backend keeps one
// beside the window's Surface.
#pragma once

#include "platform/Surface.h"
#include "platform/WindowSession.h"

#include <memory>
#include <vector>

class SurfaceParts {
public:
    // Replaces the parts with surfaces over the areas of whole, each area
    // clipped to it; an area that misses it gives no part, and so does every
    // area when whole is null or has no pixels. The parts, in the order of
    // their areas; they live until the next Split or Clear.
    std::vector<Surface*> Split(Surface* whole, const std::vector<WindowSession::Area>& areas);
    // Drops the parts: before the whole surface goes or is made anew.
    void Clear();
    bool Empty() const { return parts_.empty(); }

    // What changed on the parts since the last call, in the whole surface's
    // coordinates: each part's TakeDamageRects in turn.
    std::vector<Surface::Rect> TakeDamageRects();
    // The same as one rectangle holding every part's TakeDamage; empty when
    // nothing changed.
    Surface::Rect TakeDamage();

private:
    std::vector<std::unique_ptr<Surface>> parts_;
    std::vector<Surface::Rect> places_;  // each part's rectangle in the whole surface
};

// The smallest rectangle holding both; an empty rectangle (width or height
// below 1) adds nothing, and two give an empty one.
Surface::Rect BoundingRect(const Surface::Rect& a, const Surface::Rect& b);
