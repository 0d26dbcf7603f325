#pragma once
// Classic detector of two-dimensional codes: blocks with two roughly
// perpendicular edge directions (module edges) are marked and grouped; each
// group's closed gradient mask is fitted with a rotated rectangle.
// MorphologyROI also looks for one large square code in the middle of the
// image.

#include "detect/classic/MultipleCodeDetect.h"

class TwoDimCodeDetect : public MultipleCodeDetect {
public:
    using MultipleCodeDetect::MultipleCodeDetect;

    void GradientAnalysis() override;
    bool IsSameOri(int row, int col, int row2, int col2) override;
    void ComputeROI(vyn::Mat_<float, 1>& magnitude) override;
    void OutputResult(vyn::Mat_<float, 1>& magnitude, float* out, int& count) override;
    void MorphologyROI(vyn::Mat_<float, 1>& magnitude, float* out, int& count);

    // 1 when bins a and b are 90 degrees apart, 0 when equal or 180 apart.
    static float ortho(int a, int b);

private:
    // Turns the chosen rectangle r of a crop at (x, y) into a record.
    void appendRecord(const vyn::RotatedRect& r, int x, int y, float kind, float* out, int& count) const;
};
