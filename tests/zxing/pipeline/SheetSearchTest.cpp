// Sheets of small QR Codes in large photos: the multi-code road of photo
// mode finds their finder patterns at full resolution and reads each code
// from its own crop; camera frames and small pictures are left as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "support/HardScenes.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/SheetSearch.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/pipeline/PipelineDecodeSupport.h"

namespace pipeline_sheet_search_test {

using namespace zxing;
using namespace pipelinetest;

namespace {

// One sheet of 4 x 3 codes of modules of 4 to 5 pixels in a 2400 x 1800
// photo: the codes cover under 1 % of the picture each.
const zovtest::SheetScene& sheet() {
    static const zovtest::SheetScene s = [] {
        zovtest::SheetOptions o;
        o.width = 2400;
        o.height = 1800;
        o.sheets = 1;
        o.rows = 4;
        o.columns = 3;
        o.minModule = 4.0;
        o.maxModule = 5.0;
        return zovtest::makeSheetScene(20261216u, 0, o);
    }();
    return s;
}

std::multiset<std::string> textsOf(const ArrayRef<Ref<Result>>& results) {
    std::multiset<std::string> out;
    for (int i = 0; i < results.size(); ++i) out.insert(textOf(results[i]));
    return out;
}

}  // namespace

TEST(SheetSearchTest, PhotoModeMultiReadsEveryCodeOnceWithoutADetector) {
    ScopedDetector none(nullptr);
    const zovtest::SheetScene& s = sheet();
    resetProcessState();
    ArrayRef<Ref<Result>> results =
        DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(s.photo), photoOption(s.photo));
    const std::multiset<std::string> expected(s.texts.begin(), s.texts.end());
    EXPECT_EQ(textsOf(results), expected);
    // Each result's points lie on the photo, around a code of a few hundred pixels.
    for (int i = 0; i < results.size(); ++i) {
        const ResultPoints& p = results[i]->getResultPoints();
        ASSERT_EQ(p.size(), 4);
        for (int k = 0; k < 4; ++k) {
            EXPECT_GE(p[k]->getX(), 0.0f);
            EXPECT_LT(p[k]->getX(), static_cast<float>(s.photo.width));
            EXPECT_GE(p[k]->getY(), 0.0f);
            EXPECT_LT(p[k]->getY(), static_cast<float>(s.photo.height));
        }
        EXPECT_LT(std::fabs(p[0]->getX() - p[2]->getX()) + std::fabs(p[0]->getY() - p[2]->getY()), 600.0f);
    }
}

TEST(SheetSearchTest, CodesAlreadyReadAreNotReadAgain) {
    const zovtest::SheetScene& s = sheet();
    Ref<LuminanceSource> source(new PlanarYUVLuminanceSource(
        zovtest::toSmartArray(s.photo), s.photo.width, s.photo.height, 0, 0, s.photo.width, s.photo.height, false));
    resetProcessState();
    DecodeMultiCodes::photoMode = true;
    const std::vector<Ref<Result>> all = SheetSearch::decode(source, {});
    ASSERT_EQ(all.size(), s.texts.size());
    const std::vector<Ref<Result>> known(all.begin(), all.begin() + 5);
    const std::vector<Ref<Result>> rest = SheetSearch::decode(source, known);
    EXPECT_EQ(rest.size(), s.texts.size() - 5);
    for (const Ref<Result>& r : rest)
        for (const Ref<Result>& k : known) EXPECT_NE(textOf(r), textOf(k));
    DecodeMultiCodes::photoMode = false;
}

TEST(SheetSearchTest, CameraFramesAndSmallPicturesAreLeftAlone) {
    ScopedDetector none(nullptr);
    const zovtest::SheetScene& s = sheet();
    resetProcessState();
    Ref<ScanAlgDecodeOption> camera = cameraOption(s.photo, 0);
    EXPECT_EQ(DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(s.photo), camera).size(), 0);
    // A picture no larger than the readers' own copies needs no such search.
    const GreyImage small = zovtest::scaleTo(s.photo, SheetSearch::kMinLongerSide, SheetSearch::kMinLongerSide * 3 / 4,
                                             zovtest::ScaleFilter::Area);
    Ref<LuminanceSource> source(new PlanarYUVLuminanceSource(zovtest::toSmartArray(small), small.width, small.height, 0,
                                                             0, small.width, small.height, false));
    EXPECT_TRUE(SheetSearch::decode(source, {}).empty());
}

}  // namespace pipeline_sheet_search_test
