/*
 * Computes row-major strides and repeats a tensor along its axes by copying bytes. TileBytes
 * checks its arguments and works out the slice sizes per axis, then TileAxis recurses from the
 * first axis inwards, writing one block and filling the repetitions from it.
 */
#include "predict/src/operator/cpu/common/compute_strides.h"

#include <algorithm>
#include <cstring>

namespace tessaloom::predict {

// {2, 3, 4} gives {12, 4, 1}. An extent of 0 makes the strides of all earlier axes 0.
std::vector<uint64_t> ComputeStrides(const std::vector<int64_t>& shape) {
    std::vector<uint64_t> strides(shape.size());
    uint64_t stride = 1;
    for (std::size_t i = shape.size(); i > 0; --i) {
        strides[i - 1] = stride;
        stride *= static_cast<uint64_t>(shape[i - 1]);
    }
    return strides;
}

namespace {

// Holds references to the caller's vectors, so a plan must not outlive the TileBytes call that
// built it.
struct TilePlan {
    const std::vector<int64_t>& shape;
    const std::vector<int64_t>& multiples;
    std::vector<std::size_t> inSlice;   // bytes of one index of axis i in src
    std::vector<std::size_t> outSlice;  // the same in dst
    std::vector<bool> plain;            // no repetition on axes i and later
};

// The block of axes d and later: the input's slices, then copies of them.
void TileAxis(const TilePlan& p, const uint8_t* src, uint8_t* dst, std::size_t d) {
    const auto len = static_cast<std::size_t>(p.shape[d]);
    // With no repetition from here on, source and destination have the same layout and one copy
    // covers the remaining axes.
    if (p.plain[d]) {
        std::memcpy(dst, src, len * p.inSlice[d]);
        return;
    }
    if (d + 1 == p.shape.size()) {
        std::memcpy(dst, src, len * p.inSlice[d]);
    } else {
        for (std::size_t i = 0; i < len; ++i) {
            TileAxis(p, src + i * p.inSlice[d], dst + i * p.outSlice[d], d + 1);
        }
    }
    const std::size_t block = len * p.outSlice[d];
    const std::size_t total = block * static_cast<std::size_t>(p.multiples[d]);
    // The written part doubles each round: a block of 4 bytes and a total of 20 take copies of 4,
    // 8 and 4 bytes. Since n is at most done, source and target do not overlap.
    for (std::size_t done = block; done < total;) {
        const std::size_t n = std::min(done, total - done);
        std::memcpy(dst + done, dst, n);
        done += n;
    }
}

}  // namespace

bool TileBytes(const uint8_t* src, uint8_t* dst, const std::vector<int64_t>& inShape,
               const std::vector<int64_t>& multiples, std::size_t width) {
    const std::size_t rank = inShape.size();
    if (multiples.size() != rank) {
        return false;
    }
    bool empty = false;
    for (std::size_t i = 0; i < rank; ++i) {
        if (inShape[i] < 0 || multiples[i] < 0) {
            return false;
        }
        empty = empty || inShape[i] == 0 || multiples[i] == 0;
    }
    // Has to return before TileAxis, which writes a block once even where the multiple is 0.
    if (empty) {
        return true;
    }
    if (rank == 0) {
        std::memcpy(dst, src, width);
        return true;
    }
    TilePlan plan{inShape, multiples, std::vector<std::size_t>(rank), std::vector<std::size_t>(rank),
                  std::vector<bool>(rank)};
    std::size_t in = width;
    std::size_t out = width;
    bool plain = true;
    // Runs from the last axis because a slice is the product of the later extents. Shape {2, 3},
    // multiples {1, 2} and width 4 give inSlice {12, 4} and outSlice {24, 4}.
    for (std::size_t i = rank; i-- > 0;) {
        plan.inSlice[i] = in;
        plan.outSlice[i] = out;
        plain = plain && multiples[i] == 1;
        plan.plain[i] = plain;
        in *= static_cast<std::size_t>(inShape[i]);
        out *= static_cast<std::size_t>(inShape[i] * multiples[i]);
    }
    TileAxis(plan, src, dst, 0);
    return true;
}

}  // namespace tessaloom::predict
