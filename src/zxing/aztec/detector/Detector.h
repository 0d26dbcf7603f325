#pragma once
// Finds an Aztec symbol in a binarised image: walks the rings of the
// bull's eye outward from the image centre (along its diagonals, or along
// the directions of its corners when it is turned, or fits them as a
// square seen in perspective), reads the orientation marks and the mode
// message around it (corrected over GF(16)), and samples the whole symbol
// into a grid of one module per cell, through the bull's eye or through
// the symbol's own outer corners. Readings other than the first wait as
// alternatives, bounded in number, for the error correction to choose.
//
// Every pixel read is bounds-checked: positions outside the picture read
// white, so a walk never sees the next row through the row padding.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "zxing/aztec/AztecDetectorResult.h"
#include "zxing/common/BitArray.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/ResultPoint.h"

namespace zxing::aztec {

class Point : public Counted {
public:
    Point(float x, float y) : x(x), y(y) {}
    Point(int x, int y) : x(static_cast<float>(x)), y(static_cast<float>(y)) {}
    float x;
    float y;
};

class Detector : public Counted {
public:
    explicit Detector(Ref<BitMatrix> image);

    // Locates, orients and samples the symbol. With isMirror the bull's-eye
    // corners are read in mirrored order, so a mirrored symbol reads as a
    // normal one. Throws members of the zxing exception family.
    Ref<AztecDetectorResult> detect(bool isMirror);
    Ref<AztecDetectorResult> detect() { return detect(false); }
    // After detect: other readings of the symbol's corners (turned, or in
    // perspective), worth sampling when the first does not decode.
    std::size_t alternativeCount() const { return alternatives.size(); }
    // Alternative k sampled (k < alternativeCount()); throws like detect.
    Ref<AztecDetectorResult> alternative(std::size_t k);

    bool isCompact() const { return compact; }
    int getNbLayers() const { return nbLayers; }
    int getNbDataBlocks() const { return nbDataBlocks; }
    int getNbCenterLayers() const { return nbCenterLayers; }
    int getShift() const { return shift; }

