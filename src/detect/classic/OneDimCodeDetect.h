#pragma once
// Classic detector of one-dimensional codes: blocks whose strong gradients
// share one orientation (the edges of parallel bars) are marked and grouped;
// each group's rectangle is kept when a line across it crosses at least 20
// bar edges.

#include "detect/classic/MultipleCodeDetect.h"

class OneDimCodeDetect : public MultipleCodeDetect {
public:
    using MultipleCodeDetect::MultipleCodeDetect;

    void GradientAnalysis() override;
    bool IsSameOri(int row, int col, int row2, int col2) override;
    void ComputeROI(vyn::Mat_<float, 1>& magnitude) override;
    void OutputResult(vyn::Mat_<float, 1>& magnitude, float* out, int& count) override;
};
