// Dense QR Codes (versions 20 to 40) in phone photos: their modules of a
// few pixels blur into grey on the ladder's 800-pixel copy and the region
// reading's 500-pixel copy. Photo mode reads them at full resolution, from
// the detected region and from the whole picture.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/HardScenes.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/DecodeProcessor.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/pipeline/PipelineDecodeSupport.h"

namespace pipeline_dense_qr_photo_test {

using namespace zxing;
using namespace pipelinetest;

namespace {

struct Scenes {
    std::vector<zovtest::DenseQrScene> scenes;
};

const Scenes& scenes() {
    static const Scenes s = [] {
        Scenes out;
        // Versions 37 and 40 at modules of 3 pixels: regions of 600 pixels
        // and more, read at 500 pixels by the region ladder.
        for (int i = 0; i < 2; ++i)
            out.scenes.push_back(zovtest::makeDenseQrScene(20261216u, i, true, 37 + 3 * i, 3.0));
        return out;
    }();
    return s;
}

// Photos whose region reading needs the full resolution: version 39 at
// modules of 2.8 and 3.4 pixels, curled, tilted, blurred, JPEG.
const std::vector<zovtest::DenseQrScene>& regionScenes() {
    static const std::vector<zovtest::DenseQrScene> s = [] {
        std::vector<zovtest::DenseQrScene> out;
        for (int i : {1, 12}) out.push_back(zovtest::makeDenseQrScene(20240611u, i));
        return out;
    }();
    return s;
}

// Every corner of a read code on the printed label, in picture coordinates.
void expectOnLabel(const Ref<Result>& r, const zovtest::DenseQrScene& scene) {
    for (int i = 0; i < r->getResultPoints().size(); ++i) {
        const Ref<ResultPoint>& p = r->getResultPoints()[i];
        EXPECT_GE(p->getX(), scene.labelX - 2);
        EXPECT_LE(p->getX(), scene.labelX + scene.labelWidth + 2);
        EXPECT_GE(p->getY(), scene.labelY - 2);
        EXPECT_LE(p->getY(), scene.labelY + scene.labelHeight + 2);
    }
}

// The scene's label given as a QR Code region turned by `angle` degrees,
// read by the QR Code region reading in photo mode.
Ref<Result> decodeLabelRegion(const zovtest::DenseQrScene& scene, float angle) {
    const GreyImage& p = scene.photo;
    resetProcessState();
    DecodeMultiCodes::setConfig(photoOption(p));
    Ref<DecodeProcessor> processor(new DecodeProcessor(Ref<LuminanceSource>(new PlanarYUVLuminanceSource(
        zovtest::toSmartArray(p), p.width, p.height, 0, 0, p.width, p.height, false))));
    Ref<MultiDetectorResult> region =
        regionRect(static_cast<float>(scene.labelX), static_cast<float>(scene.labelY),
                   static_cast<float>(scene.labelWidth), static_cast<float>(scene.labelHeight), 1.0f, 0.9f, angle);
    processor->cropAndRotate(region);
    return processor->decodeQR(DecodeHints::QR_HINT, region);
}

Ref<Result> decodePhoto(const zovtest::DenseQrScene& scene) {
    resetProcessState();
    return DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(scene.photo), photoOption(scene.photo));
}

}  // namespace

TEST(DenseQrPhotoTest, WholePictureAtFullResolutionReadsWithoutADetector) {
    ScopedDetector none(nullptr);
    for (const zovtest::DenseQrScene& scene : scenes().scenes) {
        SCOPED_TRACE(scene.describe);
        Ref<Result> r = decodePhoto(scene);
        EXPECT_EQ(textOf(r), scene.text);
        if (hasText(r)) expectOnLabel(r, scene);
    }
}

// The detector's QR Code region is read at full resolution, enlarged, when
// its 500-pixel working copy gives nothing.
TEST(DenseQrPhotoTest, RegionAtFullResolutionReads) {
    for (const zovtest::DenseQrScene& scene : regionScenes()) {
        SCOPED_TRACE(scene.describe);
        Ref<Result> r = decodeLabelRegion(scene, 0.0f);
        EXPECT_EQ(textOf(r), scene.text);
        if (hasText(r)) expectOnLabel(r, scene);
    }
}

// In perspective a dense code has no one angle, and its turned crop reads
// at some turns only: neither reads from its crop turned as given here. Their
// unturned crop, enlarged as well, reads at every one of them.
TEST(DenseQrPhotoTest, RegionReadsAtAnyTurnOfTheModel) {
    struct Case {
        int scene;  // index into regionScenes()
        float angle;
    };
    for (const Case& c : {Case{0, 4.0f}, Case{0, 12.0f}, Case{1, -12.0f}}) {
        const zovtest::DenseQrScene& scene = regionScenes()[c.scene];
        SCOPED_TRACE(scene.describe + ", turned by " + std::to_string(c.angle));
        Ref<Result> r = decodeLabelRegion(scene, c.angle);
        EXPECT_EQ(textOf(r), scene.text);
        if (hasText(r)) expectOnLabel(r, scene);
    }
}

// Camera frames keep their budget: no full-resolution reading of the whole
// picture.
TEST(DenseQrPhotoTest, CameraFramesDoNotReadAtFullResolution) {
    ScopedDetector none(nullptr);
    const zovtest::DenseQrScene& scene = scenes().scenes[0];
    resetProcessState();
    Ref<Result> r =
        DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(scene.photo), cameraOption(scene.photo, 0));
    EXPECT_EQ(textOf(r), "");
}

}  // namespace pipeline_dense_qr_photo_test
