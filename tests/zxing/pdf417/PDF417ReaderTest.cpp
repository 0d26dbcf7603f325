// The PDF417 reader end to end: Zint symbol -> grey buffer -> binarizer ->
// PDF417Reader.

#include <gtest/gtest.h>

#include <string>

#include "Pdf417TestUtil.h"
#include "zxing/common/Exception.h"

using namespace zxing;
using namespace pdf417test;
using zovtest::Symbology;

TEST(PDF417ReaderTest, ReadsCleanRender) {
    const std::string data = "PDF417 test payload 1234567890";
    Ref<Result> r = readPdf417(zovtest::renderSymbol(Symbology::Pdf417, data, pdfOptions()));
    EXPECT_EQ(textOf(r), data);
    EXPECT_EQ(r->getBarcodeFormat(), PDF_417);
    EXPECT_EQ(r->getResultPoints().size(), 8);
}
