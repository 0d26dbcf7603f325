#pragma once

// Plain geometry values (the stand-ins of the platform's points, sizes and
// rectangles). Coordinates have their origin at the top-left corner, y down.

#include <algorithm>
#include <cmath>

namespace platform {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return std::min(x, x + width); }
    double minY() const { return std::min(y, y + height); }
    double maxX() const { return std::max(x, x + width); }
    double maxY() const { return std::max(y, y + height); }
    bool isEmpty() const { return !(width != 0 && height != 0) || std::isnan(width) || std::isnan(height); }

    // The same rectangle with non-negative width and height.
    Rect standardized() const { return {minX(), minY(), maxX() - minX(), maxY() - minY()}; }

    // The smallest rectangle with whole-number edges that contains this one.
    Rect integral() const {
        const Rect s = standardized();
        const double x0 = std::floor(s.x), y0 = std::floor(s.y);
        return {x0, y0, std::ceil(s.x + s.width) - x0, std::ceil(s.y + s.height) - y0};
    }

    // The overlap of two rectangles; an empty rectangle when they do not meet.
    Rect intersection(const Rect& o) const {
        const double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        const double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        if (!(x1 > x0) || !(y1 > y0)) return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // True when `o` lies entirely inside this rectangle.
    bool contains(const Rect& o) const {
        return o.minX() >= minX() && o.minY() >= minY() && o.maxX() <= maxX() && o.maxY() <= maxY();
    }

    bool operator==(const Rect&) const = default;
};

}  // namespace platform
