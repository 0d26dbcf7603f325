#include "zxing/aztec/detector/Detector.h"

#include <cmath>
#include <exception>

#include "zxing/common/Array.h"
#include "zxing/common/Exception.h"
#include "zxing/common/GenericGF.h"
#include "zxing/common/GridSampler.h"
#include "zxing/common/ReedSolomonDecoder.h"
#include "zxing/common/detector/WhiteRectangleDetector.h"

namespace zxing::aztec {

namespace {

// Rounds half up by truncation, as every position in the walks does.
int roundToInt(float v) { return static_cast<int>(v + 0.5f); }

// Orientation-mark patterns of the twelve corner bits, one per rotation.
constexpr int kExpectedCornerBits[4] = {0xEE0, 0x1DC, 0x83B, 0x707};

Ref<Point> centreOf(const std::vector<Ref<ResultPoint>>& pts) {
    // Sum in the order A, D, B, C.
    float cx = (pts[0]->getX() + pts[3]->getX() + pts[1]->getX() + pts[2]->getX()) * 0.25f;
    float cy = (pts[0]->getY() + pts[3]->getY() + pts[1]->getY() + pts[2]->getY()) * 0.25f;
    return Ref<Point>(new Point(roundToInt(cx), roundToInt(cy)));
}

}  // namespace

Detector::Detector(Ref<BitMatrix> img) : image(img), width(img->getWidth()), height(img->getHeight()) {}

Ref<AztecDetectorResult> Detector::detect(bool isMirror) {
    Ref<Point> center = getMatrixCenter();
    std::vector<Ref<Point>> corners = getBullEyeCornerPoints(center);
    if (isMirror) std::swap(corners[0], corners[2]);
    extractParameters(corners);

    auto rp = [&](int i) {
        const Ref<Point>& p = corners[static_cast<std::size_t>((shift + i) % 4)];
        return Ref<ResultPoint>(new ResultPoint(p->x, p->y));
    };
    Ref<BitMatrix> bits = sampleGrid(image, rp(0), rp(1), rp(2), rp(3));

    std::vector<Ref<ResultPoint>> matrixCorners = getMatrixCornerPoints(corners);
    ArrayRef<Ref<ResultPoint>> points(static_cast<int>(matrixCorners.size()));
    for (int i = 0; i < points.size(); i++) points[i] = matrixCorners[static_cast<std::size_t>(i)];
    return Ref<AztecDetectorResult>(new AztecDetectorResult(bits, points, compact, nbDataBlocks, nbLayers));
}

Ref<Point> Detector::getMatrixCenter() {
    std::vector<Ref<ResultPoint>> pts;
    auto walkAround = [&](int cx, int cy) {
        pts.clear();
        const int d[4][2] = {{7, -7}, {7, 7}, {-7, 7}, {-7, -7}};
        for (const auto& s : d) {
            Ref<Point> p = getFirstDifferent(Ref<Point>(new Point(cx + s[0], cy + s[1])), false, s[0] > 0 ? 1 : -1,
                                             s[1] > 0 ? 1 : -1);
            pts.push_back(Ref<ResultPoint>(new ResultPoint(p->x, p->y)));
        }
    };

    try {
        WhiteRectangleDetector wrd(image);
        pts = wrd.detect();
    } catch (const std::exception&) {
        walkAround(width / 2, height / 2);
    }
    Ref<Point> first = centreOf(pts);
    const int cx = static_cast<int>(first->x);
    const int cy = static_cast<int>(first->y);

    try {
        WhiteRectangleDetector wrd(image, 15, cx, cy);
        pts = wrd.detect();
    } catch (const NotFoundException&) {
        walkAround(cx, cy);
    }
    return centreOf(pts);
}

std::vector<Ref<Point>> Detector::getBullEyeCornerPoints(Ref<Point> center) {
    Ref<Point> pa = center, pb = center, pc = center, pd = center;
    bool color = true;
    for (nbCenterLayers = 1; nbCenterLayers < 9; nbCenterLayers++) {
        Ref<Point> qa = getFirstDifferent(pa, color, 1, -1);
        Ref<Point> qb = getFirstDifferent(pb, color, 1, 1);
        Ref<Point> qc = getFirstDifferent(pc, color, -1, 1);
        Ref<Point> qd = getFirstDifferent(pd, color, -1, -1);

        const int n = nbCenterLayers;
        if (n > 2) {
            // Each ring adds two modules to the side: the walk stops when the
            // next one grows out of proportion or stops being square.
            float ratio = distance(qd, qa) * static_cast<float>(n) / (distance(pd, pa) * static_cast<float>(n + 2));
            if (ratio < 0.75f || ratio > 1.25f) break;
            if (!isSquare(qa, qb, qc, qd)) break;
            if (!isWhiteOrBlackRectangle(qa, qb, qc, qd) && (n == 5 || n == 7)) break;
        }
        pa = qa;
        pb = qb;
        pc = qc;
        pd = qd;
        color = !color;
    }

    if (nbCenterLayers != 5 && nbCenterLayers != 7) throw ReaderException("encountered wrong bullseye ring count");
    compact = nbCenterLayers == 5;

    std::vector<Ref<Point>> inner = {
        Ref<Point>(new Point(pa->x + 0.5f, pa->y - 0.5f)), Ref<Point>(new Point(pb->x + 0.5f, pb->y + 0.5f)),
        Ref<Point>(new Point(pc->x - 0.5f, pc->y + 0.5f)), Ref<Point>(new Point(pd->x - 0.5f, pd->y - 0.5f))};
    return expandSquare(inner, static_cast<float>(2 * nbCenterLayers - 3), static_cast<float>(2 * nbCenterLayers));
}

bool Detector::isSquare(Ref<Point> a, Ref<Point> b, Ref<Point> c, Ref<Point> d) {
    Ref<Point> centre(
        new Point(std::ceil((a->x + b->x + c->x + d->x) * 0.25f), std::ceil((a->y + b->y + c->y + d->y) * 0.25f)));
    const float da = distance(centre, a);
    const float db = distance(centre, b);
    const float dc = distance(centre, c);
    const float dd = distance(centre, d);
    auto near = [](float r) { return r > 0.75f && r < 1.25f; };
    return near(da / db) && near(da / dc) && near(da / dd);
}

bool Detector::isWhiteOrBlackRectangle(Ref<Point> p1, Ref<Point> p2, Ref<Point> p3, Ref<Point> p4) {
    const int corr = 3;
    Ref<Point> q1(new Point(p1->x - corr, p1->y + corr));
    Ref<Point> q2(new Point(p2->x - corr, p2->y - corr));
    Ref<Point> q3(new Point(p3->x + corr, p3->y - corr));
    Ref<Point> q4(new Point(p4->x + corr, p4->y + corr));

    const int c = getColor(q4, q1);
    if (c == 0) return false;
    if (getColor(q1, q2) != c) return false;
    if (getColor(q2, q3) != c) return false;
    return getColor(q3, q4) == c;
}

int Detector::getColor(Ref<Point> p1, Ref<Point> p2) {
    const float d = distance(p1, p2);
    const bool colorModel = pixel(static_cast<int>(p1->x), static_cast<int>(p1->y));
    int error = 0;
    if (d > 0.0f) {
        const float dx = (p2->x - p1->x) / d;
        const float dy = (p2->y - p1->y) / d;
        float px = p1->x;
        float py = p1->y;
        for (int i = 1;; i++) {
            px += dx;
            py += dy;
            if (pixel(roundToInt(px), roundToInt(py)) != colorModel) error++;
            if (!(static_cast<float>(i) < d)) break;
        }
    }
    const float errRatio = static_cast<float>(error) / d;
    if (errRatio > 0.1f && errRatio < 0.9f) return 0;
    const bool mostlyDifferent = static_cast<double>(errRatio) > 0.1;
    return (colorModel != mostlyDifferent) ? 1 : -1;
}

std::vector<Ref<Point>> Detector::expandSquare(std::vector<Ref<Point>> cornerPoints, float oldSide, float newSide) {
    const float ratio = newSide / (oldSide + oldSide);
    std::vector<Ref<Point>> out(4);
    for (int pair = 0; pair < 2; pair++) {
        const Ref<Point>& a = cornerPoints[static_cast<std::size_t>(pair)];
        const Ref<Point>& b = cornerPoints[static_cast<std::size_t>(pair + 2)];
        const float cx = (a->x + b->x) * 0.5f;
        const float cy = (a->y + b->y) * 0.5f;
        const float dx = (a->x - b->x) * ratio;
        const float dy = (a->y - b->y) * ratio;
        out[static_cast<std::size_t>(pair)] = Ref<Point>(new Point(cx + dx, cy + dy));
        out[static_cast<std::size_t>(pair + 2)] = Ref<Point>(new Point(cx - dx, cy - dy));
    }
    return out;
}

void Detector::extractParameters(std::vector<Ref<Point>> corners) {
    for (const Ref<Point>& p : corners)
        if (!isValid(static_cast<int>(p->x), static_cast<int>(p->y))) throw ReaderException();

    const int length = 2 * nbCenterLayers;
    int sides[4];
    for (int i = 0; i < 4; i++)
        sides[i] =
            sampleLine(corners[static_cast<std::size_t>(i)], corners[static_cast<std::size_t>((i + 1) % 4)], length);

    shift = getRotation(sides, length);

    int64_t parameterData = 0;
    for (int i = 0; i < 4; i++) {
        const int side = sides[(shift + i) % 4];
        if (compact) {
            parameterData = (parameterData << 7) + ((side >> 1) & 0x7F);
        } else {
            // Skip the reference-grid bit in the middle of the side.
            parameterData = (parameterData << 10) + ((side >> 2) & 0x3E0) + ((side >> 1) & 0x1F);
        }
    }

    const int corrected = correctParameterData(parameterData, compact);
    if (compact) {
        nbLayers = (corrected >> 6) + 1;
        nbDataBlocks = (corrected & 0x3F) + 1;
    } else {
        nbLayers = (corrected >> 11) + 1;
        nbDataBlocks = (corrected & 0x7FF) + 1;
    }
}

int Detector::getRotation(const int* sides, int length) {
    int cornerBits = 0;
    for (int i = 0; i < 4; i++) {
        const int side = sides[i];
        const int t = ((side >> (length - 2)) << 1) + (side & 1);
        cornerBits = (cornerBits << 3) + t;
    }
    cornerBits = ((cornerBits & 1) << 11) + (cornerBits >> 1);
    for (int s = 0; s < 4; s++)
        if (bitCount(static_cast<uint32_t>(cornerBits ^ kExpectedCornerBits[s])) <= 2) return s;
    throw Exception("shift exception");
}

int Detector::correctParameterData(int64_t parameterData, bool compact) {
    const int numCodewords = compact ? 7 : 10;
    const int numDataCodewords = compact ? 2 : 4;
    const int numECCodewords = numCodewords - numDataCodewords;

    ArrayRef<int> words(numCodewords);
    for (int i = numCodewords - 1; i >= 0; i--) {
        words[i] = static_cast<int>(parameterData & 0xF);
        parameterData >>= 4;
    }
    try {
        ReedSolomonDecoder rs(GenericGF::AZTEC_PARAM);
        rs.decode(words, numECCodewords);
    } catch (const ReedSolomonException&) {
        throw ReaderException("failed to decode parameter data");
    }
    int result = 0;
    for (int i = 0; i < numDataCodewords; i++) result = (result << 4) + words[i];
    return result;
}

int Detector::sampleLine(Ref<Point> p1, Ref<Point> p2, int size) {
    if (size < 1) return 0;
    int result = 0;
    const float d = distance(p1, p2);
    const float moduleSize = d / static_cast<float>(size);
    const float stepX = (moduleSize * (p2->x - p1->x)) / d;
    const float stepY = (moduleSize * (p2->y - p1->y)) / d;
    for (int i = 0; i < size; i++) {
        const int x = roundToInt(p1->x + stepX * static_cast<float>(i));
        const int y = roundToInt(p1->y + stepY * static_cast<float>(i));
        if (pixel(x, y)) result |= 1 << (size - 1 - i);
    }
    return result;
}

int Detector::getDimension() const {
    if (compact) return 4 * nbLayers + 11;
    // Full range: the layers around the 14-module core, plus one reference
    // line through the centre and a pair of lines every 16 modules out.
    const int base = 4 * nbLayers + 14;
    return base + 1 + 2 * ((base / 2 - 1) / 15);
}

Ref<BitMatrix> Detector::sampleGrid(Ref<BitMatrix> matrix, Ref<ResultPoint> topLeft, Ref<ResultPoint> topRight,
                                    Ref<ResultPoint> bottomRight, Ref<ResultPoint> bottomLeft) {
    const int dimension = getDimension();
    const float low = static_cast<float>(dimension) * 0.5f - static_cast<float>(nbCenterLayers);
    const float high = static_cast<float>(dimension) * 0.5f + static_cast<float>(nbCenterLayers);
    return GridSampler::getInstance().sampleGrid(matrix, dimension, low, low, high, low, high, high, low, high,
                                                 topLeft->getX(), topLeft->getY(), topRight->getX(), topRight->getY(),
                                                 bottomRight->getX(), bottomRight->getY(), bottomLeft->getX(),
                                                 bottomLeft->getY());
}

std::vector<Ref<ResultPoint>> Detector::getMatrixCornerPoints(std::vector<Ref<Point>> bullEyeCornerPoints) {
    std::vector<Ref<Point>> c =
        expandSquare(bullEyeCornerPoints, static_cast<float>(2 * nbCenterLayers), static_cast<float>(getDimension()));
    std::vector<Ref<ResultPoint>> out;
    for (const Ref<Point>& p : c) out.push_back(Ref<ResultPoint>(new ResultPoint(p->x, p->y)));
    return out;
}

Ref<Point> Detector::getFirstDifferent(Ref<Point> init, bool color, int dx, int dy) {
    int x = static_cast<int>(init->x + static_cast<float>(dx));
    int y = static_cast<int>(init->y + static_cast<float>(dy));
    while (isValid(x, y) && pixel(x, y) == color) {
        x += dx;
        y += dy;
    }
    x -= dx;
    y -= dy;
    while (isValid(x, y) && pixel(x, y) == color) x += dx;
    x -= dx;
    while (isValid(x, y) && pixel(x, y) == color) y += dy;
    y -= dy;
    return Ref<Point>(new Point(x, y));
}

bool Detector::isValid(int x, int y) const { return x >= 0 && x < width && y > 0 && y < height; }

bool Detector::isValid(const Ref<Point>& p) const {
    if (p.empty()) return false;
    return isValid(static_cast<int>(p->x), static_cast<int>(p->y));
}

float Detector::distance(const Ref<Point>& a, const Ref<Point>& b) {
    const float dx = a->x - b->x;
    const float dy = a->y - b->y;
    return std::sqrt(dx * dx + dy * dy);
}

void Detector::getParameters(Ref<BitArray> parameterData) {
    nbLayers = 0;
    nbDataBlocks = 0;
    const int nbBitsForNbLayers = compact ? 2 : 5;
    const int nbBitsForNbDatablocks = compact ? 6 : 11;
    if (parameterData.empty() || parameterData->getSize() < nbBitsForNbLayers + nbBitsForNbDatablocks)
        throw FormatException("mode message too short");
    for (int i = 0; i < nbBitsForNbLayers; i++) {
        nbLayers <<= 1;
        if (parameterData->get(i)) nbLayers++;
    }
    for (int i = nbBitsForNbLayers; i < nbBitsForNbLayers + nbBitsForNbDatablocks; i++) {
        nbDataBlocks <<= 1;
        if (parameterData->get(i)) nbDataBlocks++;
    }
    nbLayers++;
    nbDataBlocks++;
}

int Detector::bitCount(uint32_t value) {
    int count = 0;
    for (; value != 0; value &= value - 1) count++;
    return count;
}

}  // namespace zxing::aztec
