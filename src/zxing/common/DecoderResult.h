/*
 * Bundles the output of one decoded symbol in a counted object. The constructors fix the content,
 * and whatever they are not given keeps the default declared with the field; only the two
 * correction counts can be set later.
 */
#pragma once
// What a symbology's bit-stream decoder hands back to its reader.

#include <string>

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"
#include "zxing/common/String.h"

namespace zxing {

class DecoderResult : public Counted {
public:
    // The bit count is 8 per raw byte, so 19 bytes give 152. An empty handle is tested first and
    // gives 0.
    DecoderResult(ArrayRef<char> rawBytes, Ref<String> text)
        : rawBytes(rawBytes), text(text), numBits(rawBytes.empty() ? 0 : 8 * rawBytes.size()) {}
    // byteSegments is a non-const reference, so the caller needs a named variable; a temporary
    // does not bind.
    DecoderResult(ArrayRef<char> rawBytes, Ref<String> text, ArrayRef<ArrayRef<char>>& byteSegments,
                  const std::string& ecLevel)
        : rawBytes(rawBytes), text(text), byteSegments(byteSegments), ecLevel(ecLevel),
          numBits(rawBytes.empty() ? 0 : 8 * rawBytes.size()) {}
    DecoderResult(ArrayRef<char> rawBytes, Ref<String> text, ArrayRef<ArrayRef<char>>& byteSegments,
                  const std::string& ecLevel, int saSequence, int saParity)
        : rawBytes(rawBytes), text(text), byteSegments(byteSegments), ecLevel(ecLevel),
          numBits(rawBytes.empty() ? 0 : 8 * rawBytes.size()), structuredAppendSequence(saSequence),
          structuredAppendParity(saParity) {}

    ArrayRef<char> getRawBytes() const { return rawBytes; }
    Ref<String> getText() const { return text; }
    ArrayRef<ArrayRef<char>> getByteSegments() const { return byteSegments; }
    // The reference is valid only while this result lives.
    const std::string& getECLevel() const { return ecLevel; }
    int getNumBits() const { return numBits; }
    int getErrorsCorrected() const { return errorsCorrected; }
    int getErasures() const { return erasures; }
    int getStructuredAppendSequence() const { return structuredAppendSequence; }
    int getStructuredAppendParity() const { return structuredAppendParity; }
    // Replaces the stored number, so a caller that corrects several blocks has to pass their sum.
    void setErrorsCorrected(int n) { errorsCorrected = n; }
    void setErasures(int n) { erasures = n; }

private:
    ArrayRef<char> rawBytes;
    Ref<String> text;
    ArrayRef<ArrayRef<char>> byteSegments;
    std::string ecLevel;
    int numBits = 0;
    int errorsCorrected = 0;
    int erasures = 0;
    // -1 marks a result built without structured-append data, which keeps 0 usable as a real
    // value.
    int structuredAppendSequence = -1;
    int structuredAppendParity = -1;
};

}  // namespace zxing
