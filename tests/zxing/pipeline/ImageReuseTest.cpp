/*
 * Drives the getters of ImageReuse through one table, which binds each getter to the way its
 * variant is built and to whether clearReuseImage drops it. The cached variants live in the
 * ImageReuse object, so a test makes one cache to observe reuse and a fresh one where calls must
 * not influence each other. Pixels are compared with the same build made directly, without a
 * cache, and object addresses tell a stored variant from a rebuilt one. The gamma and grey
 * transforms are also checked against worked numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PipelineTestImages.h"
#include "zxing/ImageResize.h"
#include "zxing/ImageReuse.h"
#include "zxing/common/Exception.h"

namespace pipeline_image_reuse_test {

using namespace zxing;
using pipelinetest::bitmapOf;
using pipelinetest::greyOf;
using pipelinetest::pattern;
using zovtest::GreyImage;

namespace {

// Says how a slot's picture is made, which the getter names do not reliably tell:
// getResized1080Hybrid is bilinear but getResizedCrop500Hybrid is linear, and
// getResized1080GammaRot90 expects plain gamma with no turn.
enum class Build { Linear, Bilinear, Gamma, GrayEnh };

struct Slot {
    const char* name;
    bool region;  // dropped by clearReuseImage
    Build build;
    // One signature for all getters; those that do not resize are wrapped so that the factor is
    // ignored.
    std::function<Ref<BinaryBitmap>(ImageReuse&, const Ref<BinaryBitmap>&, float)> get;
};

// The getter's name is used twice, once turned into text for failure messages and once as the
// member to call, so the two cannot drift apart.
#define RESIZING(getter, region, build) \
    Slot { #getter, region, build, [](ImageReuse& c, const Ref<BinaryBitmap>& b, float f) { return c.getter(b, f); } }
#define PIXELWISE(getter, region, build) \
    Slot { #getter, region, build, [](ImageReuse& c, const Ref<BinaryBitmap>& b, float) { return c.getter(b); } }

// The sixteen slots in declaration order.
const std::vector<Slot>& slots() {
    // Built on the first call and then kept, so positions are stable. The tests rely on this when
    // they match slots by index with a vector of earlier results.
    static const std::vector<Slot> all = {
        RESIZING(getResized1080, false, Build::Linear),
        RESIZING(getResized1080Hybrid, false, Build::Bilinear),
        PIXELWISE(getResized1080Gamma, false, Build::Gamma),
        PIXELWISE(getResized1080GammaRot90, false, Build::Gamma),
        PIXELWISE(getResized1080GrayEnh, false, Build::GrayEnh),
        RESIZING(getResized800, false, Build::Linear),
        RESIZING(getResizedCrop800, true, Build::Linear),
        RESIZING(getResized500, false, Build::Linear),
        RESIZING(getResizedCrop500Hybrid, true, Build::Linear),
        RESIZING(getResizedCrop500, true, Build::Linear),
        RESIZING(getResizedCrop500NoRotate, true, Build::Linear),
        PIXELWISE(getResizedCrop500GrayEnh, true, Build::GrayEnh),
        RESIZING(getResizedCrop250, true, Build::Linear),
        PIXELWISE(getResizedCrop250Gamma, true, Build::Gamma),
        PIXELWISE(getResizedCrop250GrayEnh, true, Build::GrayEnh),
        RESIZING(getResizedCrop128, true, Build::Linear),
    };
    return all;
}

// Serves as the yardstick for a getter: it makes the same variant with no cache in between, and
// passes on whatever the build throws.
Ref<BinaryBitmap> direct(Build build, const Ref<BinaryBitmap>& b, float f) {
    switch (build) {
        case Build::Linear: return ImageResize::resizeBinaryBitmap(b, f);
        case Build::Bilinear: return ImageResize::resizeBinaryBitmapNew(b, f);
        case Build::Gamma: return ImageReuse::gammaCorrect(b);
        case Build::GrayEnh: return ImageReuse::grayEnhancement(b);
    }
    return Ref<BinaryBitmap>();
}

bool isResizing(Build build) { return build == Build::Linear || build == Build::Bilinear; }

bool isHybridOverWholePlanarSource(const Ref<BinaryBitmap>& b) {
    return dynamic_cast<HybridBinarizer*>(b->getBinarizer().get()) != nullptr &&
           dynamic_cast<PlanarYUVLuminanceSource*>(b->getLuminanceSource().get()) != nullptr &&
           b->getSource()->size_ == b->getWidth() * b->getHeight();
}

// Gives a picture one pixel high. Values must lie within 0 to 255, since the cast wraps others
// around, 256 to 0 for instance.
GreyImage rowOf(std::initializer_list<int> values) {
    GreyImage img(static_cast<int>(values.size()), 1, 0);
    int x = 0;
    for (int v : values) img.at(x++, 0) = static_cast<uint8_t>(v);
    return img;
}

}  // namespace

TEST(ImageReuse, EachSlotBuildsItsVariantFromTheGivenBitmap) {
    const GreyImage img = pattern(216, 120, 21);
    const Ref<BinaryBitmap> source = bitmapOf(img);
    // Factors as a stage would compute them for each working size.
    for (const Slot& slot : slots()) {
        // A new cache for each slot, so nothing built for an earlier one can answer the call.
        ImageReuse cache;
        // Covers both directions: 0.8 enlarges 216x120 to 270x150, and 1.6 reduces it to 135x75.
        const float f = slot.build == Build::Bilinear ? 0.8f : 1.6f;
        const Ref<BinaryBitmap> got = slot.get(cache, source, f);
        const Ref<BinaryBitmap> expected = direct(slot.build, source, f);
        const int w = isResizing(slot.build) ? static_cast<int>(216 / f) : 216;
        const int h = isResizing(slot.build) ? static_cast<int>(120 / f) : 120;
        EXPECT_EQ(got->getWidth(), w) << slot.name;
        EXPECT_EQ(got->getHeight(), h) << slot.name;
        EXPECT_EQ(greyOf(got), greyOf(expected)) << slot.name;
        // The comparison above would miss an error inside the resize itself, as both sides run the
        // same code; this one has a separate source.
        if (slot.build == Build::Linear) {
            EXPECT_EQ(greyOf(got), pipelinetest::vynLinear(img, w, h)) << slot.name;
        }
        EXPECT_TRUE(isHybridOverWholePlanarSource(got)) << slot.name;
        EXPECT_NE(got.get(), source.get()) << slot.name;
    }
}

TEST(ImageReuse, EachSlotIsBuiltOnceAndTheFirstCallDecides) {
    const Ref<BinaryBitmap> first = bitmapOf(pattern(100, 80, 1));
    const Ref<BinaryBitmap> other = bitmapOf(pattern(60, 40, 2));
    ImageReuse cache;
    std::vector<Ref<BinaryBitmap>> built;
    // All slots are filled in one cache before any is asked again, so a slot overwriting another's
    // variant would be noticed in the loop below.
    for (const Slot& slot : slots()) built.push_back(slot.get(cache, first, 2.0f));
    for (std::size_t i = 0; i < slots().size(); ++i) {
        const Slot& slot = slots()[i];
        // Another bitmap and factor are ignored: the same object comes back.
        const Ref<BinaryBitmap> again = slot.get(cache, other, 3.0f);
        EXPECT_EQ(again.get(), built[i].get()) << slot.name;
        if (isResizing(slot.build)) {
            // The first call's 100x80 at factor 2 gives 50x40; a rebuild from the second bitmap at
            // factor 3 would be 20x13.
            EXPECT_EQ(again->getWidth(), 50) << slot.name;
            EXPECT_EQ(again->getHeight(), 40) << slot.name;
        }
        // Slots are independent: no two share a variant object.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(built[i].get(), built[j].get()) << slot.name;
    }
}

TEST(ImageReuse, Crop500KeepsItsFirstFactor) {
    const Ref<BinaryBitmap> region = bitmapOf(pattern(300, 240, 4));
    ImageReuse cache;
    const Ref<BinaryBitmap> a = cache.getResizedCrop500(region, 2.0f);
    const Ref<BinaryBitmap> b = cache.getResizedCrop500(region, 3.0f);
    EXPECT_EQ(a.get(), b.get());
    // 300 / 2 = 150 stands, although the second call asked for a factor that would give 100.
    EXPECT_EQ(b->getWidth(), 150);
    EXPECT_EQ(b->getHeight(), 120);
}

TEST(ImageReuse, ClearDropsOnlyTheRegionVariants) {
    const Ref<BinaryBitmap> whole = bitmapOf(pattern(120, 100, 5));
    const Ref<BinaryBitmap> nextRegion = bitmapOf(pattern(80, 64, 6));
    ImageReuse cache;
    // Holding these references keeps the dropped variants alive. Otherwise a new variant could be
    // allocated at a freed address, and the comparison of addresses would fail by chance.
    std::vector<Ref<BinaryBitmap>> before;
    for (const Slot& slot : slots()) before.push_back(slot.get(cache, whole, 2.0f));
    cache.clearReuseImage();
    int kept = 0;
    for (std::size_t i = 0; i < slots().size(); ++i) {
        const Slot& slot = slots()[i];
        const Ref<BinaryBitmap> after = slot.get(cache, nextRegion, 2.0f);
        if (slot.region) {
            EXPECT_NE(after.get(), before[i].get()) << slot.name;
            // The new region is 80 wide, so a rebuilt variant is 40 wide if it is resized at
            // factor 2 and 80 if only its pixels change.
            EXPECT_EQ(after->getWidth(), isResizing(slot.build) ? 40 : 80) << slot.name;
            EXPECT_EQ(greyOf(after), greyOf(direct(slot.build, nextRegion, 2.0f))) << slot.name;
        } else {
            ++kept;
            EXPECT_EQ(after.get(), before[i].get()) << slot.name;
        }
    }
    // Guards the table as well: a wrongly set region flag would change this count. The other nine
    // of the sixteen slots are rebuilt.
    EXPECT_EQ(kept, 7);
}

TEST(ImageReuse, FactorOneStoresTheGivenBitmap) {
    const Ref<BinaryBitmap> b = bitmapOf(pattern(64, 48, 8));
    ImageReuse cache;
    for (const Slot& slot : slots()) {
        // The gamma and grey slots ignore the factor and build a new picture, so the rule does not
        // apply to them. The resizing slots all end up holding one and the same object here.
        if (!isResizing(slot.build)) continue;
        EXPECT_EQ(slot.get(cache, b, 1.0f).get(), b.get()) << slot.name;
    }
}

TEST(ImageReuse, FailedBuildStoresNothing) {
    const Ref<BinaryBitmap> b = bitmapOf(pattern(64, 48, 9));
    ImageReuse cache;
    // Factor 100 leaves no pixel: the attempt fails and the slot stays empty.
    EXPECT_THROW(cache.getResizedCrop128(b, 100.0f), IllegalArgumentException);
    EXPECT_THROW(cache.getResized1080Hybrid(b, 100.0f), IllegalArgumentException);
    EXPECT_THROW(cache.getResized1080Gamma(Ref<BinaryBitmap>()), IllegalArgumentException);
    // A usable factor on the same cache now succeeds with 64 / 2 = 32. Had the failed attempt left
    // anything behind, this call would return that and not build.
    const Ref<BinaryBitmap> ok = cache.getResizedCrop128(b, 2.0f);
    EXPECT_EQ(ok->getWidth(), 32);
    EXPECT_EQ(cache.getResized1080Hybrid(b, 2.0f)->getWidth(), 32);
    EXPECT_EQ(greyOf(cache.getResized1080Gamma(b)), greyOf(ImageReuse::gammaCorrect(b)));
}

TEST(ImageReuse, VariantsAreSafeForEverySmallSize) {
    // Every size from 1 to 8 a side through every slot: a correct variant
    // or a refusal, never a read outside a buffer.
    for (int w = 1; w <= 8; ++w) {
        for (int h = 1; h <= 8; ++h) {
            const Ref<BinaryBitmap> b = bitmapOf(pattern(w, h, static_cast<uint32_t>(w * 16 + h)));
            for (const Slot& slot : slots()) {
                for (float f : {0.5f, 2.0f}) {
                    // Needed for each factor too: a variant stored for 0.5 would otherwise be
                    // returned for 2.0.
                    ImageReuse fresh;
                    Ref<BinaryBitmap> expected;
                    bool refused = false;
                    try {
                        // The direct build decides whether a refusal is expected, so the size
                        // limits are not repeated here. The getter must then fail as well, though
                        // the kind of exception is not compared.
                        expected = direct(slot.build, b, f);
                    } catch (const std::exception&) {
                        refused = true;
                    }
                    if (refused) {
                        EXPECT_THROW(slot.get(fresh, b, f), std::exception) << slot.name << " " << w << "x" << h;
                    } else {
                        EXPECT_EQ(greyOf(slot.get(fresh, b, f)), greyOf(expected)) << slot.name << " " << w << "x" << h;
                    }
                }
            }
        }
    }
}

TEST(ImageReuse, GammaTableEndpointsAndMonotony) {
    EXPECT_EQ(ImageReuse::GAMMA_CORRECTION_LUT[0], 0);
    EXPECT_EQ(ImageReuse::GAMMA_CORRECTION_LUT[255], 254);
    // Equal neighbours are allowed, since the table has flat stretches: 0 and 19 both map to 0.
    for (int v = 1; v < 256; ++v) EXPECT_LE(ImageReuse::GAMMA_CORRECTION_LUT[v - 1], ImageReuse::GAMMA_CORRECTION_LUT[v]) << v;
}

TEST(ImageReuse, GammaCorrectionMapsThroughTheTable) {
    const GreyImage img = rowOf({19, 20, 128, 255, 0, 64, 96, 200, 224});
    const Ref<BinaryBitmap> out = ImageReuse::gammaCorrect(bitmapOf(img));
    EXPECT_TRUE(isHybridOverWholePlanarSource(out));
    // 19 and 20 lie on either side of the step where the table leaves 0. The order of the row is
    // kept, so each result can be read against the input at the same place.
    EXPECT_EQ(greyOf(out), rowOf({0, 1, 64, 254, 0, 15, 35, 156, 196}));
}

TEST(ImageReuse, GrayEnhancementStretchesTheSCurve) {
    struct Case {
        const char* name;
        GreyImage in, out;
    };
    // With l = v / 255, the curve is 2 * l^2 in the lower half and 1 - 2 * (1 - l)^2 in the upper.
    // The darkest and brightest results are then spread to 0 and 255: 102 is l = 0.4, giving 0.32,
    // then 0.24 / 0.84 * 255 = 72.86, cut to 72. A flat picture has no spread to divide by and
    // comes out as all zeros, whatever its level.
    const Case cases[] = {
        // Curve: 51 -> 0.08, 102 -> 0.32, 128 -> 0.50392, 204 -> 0.92; then
        // (l - 0.08) / 0.84 * 255, truncated.
        {"four levels", rowOf({51, 102, 128, 204}), rowOf({0, 72, 128, 255})},
        {"black and white", rowOf({0, 255, 255, 0}), rowOf({0, 255, 255, 0})},
        {"flat grey", GreyImage(5, 3, 100), GreyImage(5, 3, 0)},
        {"flat white", GreyImage(2, 2, 255), GreyImage(2, 2, 0)},
        {"one pixel", GreyImage(1, 1, 42), GreyImage(1, 1, 0)},
        // 0 -> 0, 64 -> 2 * 0.25098^2 = 0.12598 -> 32.1, 255 -> 1.
        {"dark half", rowOf({0, 64, 255}), rowOf({0, 32, 255})},
    };
    for (const auto& c : cases) {
        const Ref<BinaryBitmap> out = ImageReuse::grayEnhancement(bitmapOf(c.in));
        EXPECT_TRUE(isHybridOverWholePlanarSource(out)) << c.name;
        EXPECT_EQ(greyOf(out), c.out) << c.name;
    }
}

TEST(ImageReuse, GrayEnhancementKeepsAnImageWithoutPixels) {
    auto buffer = std::make_shared<SmartArray<char>>(1);
    // The window is 0 wide and 1 high, so there is no darkest or brightest pixel to stretch
    // between, and the given bitmap itself comes back.
    Ref<LuminanceSource> empty(new PlanarYUVLuminanceSource(buffer, 0, 1, 0, 0, 0, 1, false));
    Ref<BinaryBitmap> b(new BinaryBitmap(Ref<Binarizer>(new HybridBinarizer(empty))));
    EXPECT_EQ(ImageReuse::grayEnhancement(b).get(), b.get());
}

TEST(ImageReuse, PixelTransformsLeaveTheInputAlone) {
    const GreyImage img = pattern(30, 20, 12);
    const Ref<BinaryBitmap> b = bitmapOf(img);
    // The results are dropped on purpose: only the input matters here, and a transform that wrote
    // into the buffer it reads would change b.
    ImageReuse::gammaCorrect(b);
    ImageReuse::grayEnhancement(b);
    EXPECT_EQ(greyOf(b), img);
}

}  // namespace pipeline_image_reuse_test