    // The steps of detect, public for tests.
    Ref<Point> getMatrixCenter();
    std::vector<Ref<Point>> getBullEyeCornerPoints(Ref<Point> center);
    // Possible middles of a bull's eye near `near`, nearest first: points
    // where lines in four directions cross nine even runs.
    std::vector<Ref<Point>> bullEyeCandidates(Ref<Point> near);
    // Along the line through p in direction (ux, uy): the offset from p of
    // the middle of nine even runs, dark at both ends, and their width;
    // false when none. The window nearest to p, or with preferExtended the
    // one that also extends evenly on both sides (a full-range bull's eye).
    bool ringsAcross(const Ref<Point>& p, float ux, float uy, float& offset, float& unit, bool preferExtended);
    // A turned bull's eye measured from where its rings' edges lie on rays
    // all round: its centre, the direction (radians, image axes) from the
    // centre to a corner (pi/4 upright) and the module size in pixels.
    struct BullEyeFit {
        bool found = false;
        float x = 0.0f;
        float y = 0.0f;
        float direction = 0.0f;
        float module = 0.0f;
    };
    BullEyeFit fitBullEye(Ref<Point> center);
    // With the symbol's size known (after extractParameters), moves the
    // fit's centre and module size, and with correctTurn its turn, to match
    // the symbol's outer edges; false, leaving it as it was, when the edges
    // are not clear.
    bool fitToSymbolEdges(BullEyeFit& fit, bool correctTurn);
    // Whether the four rings round the middle of a turned bull's eye,
    // sampled at module centres, are dark and light by turns.
    bool turnedRingsAlternate(const BullEyeFit& fit);
    // The corners of the mode-message ring of a turned bull's eye, in the
    // order getBullEyeCornerPoints gives them.
    std::vector<Ref<Point>> getTurnedBullEyeCornerPoints(const BullEyeFit& fit);
    // A projective map, row major, taking (u, v, 1) to (x w, y w, w).
    struct Projective {
        double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        bool map(double u, double v, double& x, double& y) const;
    };
    // A bull's eye seen in perspective: refines a fit to the projective map
    // from module coordinates about its middle (the edge between rings h
    // and h + 1 at +-(h + 0.5)) into the image (pixel i spans [i, i + 1)),
    // from straight lines fitted on each side to the edges between its
    // rings, edgeCount of them (3 to 5) from 1.5 modules out, matched as
    // they are or, with middles, by the middles of the rings between them.
    // False when they do not make a bull's eye whose rings alternate.
    bool fitBullEyeProjective(const BullEyeFit& start, int edgeCount, bool middles, Projective& out);
    // The corners of the mode-message ring (ring nbCenterLayers) through a
    // bull's eye's projective map, in the order getBullEyeCornerPoints
    // gives them.
    std::vector<Ref<Point>> projectiveBullEyeCornerPoints(const Projective& p) const;
    // After extractParameters on ringCorners: the symbol's four outer
    // corners (pixel i spans [i, i + 1)) in grid order (0, 0), (dim, 0),
    // (dim, dim), (0, dim), from lines fitted on each side to where its
    // outer layer meets the quiet zone; a few readings, the likeliest
    // first. False when the edges are not clear.
    bool findSymbolCorners(const std::vector<Ref<Point>>& ringCorners, std::vector<std::array<float, 8>>& out);
    void extractParameters(std::vector<Ref<Point>> corners);
    // The orientation and mode message from the four sides of its ring, as
    // extractParameters samples them.
    void readModeMessage(const int sides[4]);
    // Corrects the mode message (7 words compact, 10 full-range) and returns
    // its data words packed, the first word highest. repaired, when given,
    // receives how many words were corrected.
    static int correctParameterData(int64_t parameterData, bool compact, int* repaired = nullptr);
    int sampleLine(Ref<Point> p1, Ref<Point> p2, int size);
    Ref<BitMatrix> sampleGrid(Ref<BitMatrix> matrix, Ref<ResultPoint> topLeft, Ref<ResultPoint> topRight,
                              Ref<ResultPoint> bottomRight, Ref<ResultPoint> bottomLeft);
    std::vector<Ref<ResultPoint>> getMatrixCornerPoints(std::vector<Ref<Point>> bullEyeCornerPoints);
    static std::vector<Ref<Point>> expandSquare(std::vector<Ref<Point>> cornerPoints, float oldSide, float newSide);
    bool isSquare(Ref<Point> a, Ref<Point> b, Ref<Point> c, Ref<Point> d);
    bool isWhiteOrBlackRectangle(Ref<Point> p1, Ref<Point> p2, Ref<Point> p3, Ref<Point> p4);
    int getColor(Ref<Point> p1, Ref<Point> p2);
    Ref<Point> getFirstDifferent(Ref<Point> init, bool color, int dx, int dy);
    bool isValid(int x, int y) const;
    bool isValid(const Ref<Point>& p) const;
    static float distance(const Ref<Point>& a, const Ref<Point>& b);
    int getDimension() const;
    // Index of the bull's-eye corner carrying the three-mark orientation
    // pattern, from the corner bits of the four mode-message sides.
    static int getRotation(const int* sides, int length);
    // The mode message read without correction (index order, first bit
    // highest); sets the layer and data-word counts.
    void getParameters(Ref<BitArray> parameterData);
    static int bitCount(uint32_t value);

    // Colour of pixel (x, y); anything outside the picture is white.
    bool pixel(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && image->get(x, y); }

private:
    // The grid sampled through the given corners, with the points.
    Ref<AztecDetectorResult> resultFor(const std::vector<Ref<Point>>& corners);
    // The grid sampled through the symbol's outer corners found from the
    // mode-message ring's (after extractParameters on them); throws when
    // they are not found.
    Ref<AztecDetectorResult> resultFromSymbolCorners(const std::vector<Ref<Point>>& ringCorners);
    // The grid sampled through outer corners as findSymbolCorners gives them.
    Ref<AztecDetectorResult> resultThroughCorners(const std::array<float, 8>& corners);
    // Queues a reading from these mode-message ring corners, with the
    // current reading's size and ring count: the grid extrapolated from the
    // ring, or sampled through the symbol's outer corners found from it.
    void addAlternative(const std::vector<Ref<Point>>& ringCorners, bool throughSymbolCorners);
    // Reads the mode message through a bull's eye fitted in perspective,
    // full range first; true, with the ring corners, when it corrects.
    // Several fits are tried in turn: next is the first to try, and on
    // return the one after the fit that read.
    bool readProjective(const BullEyeFit& fit, bool isMirror, std::vector<Ref<Point>>& corners, int& next);
    // The first reading through the symbol's outer corners around these
    // middles of a bull's eye in perspective; throws when none.
    Ref<AztecDetectorResult> readProjectiveAround(const std::vector<Ref<Point>>& middles, bool isMirror);

    std::vector<std::function<Ref<AztecDetectorResult>()>> alternatives;
    Ref<BitMatrix> image;
    int width;
    int height;
    bool compact = false;
    int nbLayers = 0;
    int nbDataBlocks = 0;
    int nbCenterLayers = 0;
    int shift = 0;
};

}  // namespace zxing::aztec
