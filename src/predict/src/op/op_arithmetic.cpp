/*
 * Shape helpers for broadcasting: text for error messages and rank alignment of the shorter shape.
 */
#include "predict/src/op/op_arithmetic.h"

namespace tessaloom::predict {

std::string ShapeText(const std::vector<int64_t>& shape) {
    std::string text = "[";
    for (size_t i = 0; i < shape.size(); ++i) {
        if (i != 0) {
            text += ",";
        }
        text += std::to_string(shape[i]);
    }
    return text + "]";
}

std::vector<int64_t> AlignShapeRank(const std::vector<int64_t>& shape, const std::vector<int64_t>& longer) {
    std::vector<int64_t> aligned(longer.size(), 1);
    if (shape.size() == 1) {
        for (size_t i = 0; i < longer.size(); ++i) {
            // The first match wins: {4} against {4,3,4} becomes {4,1,1}.
            if (longer[i] == shape[0]) {
                aligned[i] = shape[0];
                return aligned;
            }
        }
    }
    // Needs shape to be no longer than longer, or the offset wraps. A 1-D shape without a match
    // also lands here: {5} against {2,3} becomes {1,5}.
    const size_t offset = longer.size() - shape.size();
    for (size_t i = 0; i < shape.size(); ++i) {
        aligned[offset + i] = shape[i];
    }
    return aligned;
}

}  // namespace tessaloom::predict
