// The engine's decode entries: one code per picture or frame (with camera
// feedback), or every code the region detector finds.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "zxing/DecodeHelpers.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/DecodeProcessor.h"
#include "zxing/DetectorRotate.h"
#include "zxing/ImageResize.h"
#include "zxing/SheetSearch.h"
#include "zxing/common/BufferPool.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/common/MultiDetectorResult.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/common/RGBLuminanceSource.h"
#include "zxing/common/Result.h"

namespace zxing {

using detail::hasText;
using detail::pointBounds;

namespace {

constexpr int kMinSide = 30;

// Region diagnostics go to standard output only when ZOVSCAN_DEBUG is set
// (to anything but "0"); a library must stay quiet otherwise.
bool debugOutput() {
    static const bool on = [] {
        const char* v = std::getenv("ZOVSCAN_DEBUG");
        return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
    }();
    return on;
}

// Photo mode's search of the whole picture: PDF417, then one-dimensional,
// then two-dimensional codes other than QR Code, each only while there is no
// text. Single-code decoding gives each reader the asked formats of its
// family (onlyAsked); multi-code decoding gives it the whole family.
Ref<Result> searchWholePicture(const Ref<DecodeProcessor>& processor, const DecodeHints& asked, bool onlyAsked,
                               Ref<Result> r) {
    const Ref<MultiDetectorResult> none;
    auto family = [&](const DecodeHints& f) { return onlyAsked ? asked & f : f; };
    if (!hasText(r) && asked.containsFormat(PDF_417))
        r = processor->decodePdf417(family(DecodeHints::PDF417_HINT), none);
    if (!hasText(r) && (asked & DecodeHints::ONED_HINT).getFormatInfo() != 0)
        r = processor->decode1d(family(DecodeHints::ONED_HINT), none);
    if (!hasText(r) && (asked & DecodeHints::TWOD_HINT).getFormatInfo() != 0)
        r = processor->decode2d(family(DecodeHints::TWOD_HINT), none);
    return r;
}

// Sizes under 30 pixels on a side are refused before anything else; the
// caller gets an empty result.
bool refused(const Ref<ScanAlgDecodeOption>& option) {
    return option->width < kMinSide || option->height < kMinSide;
}

template <typename T>
bool holdsImage(const std::shared_ptr<SmartArray<T>>& buffer, const Ref<ScanAlgDecodeOption>& option) {
    return buffer && buffer->data() != nullptr &&
           static_cast<int64_t>(buffer->size()) >= static_cast<int64_t>(option->width) * option->height;
}

// The grey bytes of an ARGB buffer, or nothing when it is refused.
std::shared_ptr<SmartArray<char>> greyOf(const std::shared_ptr<SmartArray<int>>& argb,
                                         const Ref<ScanAlgDecodeOption>& option) {
    if (option.empty() || refused(option) || !holdsImage(argb, option)) return nullptr;
    try {
        // The converted buffer itself: nothing else holds it, so no copy.
        return RGBLuminanceSource::luminancesOf(option->width, option->height, argb);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The detector often takes a small or large two-dimensional code for
// another two-dimensional class: QR Code and Aztec regions that hold a Data
// Matrix symbol, QR Code and Data Matrix regions that hold an Aztec symbol,
// Data Matrix and Aztec regions that hold a QR Code. A region of those
// classes that its own reader could not read is read with the other readers
// as well: Data Matrix and Aztec whole, QR Code with one pass of its region
// reading (the whole QR Code region ladder costs too much for what it
// adds); and any of them may hold a PDF417 of fine modules. The result
// keeps what it was unless one of them reads. These
// readings are beyond the ladder: photos and every other camera frame only.
void readAsConfusedClasses(Ref<DecodeProcessor>& processor, const DecodeHints& hints,
                           const Ref<MultiDetectorResult>& region, int label, Ref<Result>& result) {
    if (!DecodeMultiCodes::mayTryHarder()) return;
    // Without a rectified crop the readers would search the whole picture.
    if (processor->detectBitmap.empty()) return;
    auto attempt = [&](BarcodeFormat format) {
        if (hasText(result) || !hints.containsFormat(format)) return;
        // The own reader's region variants are not the ones this reader makes.
        processor->reuse->clearReuseImage();
        // A symbol these readers only locate leaves the camera's zoom
        // feedback as the region's own class left it.
        const bool needZoom = processor->isNeedzoom;
        const float zoom2d = processor->zoomValue2d;
        Ref<Result> r = processor->decode2d(DecodeHints(1u << format), region);
        if (hasText(r)) {
            result = r;
        } else {
            processor->isNeedzoom = needZoom;
            processor->zoomValue2d = zoom2d;
        }
    };
    // Cheapest and most often right first: on photos the QR Code reading
    // gave most of these texts at a fraction of the others' cost, the Data
    // Matrix reading (the dearest) the fewest.
    if ((label == 2 || label == 3) && hints.containsFormat(QR_CODE)) {
        processor->reuse->clearReuseImage();
        // The QR Code reading of a region loosens the finder tests for the
        // request and may ask for zoom: both stay as they were unless it reads.
        const bool isDetect = DecodeMultiCodes::isDetect;
        const bool needZoom = processor->isNeedzoom;
        const float zoom = processor->zoomValue;
        Ref<Result> r = processor->decodeQRUseDetRes(DecodeHints::QR_HINT);
        if (hasText(r)) {
            result = r;
        } else {
            DecodeMultiCodes::isDetect = isDetect;
            processor->isNeedzoom = needZoom;
            processor->zoomValue = zoom;
        }
    }
    if (label == 1 || label == 3) attempt(AZTEC);
    if (label == 1 || label == 2) attempt(DATA_MATRIX);
    // A one-dimensional code is taken for a PDF417 label now and then; the
    // region is turned so that its rows run across the bars either way.
    if (label == 4 && !hasText(result) && (hints & DecodeHints::ONED_HINT).getFormatInfo() != 0) {
        processor->reuse->clearReuseImage();
        Ref<Result> r = processor->decode1d(hints & DecodeHints::ONED_HINT, region);
        if (hasText(r)) result = r;
    }
    // A PDF417 of fine modules is taken for a two-dimensional class of
    // squarer symbols now and then. Its region is read as a PDF417 region
    // when the picture shows rows in it (most symbols of the square classes
    // show none, and cost only that measure). The crop is cut again, turned
    // by the rows; when that reads nothing, the region's own crop is cut
    // back, as the camera's exposure feedback measures it.
    if ((label == 1 || label == 2 || label == 3) && !hasText(result) && hints.containsFormat(PDF_417)) {
        const Ref<MultiDetectorResult> asPdf417 = processor->asPdf417Region(region);
        if (asPdf417.empty()) return;
        processor->reuse->clearReuseImage();
        processor->cropAndRotate(asPdf417, false);
        Ref<Result> r;
        if (!processor->detectBitmap.empty()) r = processor->decodePdf417(DecodeHints::PDF417_HINT, asPdf417);
        if (hasText(r)) {
            result = r;
        } else {
            processor->reuse->clearReuseImage();
            processor->cropAndRotate(region);
        }
    }
}

// Whether a light-on-dark code may be in the picture, judged cheaply before
// the inverted picture is searched (that search costs about as much as the
// photo's own). Codes carry a quiet zone of their background colour around
// them, so a light-on-dark code sits in a dark surround: the picture, seen on
// a coarse grid, must be mostly dark with some bright detail, the dark part
// reaching its edges.
bool lightOnDarkLikely(const Ref<LuminanceSource>& source) {
    std::shared_ptr<SmartArray<char>> grey = source->getMatrix();
    const int w = source->getWidth(), h = source->getHeight();
    if (!grey || w < 1 || h < 1) return false;
    const int step = std::max(1, std::min(w, h) / 160);
    const auto* px = reinterpret_cast<const unsigned char*>(grey->data());
    int histogram[256] = {0};
    int count = 0;
    for (int y = step / 2; y < h; y += step) {
        for (int x = step / 2; x < w; x += step) {
            ++histogram[px[static_cast<size_t>(y) * w + x]];
            ++count;
        }
    }
    // The levels below which 5 % and 95 % of the grid lie.
    int low = 0, high = 255;
    for (int v = 0, seen = 0; v < 256; ++v) {
        seen += histogram[v];
        if (seen * 20 < count) low = v + 1;
        if (seen * 20 < count * 19) high = v + 1;
    }
    if (high - low < 64) return false;  // no contrast for a code
    const int middle = (low + high) / 2;
    int dark = 0;
    for (int v = 0; v < middle; ++v) dark += histogram[v];
    if (dark * 2 < count) return false;
    // The frame of the picture: mostly dark too.
    int edge = 0, edgeDark = 0;
    auto look = [&](int x, int y) {
        ++edge;
        if (px[static_cast<size_t>(y) * w + x] < middle) ++edgeDark;
    };
    for (int x = 0; x < w; x += step) {
        look(x, 0);
        look(x, h - 1);
    }
    for (int y = 0; y < h; y += step) {
        look(0, y);
        look(w - 1, y);
    }
    return edgeDark * 2 >= edge;
}

// Light-on-dark codes (a screen in dark mode, a label printed white on
// black) read as the photo's codes do, on the inverted picture: the regions,
// the QR Code ladder and the search of the whole picture. Each reader checks
// its symbol there as on any picture (error correction, check characters),
// so only a code gives a text. Only a text is kept.
//
// The regions are the ones the detector gave for the picture itself: it
// finds codes of either polarity, and detecting again on the inverted
// picture costs a detection and gave no other region on photos of
// light-on-dark codes. They are read first, as they give the texts there.
Ref<Result> decodeLightOnDark(const Ref<DecodeProcessor>& processor, DecodeHints& hints,
                              ArrayRef<Ref<MultiDetectorResult>>& regions) {
    const Ref<LuminanceSource>& source = processor->source;
    const int w = source->getWidth(), h = source->getHeight();
    std::shared_ptr<SmartArray<char>> grey = source->getMatrix();
    if (!grey) return Ref<Result>();
    // Every byte is written: a recycled buffer serves.
    std::shared_ptr<SmartArray<char>> inverted = common::makeRecycledSharedArray<char>(w * h);
    const auto* from = reinterpret_cast<const unsigned char*>(grey->data());
    auto* to = reinterpret_cast<unsigned char*>(inverted->data());
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) to[i] = static_cast<unsigned char>(255 - from[i]);
    Ref<DecodeProcessor> negative(
        new DecodeProcessor(Ref<LuminanceSource>(new PlanarYUVLuminanceSource(inverted, w, h, 0, 0, w, h, false))));
    // Where the detector looked, for the regions' readings.
    negative->detectOffsetX = processor->detectOffsetX;
    negative->detectOffsetY = processor->detectOffsetY;
    negative->detectWidth = processor->detectWidth;
    negative->detectHeight = processor->detectHeight;
    DetectorRotate::clearRotationRecord();
    Ref<Result> r;
    if (regions.size() > 0) r = DecodeMultiCodes::decodeSingleCodeUseDetRes(regions, negative, hints);
    if (!hasText(r) && hints.containsFormat(QR_CODE)) {
        negative->reuse->clearReuseImage();
        DetectorRotate::clearRotationRecord();
        r = negative->decodeQR(DecodeHints::QR_HINT, Ref<MultiDetectorResult>());
    }
    if (!hasText(r)) {
        negative->reuse->clearReuseImage();
        DetectorRotate::clearRotationRecord();
        r = searchWholePicture(negative, hints, true, Ref<Result>());
    }
    return hasText(r) ? r : Ref<Result>();
}

}  // namespace

std::recursive_mutex& DecodeMultiCodes::decodeLock() {
    static std::recursive_mutex lock;
    return lock;
}

Ref<LuminanceSource> DecodeMultiCodes::calcSource(const std::shared_ptr<SmartArray<char>>& grey,
                                                  const Ref<ScanAlgDecodeOption>& option) {
    const int w = option->width;
    const int h = option->height;
    if (!option->rotate90)
        return Ref<LuminanceSource>(new PlanarYUVLuminanceSource(grey, w, h, 0, 0, w, h, false));

    // A quarter turn clockwise: input (x, y) goes to column h - 1 - y, row x.
    std::shared_ptr<SmartArray<char>> turned = ImageResize::turnGreyClockwise(grey->data(), w, h);
    option->width = h;
    option->height = w;
    return Ref<LuminanceSource>(new PlanarYUVLuminanceSource(turned, h, w, 0, 0, h, w, false));
}

Ref<Result> DecodeMultiCodes::decodeSingleCode(const std::shared_ptr<SmartArray<int>>& argb,
                                               const Ref<ScanAlgDecodeOption>& option) {
    std::shared_ptr<SmartArray<char>> grey = greyOf(argb, option);
    if (!grey) return Ref<Result>();
    return decodeSingleCode(grey, option);
}

Ref<Result> DecodeMultiCodes::decodeSingleCode(const std::shared_ptr<SmartArray<char>>& grey,
                                               const Ref<ScanAlgDecodeOption>& option) {
    if (option.empty() || refused(option)) return Ref<Result>();
    if (!holdsImage(grey, option)) return Ref<Result>();

    std::lock_guard<std::recursive_mutex> guard(decodeLock());
    resetConfig();
    setConfig(option);
    // Points of this request must never be mapped through the previous
    // request's rectification.
    DetectorRotate::clearRotationRecord();

    const bool photo = photoMode;
    Ref<Result> result;
    ArrayRef<Ref<MultiDetectorResult>> regions(0);
    bool needZoom = false;
    float zoom = 1.0f;
    Ref<Result> exposure;
    try {
        Ref<LuminanceSource> src = calcSource(grey, option);
        Ref<DecodeProcessor> processor(new DecodeProcessor(src));

        if (isQRFirst && hints.containsFormat(QR_CODE))
            result = processor->decodeQR(DecodeHints::QR_HINT, Ref<MultiDetectorResult>());

        if (!hasText(result)) {
            regions = processor->detectCodes(0, thirdPriority);
            if (debugOutput()) {
                for (int i = 0; i < regions.size(); ++i) {
                    std::printf("rectLeftTopX=============%f\n", static_cast<double>(regions[i]->getRectLeftTopX()));
                    std::printf("rectLeftTopY=============%f\n", static_cast<double>(regions[i]->getRectLeftTopY()));
                    std::printf("rectWidth=============%f\n", static_cast<double>(regions[i]->getRectWidth()));
                    std::printf("rectHeight=============%f\n", static_cast<double>(regions[i]->getRectHeight()));
                }
            }
            if (regions.size() > 0) result = decodeSingleCodeUseDetRes(regions, processor, hints);

            if (photo && regions.size() == 0) {
                result = searchWholePicture(processor, hints, true, result);
            } else if (photo && !hasText(result)) {
                // Regions were found and none gave a text. A false region
                // (print, a texture) must not hide a code the detector missed
                // or gave another class, so the whole picture is searched as
                // well; the regions' located outcome stays unless it reads.
                // Whole-picture points must not go through the last region's
                // rectification.
                processor->reuse->clearReuseImage();
                DetectorRotate::clearRotationRecord();
                Ref<Result> whole = searchWholePicture(processor, hints, true, Ref<Result>());
                if (hasText(whole)) result = whole;
            }
        }

        if (photo) {
            if (!hasText(result) && !isQRFirst && isQRDetect) {
                if (hints.containsFormat(QR_CODE))
                    result = processor->decodeQR(DecodeHints::QR_HINT, Ref<MultiDetectorResult>());
                isQRDetect = false;
            }
            // Dense QR Codes (versions 20 to 40) blur into grey on the
            // ladder's 800-pixel copy and may reach the readers as a region of
            // another class or none: the whole photo at full resolution.
            if (!hasText(result) && hints.containsFormat(QR_CODE)) {
                Ref<Result> full = processor->decodeQRAtFullResolution(DecodeHints::QR_HINT);
                if (hasText(full)) result = full;
            }
            if (!hasText(result) && readLightOnDark && lightOnDarkLikely(processor->source)) {
                Ref<Result> negative = decodeLightOnDark(processor, hints, regions);
                if (hasText(negative)) result = negative;
            }
            return result;
        }

        needZoom = processor->getisNeedzoom();
        if (regions.size() > 0) needZoom = processor->detectZoom(regions) || needZoom;
        float z = processor->getZoomValueDL() > 0.0f
                      ? processor->getZoomValueDL()
                      : std::max(processor->getZoomValue(), processor->getZoomValue2d());
        if (!(z >= 1.0f)) z = 1.0f;
        zoom = z;
        exposure = processor->adjustmentExposure(regions, processor);
    } catch (...) {
        // The request ends here with what it has.
        if (photo) return result;
        zoom = 1.0f;
        exposure = Ref<Result>();
    }

    if (hasText(result)) return result;
    if (needZoom) {
        Ref<Result> request(new Result(zoom, NONE));
        request->setNeedZoom(true);
        return request;
    }
    if (!exposure.empty() && regions.size() > 0) return exposure;
    return result;
}

Ref<Result> DecodeMultiCodes::decodeSingleCodeUseDetRes(ArrayRef<Ref<MultiDetectorResult>>& regions,
                                                        Ref<DecodeProcessor>& processor, DecodeHints& hints) {
    ArrayRef<Ref<MultiDetectorResult>> best = DecodeProcessor::pickDetectorResult(regions);
    Ref<Result> result;
    for (int i = 0; i < best.size(); ++i) {
        if (i > 0) processor->reuse->clearReuseImage();
        Ref<MultiDetectorResult> region = best[i];
        const int label = common::truncateToInt(region->getReferenceBin());
        processor->cropAndRotate(region);
        switch (label) {
            case 1:
                if (hints.containsFormat(QR_CODE)) {
                    isQRDetect = true;
                    result = processor->decodeQR(DecodeHints::QR_HINT, region);
                }
                break;
            case 3:
                if (hints.containsFormat(DATA_MATRIX))
                    result = processor->decode2d(DecodeHints(1u << DATA_MATRIX), region);
                break;
            case 2:
                if (hints.containsFormat(AZTEC)) result = processor->decode2d(DecodeHints(1u << AZTEC), region);
                break;
            case 4:
                if (hints.containsFormat(PDF_417)) result = processor->decodePdf417(DecodeHints::PDF417_HINT, region);
                break;
            case 5:
                if ((hints & DecodeHints::ONED_HINT).getFormatInfo() != 0)
                    result = processor->decode1d(hints & DecodeHints::ONED_HINT, region);
                break;
            default:
                break;
        }
        if (!hasText(result)) readAsConfusedClasses(processor, hints, region, label, result);
        if (hasText(result)) break;
    }
    return result;
}

bool DecodeMultiCodes::isSameSymbol(const Ref<Result>& a, const Ref<Result>& b) {
    if (a.empty() || b.empty() || a->getBarcodeFormat() != b->getBarcodeFormat()) return false;
    if (a->getText().empty() || b->getText().empty() || a->getText()->getText() != b->getText()->getText()) return false;
    float al = 0, at = 0, ar = 0, ab = 0, bl = 0, bt = 0, br = 0, bb = 0;
    if (!pointBounds(a, al, at, ar, ab) || !pointBounds(b, bl, bt, br, bb)) return false;
    // A pixel of slack: two reads of a one-dimensional code may give the
    // bounds of one row each.
    constexpr float kSlack = 1.0f;
    auto inside = [&](float x, float y, float l, float t, float r, float btm) {
        return x >= l - kSlack && x <= r + kSlack && y >= t - kSlack && y <= btm + kSlack;
    };
    return inside((al + ar) / 2, (at + ab) / 2, bl, bt, br, bb) || inside((bl + br) / 2, (bt + bb) / 2, al, at, ar, ab);
}

ArrayRef<Ref<Result>> DecodeMultiCodes::decodeMultiCode(const std::shared_ptr<SmartArray<int>>& argb,
                                                        const Ref<ScanAlgDecodeOption>& option) {
    std::shared_ptr<SmartArray<char>> grey = greyOf(argb, option);
    if (!grey) return ArrayRef<Ref<Result>>(0);
    return decodeMultiCode(grey, option);
}

ArrayRef<Ref<Result>> DecodeMultiCodes::decodeMultiCode(const std::shared_ptr<SmartArray<char>>& grey,
                                                        const Ref<ScanAlgDecodeOption>& option) {
    ArrayRef<Ref<Result>> results(0);
    if (option.empty() || refused(option)) return results;

    std::lock_guard<std::recursive_mutex> guard(decodeLock());
    resetConfig();
    option->frameCount = 1;
    setConfig(option);
    if (!holdsImage(grey, option)) return results;
    DetectorRotate::clearRotationRecord();

    auto keep = [&](const Ref<Result>& r) {
        if (!hasText(r)) return;
        for (const Ref<Result>& earlier : results->values)
            if (isSameSymbol(earlier, r)) return;
        results->values.push_back(r);
    };
    // Sheets of small QR Codes: a search of the photo at full resolution
    // for the codes the detector's and the readers' reduced copies cannot
    // resolve. Photos only; codes already read are not read again.
    auto searchSheets = [&](const Ref<LuminanceSource>& src) {
        if (!photoMode || !hints.containsFormat(QR_CODE)) return;
        for (const Ref<Result>& r : SheetSearch::decode(src, results->values)) keep(r);
    };
    try {
        Ref<LuminanceSource> src = calcSource(grey, option);
        Ref<DecodeProcessor> processor(new DecodeProcessor(src));
        ArrayRef<Ref<MultiDetectorResult>> regions = processor->detectCodes(1, thirdPriority);
        const Ref<MultiDetectorResult> none;

        if (regions.size() == 0) {
            if (!photoMode) return results;
            Ref<Result> r;
            if (hints.containsFormat(QR_CODE)) r = processor->decodeQRMulti(DecodeHints::QR_HINT, none);
            keep(searchWholePicture(processor, hints, false, r));
            searchSheets(src);
            return results;
        }

        const bool twoD = (hints & DecodeHints::TWOD_HINT).getFormatInfo() != 0;
        const bool oneD = (hints & DecodeHints::ONED_HINT).getFormatInfo() != 0;
        for (int i = 0; i < regions.size(); ++i) {
            processor->reuse->clearReuseImage();
            Ref<MultiDetectorResult> region = regions[i];
            const int label = common::truncateToInt(region->getReferenceBin());
            processor->cropAndRotate(region);
            Ref<Result> r;
            if (label == 1 && hints.containsFormat(QR_CODE))
                r = processor->decodeQR(DecodeHints::QR_HINT, region);
            else if (label == 3 && twoD)
                r = processor->decode2d(DecodeHints(1u << DATA_MATRIX), region);
            else if (label == 4 && hints.containsFormat(PDF_417))
                r = processor->decodePdf417(DecodeHints::PDF417_HINT, region);
            else if (label == 2 && twoD)
                r = processor->decode2d(DecodeHints(1u << AZTEC), region);
            else if (label == 5 && oneD)
                r = processor->decode1d(DecodeHints::ONED_HINT, region);
            if (!hasText(r)) readAsConfusedClasses(processor, hints, region, label, r);
            keep(r);
        }

        if (results.size() == 0 && hints.containsFormat(QR_CODE)) keep(processor->decodeQRSimple(hints, none));
        // As in single-code photos: regions that all failed do not end the
        // search of the whole picture.
        if (results.size() == 0 && photoMode) {
            processor->reuse->clearReuseImage();
            DetectorRotate::clearRotationRecord();
            keep(searchWholePicture(processor, hints, false, Ref<Result>()));
        }
        searchSheets(src);
    } catch (...) {
        // The request ends with the results found so far.
    }
    return results;
}

}  // namespace zxing
