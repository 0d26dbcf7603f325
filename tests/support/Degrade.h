#pragma once
// Deterministic image degradations for reader tests: geometry (scale,
// rotation, perspective), blur, noise, tone changes and damage.
//
// Geometry uses continuous coordinates in which pixel (x, y) covers
// [x, x + 1) x [y, y + 1); a whole image spans [0, width] x [0, height].
// Sampling is bilinear between pixel centres with clamped borders; points
// outside the source get the background grey.

#include <array>
#include <cstdint>

#include "support/GreyImage.h"

namespace zovtest {

struct PointF {
    double x = 0;
    double y = 0;
};

// Plane projective map (row-major 3x3, m[8] normally 1).
struct Homography {
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

    PointF map(PointF p) const;
    Homography inverse() const;  // throws std::invalid_argument when singular
    Homography then(const Homography& next) const;  // next ∘ this
    // The map taking from[i] to to[i] (four points each, no three collinear);
    // throws std::invalid_argument for a degenerate quad.
    static Homography fromQuads(const std::array<PointF, 4>& from, const std::array<PointF, 4>& to);
    static Homography translation(double dx, double dy);
};

// Bilinear sample at continuous position (x, y), clamped to the image.
double sampleBilinear(const GreyImage& img, double x, double y);

// Draws `src` through `srcToDst` into a width x height image of `background`.
GreyImage warp(const GreyImage& src, const Homography& srcToDst, int width, int height, uint8_t background = 255);

enum class ScaleFilter {
    Bilinear,  // point sampling between the four nearest pixels
    Area,      // average of the covered source area (camera-like when shrinking)
};
// Output size is round(width * factor) x round(height * factor), at least 1x1.
GreyImage scale(const GreyImage& src, double factor, ScaleFilter filter = ScaleFilter::Bilinear);
GreyImage scaleTo(const GreyImage& src, int width, int height, ScaleFilter filter = ScaleFilter::Bilinear);

// Adds a border of `grey` (quiet zone, frame).
GreyImage pad(const GreyImage& src, int border, uint8_t grey = 255);
GreyImage pad(const GreyImage& src, int left, int top, int right, int bottom, uint8_t grey = 255);

// Rotates by `degrees` counter-clockwise as displayed, about the centre. The
// canvas grows to hold the whole rotated image; uncovered pixels get the
// background. Multiples of 90 degrees are exact pixel permutations.
GreyImage rotate(const GreyImage& src, double degrees, uint8_t background = 255, Homography* srcToDst = nullptr);

// Maps the image corners (0,0), (w,0), (w,h), (0,h) to dst[0..3] (top-left,
// top-right, bottom-right, bottom-left). width/height <= 0 take the bounding
// box of the corners.
GreyImage warpPerspective(const GreyImage& src, const std::array<PointF, 4>& dst, int width = 0, int height = 0,
                          uint8_t background = 255, Homography* srcToDst = nullptr);
// The image seen by a pinhole camera after turning its plane by `yawDegrees`
// about the vertical axis (positive: the right edge moves away), then
// `pitchDegrees` about the horizontal axis (positive: the bottom edge moves
// away). The camera looks at the centre from `distance` x max(width, height)
// and keeps the centre's scale. The canvas fits the result.
GreyImage tilt(const GreyImage& src, double yawDegrees, double pitchDegrees, double distance = 2.0,
               uint8_t background = 255, Homography* srcToDst = nullptr);

// Separable Gaussian blur, kernel radius ceil(3 sigma), clamped borders.
// sigma <= 0 returns a copy.
GreyImage gaussianBlur(const GreyImage& src, double sigma);
// Adds zero-mean Gaussian noise of the given sigma (grey levels), clamped to
// 0..255. Same seed, same image (the generator is std::mt19937 with our own
// Box-Muller transform, so results do not depend on the standard library).
GreyImage addNoise(const GreyImage& src, double sigma, uint32_t seed);

// Maps 0..255 linearly onto lo..hi (lo > hi inverts).
GreyImage contrast(const GreyImage& src, uint8_t lo, uint8_t hi);
GreyImage brightness(const GreyImage& src, int delta);  // clamped
GreyImage gamma(const GreyImage& src, double g);        // 255 * (v / 255)^g
GreyImage invert(const GreyImage& src);
GreyImage mirror(const GreyImage& src);  // horizontal flip

// A canvas of `grey` with `src` placed at (x, y); parts outside are clipped.
GreyImage placeOnCanvas(const GreyImage& src, int canvasWidth, int canvasHeight, int x, int y, uint8_t grey = 255);
// Copies `src` into `canvas` at (x, y), clipped.
void paste(GreyImage& canvas, const GreyImage& src, int x, int y);
// Fills a rectangle with `grey`, clipped to the image.
void fillRect(GreyImage& img, int x, int y, int width, int height, uint8_t grey);
// Copy of `src` with the rectangle filled (simple damage).
GreyImage damage(const GreyImage& src, int x, int y, int width, int height, uint8_t grey = 255);

}  // namespace zovtest
