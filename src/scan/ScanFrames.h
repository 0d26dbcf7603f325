#pragma once

// The part of a camera frame that a scanning screen decodes, as a picture.

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/PixelBuffer.h"

struct FrameCrop {
    platform::CGImagePtr image;  // null: nothing to decode
};

// The centred side x side square of the frame (at most the frame's size).
// 4:2:0 frames are cut without copying and converted; packed frames become
// a picture first and are cut from it.
FrameCrop cropCentreSquare(const platform::CMSampleBufferPtr& sampleBuffer, int side);

// The region of a 4:2:0 frame of w x h pixels that a cut area (in points of
// a screen of the given size) selects: the whole frame for a cut area of
// exactly 1080 x 1920, else (cut width x 1080 / W) x (cut height x 1920 / H),
// truncated, limited to the frame and centred in it. Empty when nothing
// remains.
platform::Rect cutAreaPlanarRegion(int w, int h, const platform::Rect& cutArea, platform::Size screen);

// The rectangle of a picture that a cut area selects: the cut area scaled
// by 1080 / W across and 1920 / H down, origin included.
platform::Rect cutAreaImageRect(const platform::Rect& cutArea, platform::Size screen);

// The cut area's part of a frame, by the two rules above.
FrameCrop cropCutArea(const platform::CMSampleBufferPtr& sampleBuffer, const platform::Rect& cutArea,
                      platform::Size screen);
