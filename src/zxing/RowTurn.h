#pragma once
// The turn of a PDF417 symbol's rows, measured on the picture itself.
//
// The region detector's angle for a PDF417 is often several degrees off,
// now and then twenty or more, while the reader follows rows only within a
// few degrees of level (further with the levelled copy, within about 15).
// The symbol says its own turn: the edges of its bars, and of the start and
// stop patterns that run the symbol's whole height, all cross the rows at
// right angles, so the grey-level gradient points along the rows far more
// often than across them. The strongest direction of a histogram of
// gradient directions is the rows' direction. A one-dimensional code's bars
// say the direction of its scan rows the same way.

#include <cstdint>
#include <optional>

namespace zxing {

class RowTurn {
public:
    // Below kMinCorrection degrees between the measure and the detector's
    // angle the detector's angle stands; past kMaxCorrection the measure is
    // dropped (see measure).
    static constexpr float kMinCorrection = 2.0f;
    static constexpr float kMaxCorrection = 45.0f;

    // The region angle (degrees, the turn that levels the rows, as the
    // detector gives it) measured in the w x h grey pixels at `grey` (rows
    // `stride` bytes apart), taken within 90 degrees of `regionAngle` so that
    // the detector's choice of which way up is kept. Empty when the picture
    // shows no clear direction (too few edges, or edges in all directions),
    // and when the measure lies more than kMaxCorrection from `regionAngle`:
    // a symbol of few columns may show the edges between its rows as
    // strongly as its bars, and rows and columns are then told apart by the
    // detector alone.
    // With minDominance, the edges along the measured direction must weigh
    // that many times those a quarter turn from it, or the answer is empty:
    // a symbol of rows shows its bars' edges far more than its rows' edges,
    // a grid of square modules shows both alike. maxCorrection replaces
    // kMaxCorrection (90 takes any direction, within a quarter turn of
    // `regionAngle`).
    static std::optional<float> measure(const uint8_t* grey, int w, int h, int stride, float regionAngle,
                                        double minDominance = 0.0, float maxCorrection = kMaxCorrection);
};

}  // namespace zxing
