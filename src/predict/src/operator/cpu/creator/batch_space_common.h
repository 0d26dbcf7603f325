#pragma once
// The pixel movement shared by SpaceToBatch and BatchToSpace: batch item i
// of the batched tensor is block position p = i / N of spatial batch item
// i % N; its pixel (y, x) is spatial pixel (y * b0 + p / b1 - before0,
// x * b1 + p % b1 - before1). Pixels outside the spatial tensor are skipped
// (left zero in the batched tensor).

#include <cstring>

#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// toBatch: spatial -> batched, else batched -> spatial. The batched tensor
// is written in full first with zeros only when it is the destination.
inline void MoveBatchSpace(const Layout4D& spatial, uint8_t* spatialData, const Layout4D& batched,
                           uint8_t* batchedData, int64_t b0, int64_t b1, int64_t before0, int64_t before1,
                           size_t width, bool toBatch) {
    const auto w = static_cast<int64_t>(width);
    for (int64_t i = 0; i < batched.n; ++i) {
        const int64_t n = i % spatial.n;
        const int64_t p = i / spatial.n;
        const int64_t r = p / b1;
        const int64_t s = p % b1;
        for (int64_t y = 0; y < batched.h; ++y) {
            const int64_t sy = y * b0 + r - before0;
            if (sy < 0 || sy >= spatial.h) {
                continue;
            }
            for (int64_t x = 0; x < batched.w; ++x) {
                const int64_t sx = x * b1 + s - before1;
                if (sx < 0 || sx >= spatial.w) {
                    continue;
                }
                for (int64_t c = 0; c < batched.c; ++c) {
                    uint8_t* a = spatialData + spatial.Offset(n, c, sy, sx) * w;
                    uint8_t* b = batchedData + batched.Offset(i, c, y, x) * w;
                    if (toBatch) {
                        std::memcpy(b, a, width);
                    } else {
                        std::memcpy(a, b, width);
                    }
                }
            }
        }
    }
}

}  // namespace tessaloom::predict
