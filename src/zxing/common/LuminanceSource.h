#pragma once
// The grey image the decode engine reads: width × height unsigned 8-bit
// luminances (0 black, 255 white), delivered row by row or as one matrix.

#include <memory>
#include <string>

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"

namespace zxing {

class LuminanceSource : public Counted {
public:
    LuminanceSource(int width, int height);
    ~LuminanceSource() override;

    int getWidth() const { return width; }
    int getHeight() const { return height; }

    // Row y, copied into the holder's buffer when it holds at least width
    // bytes (bytes past width are left alone), otherwise into a new buffer of
    // exactly width bytes that replaces the holder's. Returns the holder.
    virtual std::shared_ptr<SmartArray<char>> getRow(int y, std::shared_ptr<SmartArray<char>>& row) const = 0;
    // The whole image, rows top to bottom, width × height bytes.
    virtual std::shared_ptr<SmartArray<char>> getMatrix() const = 0;
    virtual bool isCropSupported() const;
    virtual Ref<LuminanceSource> crop(int left, int top, int width, int height) const;
    virtual bool isRotateSupported() const;
    virtual Ref<LuminanceSource> invert();
    virtual Ref<LuminanceSource> rotateCounterClockwise() const;
    // The image placed in a larger black canvas.
    virtual Ref<LuminanceSource> padding(int newWidth, int newHeight, int offsetX, int offsetY) const;

    // One character per pixel ("#", "+", "." or a blank from dark to light),
    // a line feed after each row.
    operator std::string() const;

protected:
    // Refuses a window that does not lie inside a buffer of
    // dataWidth × dataHeight bytes, or a buffer shorter than that.
    static void checkWindow(const std::shared_ptr<SmartArray<char>>& buffer, int dataWidth, int dataHeight, int left,
                            int top, int width, int height);
    // Row y of a window (the row check and holder reuse of getRow).
    std::shared_ptr<SmartArray<char>> readWindowRow(const std::shared_ptr<SmartArray<char>>& buffer, int dataWidth,
                                                    int left, int top, int y,
                                                    std::shared_ptr<SmartArray<char>>& row) const;
    // A new buffer holding the window, copied in one block when the rows are
    // contiguous.
    std::shared_ptr<SmartArray<char>> copyWindow(const std::shared_ptr<SmartArray<char>>& buffer, int dataWidth,
                                                 int left, int top) const;
    // Makes sure the holder has at least width bytes.
    static void prepareRow(std::shared_ptr<SmartArray<char>>& row, int width);
    static void checkRowIndex(int y, int height);

private:
    int width;
    int height;
};

}  // namespace zxing
