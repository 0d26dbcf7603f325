#pragma once

// The public decode entry points: a picture or a camera sample buffer, one
// code or every code in it. Each call blocks until its decode has run on the
// serial decode queue ("ZovImageProcesser"), so decodes from any number of
// threads run one after the other. Calling them from work running on that
// queue is a programming error (std::logic_error).
//
// Each answer is a decoded code (a dictionary with a non-empty text) or
// nothing: the dictionaries without a text that the bridge
// (ZovImageProcess) gives the scanning screens, with a camera frame's zoom
// and exposure hints, are not passed on.
//
// Pictures decode in photo mode. Sample buffers decode their centre
// 864 x 864 pixels (or the part of it that lies inside a smaller frame):
// 4:2:0 frames in the photo mode the options give, packed BGRA frames in
// camera mode; the result points are relative to that crop.
//
// The largest picture accepted is the picture limit (platform::UIImage:
// 30000 pixels a side, 400 million pixels). A decode holds one grey byte
// per pixel beside the picture's own four (about 2 GB at the limit, 60 MB
// for a 12-megapixel photo) and keeps nothing of it afterwards beyond a
// few recycled buffers of bounded size.

#include "api/ZovResultDictionary.h"
#include "api/ZovScanOptions.h"
#include "platform/Image.h"
#include "platform/InstalledBundle.h"  // registers an installed bundle
#include "platform/PixelBuffer.h"

class ZovBitMap {
public:
    ZovBitMap() = delete;

    // Without options: every format. Options in camera mode are switched to
    // photo mode (the caller's object reads photo mode afterwards).
    static ResultDictPtr bitMapForImage(const platform::UIImagePtr& image, const ZovScanOptionsPtr& options);
    static ResultArrayPtr multiDecodeBitMapForImage(const platform::UIImagePtr& image,
                                                    const ZovScanOptionsPtr& options);

    // The options are only read. Nothing for a sample buffer without an
    // image buffer.
    static ResultDictPtr bitMapForSampleBuffer(const platform::CMSampleBufferPtr& sampleBuffer,
                                               const ZovScanOptionsPtr& options);
    static ResultArrayPtr multiDecodeBitMapForSampleBuffer(const platform::CMSampleBufferPtr& sampleBuffer,
                                                           const ZovScanOptionsPtr& options);
};
