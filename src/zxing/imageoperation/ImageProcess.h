#pragma once
// The decode engine's door to the image library: resize, local adaptive
// threshold, rotation and the quadratic point fit over the engine's grey
// buffers (rows x cols bytes, row after row, no gaps).
//
// Every operation is total: it never lets an exception out and never reads
// outside its buffers. Any failure (null or too small buffer, non-positive
// size, refused mode, allocation failure, ...) gives an empty pointer, which
// callers treat as a failed attempt. Results are new buffers owned by the
// caller.
//
// Usage:
//   auto small = zxing::ImageProcess::imageResize(gray, rows, cols, rows / 2, cols / 2);
//   auto bin = zxing::ImageProcess::adaptivebinary(gray, rows, cols, 15);
//   auto dims = zxing::makeSharedArray<int>(2);   // {width, height} of the output
//   (*dims)[0] = rows; (*dims)[1] = cols;
//   auto turned = zxing::ImageProcess::imageRotate(gray, rows, cols, dims, 90.0, 1.0);

#include "zxing/common/Array.h"

namespace zxing {

class ImageProcess {
public:
    // Bilinear resize to newRows x newCols. Every side must be at least 4.
    static SharedArray<char> imageResize(const SharedArray<char>& gray, int rows, int cols, int newRows,
                                         int newCols);

    // Local adaptive threshold: 255 where a pixel is at least its local mean
    // (blockSize x blockSize window, clamped to the image) minus 1, else 0.
    // blockSize must be odd and greater than 1.
    static SharedArray<char> adaptivebinary(const SharedArray<char>& gray, int rows, int cols, int blockSize);

    // Rotation by angle degrees about the image centre into a newRows x
    // newCols image (bilinear, black where no source pixel maps).
    static SharedArray<char> imageRotate(const SharedArray<char>& gray, int rows, int cols, int newRows, int newCols,
                                         float angle);

    // Rotation and scaling about the image centre into an image of
    // dims[0] = width by dims[1] = height, which the call rewrites with the
    // size it produced.
    static SharedArray<char> imageRotate(const SharedArray<char>& gray, int rows, int cols,
                                         const SharedArray<int>& dims, double angle, double scale);

    // Least-squares fit of the 14-coefficient quadratic model q0..q13
    //   u = (q0 x + q1 y + q2 x^2 + q3 y^2 + q4) / d,
    //   v = (q5 x + q6 y + q7 x^2 + q8 y^2 + q9) / d,
    //   d = 1 + q10 x + q11 y + q12 x^2 + q13 y^2
    // to n point pairs (x, y) in `from` -> (u, v) in `to` (x, y interleaved).
    // Returns an empty pointer when the system is singular -- fewer than 7
    // pairs, or a normal matrix the LU solve rejects (e.g. degenerate points)
    // -- or when the solution is not finite, so that a caller keeps its
    // projective model instead of sampling through meaningless coefficients.
    static SharedArray<float> quadFitting(SmartArray<float>& from, int n, SmartArray<float>& to);

    // Classic (model-free) code-region search over a rows x cols grey image by
    // the gradient-histogram detectors; defined in the zov_detect_classic
    // library. Returns ten floats per region (left, top, width, height, centre
    // x, centre y, rotated width, rotated height, angle in degrees, kind: 1
    // one-dimensional, 2 two-dimensional, -2 large central square), or an
    // empty pointer when nothing was found or anything failed. variant 0 adds
    // the central square search, any other value a finer two-dimensional
    // pass; connectivity lets bar blocks join their up-left neighbour.
    static SharedArray<float> multiBarcodeDetect(SharedArray<char> gray, int rows, int cols, int variant,
                                                 bool connectivity);
};

}  // namespace zxing

// Local adaptive threshold of a width x height grey image into dst (same
// size): dst = maxValue where src - mean > -ceil(C), else 0, with the mean
// over the blockSize window centred on the pixel, shifted to stay inside the
// image and clipped to it when larger than the image. Sums are 64-bit.
// blockSize must be odd and greater than 1, width and height at least 1 and
// the pointers valid (otherwise vyn::VYNAssertException). Returns 1.
int adaptiveThresholdZOV(const unsigned char* src, unsigned char* dst, int width, int height, int blockSize,
                         double C, int maxValue);
