#include "platform/Image.h"

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>


#include <algorithm>
#include <cstdint>
#include <csetjmp>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/ImageCodecs.h"
#include "platform/Paths.h"

namespace platform {
namespace {

// Encoded files above this size are refused before they are read.
constexpr std::size_t kMaxEncodedBytes = std::size_t{1} << 30;

UIImagePtr fail(Error* error, long code, const std::string& text) {
    setError(error, kImageErrorDomain, code, text);
    return nullptr;
}

bool failed(Error* error, long code, const std::string& text) {
    setError(error, kImageErrorDomain, code, text);
    return false;
}

std::string dimensionText(std::int64_t w, std::int64_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// ---- PNG ------------------------------------------------------------------

// A second reading of a PNG whose data fail part way (cut short, a damaged
// chunk), with the progressive reader: it hands over every row as soon as
// its data has arrived, so the rows before the failure are kept.
// Everything the reader changes lives on the heap, so nothing in the
// reading function's frame is modified between setjmp and longjmp.
struct PngRecovery {
    png_structp png = nullptr;
    png_infop info = nullptr;
    int width = 0;
    int height = 0;
    std::uint8_t* pixels = nullptr;
    bool usable = false;       // the layout after the transforms is RGBA
    int passes = 1;
    bool anyRow = false;
    int lastPass = 0;  // the pass and image row of the last row read
    png_uint_32 lastRow = 0;
    bool complete = false;
    std::string message;
    ~PngRecovery() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

void pngRecoveryError(png_structp png, png_const_charp message) {
    static_cast<PngRecovery*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void pngRecoveryWarning(png_structp, png_const_charp) {}

void pngRecoveryInfo(png_structp png, png_infop info) {
    auto* r = static_cast<PngRecovery*>(png_get_progressive_ptr(png));
    if (png_get_image_width(png, info) != static_cast<png_uint_32>(r->width) ||
        png_get_image_height(png, info) != static_cast<png_uint_32>(r->height)) {
        png_error(png, "unexpected picture size");
    }
    const int colorType = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    r->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(r->width) * 4) png_error(png, "unexpected row layout");
    r->usable = true;
}

void pngRecoveryRow(png_structp png, png_bytep row, png_uint_32 rowNumber, int pass) {
    auto* r = static_cast<PngRecovery*>(png_get_progressive_ptr(png));
    if (row == nullptr || !r->usable || rowNumber >= static_cast<png_uint_32>(r->height)) return;
    png_progressive_combine_row(png, r->pixels + static_cast<std::size_t>(rowNumber) * static_cast<std::size_t>(r->width) * 4,
                                row);
    r->anyRow = true;
    r->lastPass = pass;
    r->lastRow = rowNumber;
}

void pngRecoveryEnd(png_structp png, png_infop) {
    static_cast<PngRecovery*>(png_get_progressive_ptr(png))->complete = true;
}

// Reads into `pixels` (w x h RGBA, already filled with white) what can be
// read; the warning text naming the damage, or empty when less than a
// sixteenth of the rows could be read. `failure` is what stopped the first
// reading.
std::string recoverPngRows(const std::uint8_t* data, std::size_t size, int w, int h, std::vector<std::uint8_t>& pixels,
                           const std::string& failure) {
    const auto state = std::make_unique<PngRecovery>();
    PngRecovery* const r = state.get();
    r->width = w;
    r->height = h;
    r->pixels = pixels.data();
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r, pngRecoveryError, pngRecoveryWarning);
    if (r->png == nullptr) return {};
    r->info = png_create_info_struct(r->png);
    if (r->info == nullptr) return {};
    if (setjmp(png_jmpbuf(r->png)) == 0) {
        png_set_progressive_read_fn(r->png, r, pngRecoveryInfo, pngRecoveryRow, pngRecoveryEnd);
        png_process_data(r->png, r->info, const_cast<png_bytep>(data), size);
        r->message = r->complete ? failure : "the data ends early";
    }
    if (!r->anyRow) return {};
    // Rows read, counted over the passes of an interlaced picture. As for
    // JPEG, a picture mostly made of filling is not kept.
    std::size_t allRows = static_cast<std::size_t>(h);
    std::size_t rowsRead = static_cast<std::size_t>(r->lastRow) + 1;
    if (r->passes > 1) {
        allRows = 0;
        rowsRead = 0;
        for (int pass = 0; pass < 7; ++pass) {
            if (PNG_PASS_COLS(static_cast<png_uint_32>(w), pass) == 0) continue;
            allRows += PNG_PASS_ROWS(static_cast<png_uint_32>(h), pass);
            if (pass < r->lastPass) rowsRead += PNG_PASS_ROWS(static_cast<png_uint_32>(h), pass);
            if (pass == r->lastPass) rowsRead += PNG_PASS_ROWS(r->lastRow + 1, pass);
        }
    }
    if (rowsRead * 16 < allRows) return {};
    if (rowsRead >= allRows) return "Damaged PNG data after the last row (" + r->message + ")";
    if (r->passes == 1) {
        return "Damaged PNG data (" + r->message + "): rows " + std::to_string(rowsRead) + " to " +
               std::to_string(h - 1) + " could not be read and are white";
    }
    // The reader fills what a pass has not reached from the earlier passes.
    return "Damaged PNG data (" + r->message + "): interlaced pass " + std::to_string(r->lastPass + 1) + " of 7 is "
           "incomplete, the picture lacks its later detail";
}

UIImagePtr decodePng(const std::uint8_t* data, std::size_t size, Error* error, Error* warning) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        const std::string msg = image.message;
        png_image_free(&image);
        return fail(error, kImageErrorCorrupt, "Corrupt PNG data: " + msg);
    }
    const std::int64_t w = image.width, h = image.height;
    if (!UIImage::validDimensions(w, h)) {
        png_image_free(&image);
        return fail(error, kImageErrorTooLarge, "PNG dimensions out of range: " + dimensionText(w, h));
    }
    // Deflate expands at most 1032-fold, and every row holds a filter byte
    // and at least one bit per pixel: a header claiming more than the data
    // can carry is refused before the picture's memory is committed.
    const std::int64_t leastRawBytes = h * (1 + (w + 7) / 8);
    if (leastRawBytes / 1032 > static_cast<std::int64_t>(size)) {
        png_image_free(&image);
        return fail(error, kImageErrorCorrupt, "PNG data too short for " + dimensionText(w, h));
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels;
    try {
        pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return fail(error, kImageErrorTooLarge, "Not enough memory for a PNG of " + dimensionText(w, h));
    }
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        const std::string msg = image.message;
        png_image_free(&image);
        // Keep the rows that could be read, the rest white.
        std::fill(pixels.begin(), pixels.end(), std::uint8_t{255});
        const std::string damage = recoverPngRows(data, size, static_cast<int>(w), static_cast<int>(h), pixels, msg);
        if (damage.empty()) return fail(error, kImageErrorCorrupt, "Corrupt or truncated PNG data: " + msg);
        setError(warning, kImageErrorDomain, kImageErrorCorrupt, damage);
        return std::make_shared<const UIImage>(static_cast<int>(w), static_cast<int>(h), std::move(pixels), 1.0);
    }
    png_image_free(&image);
    return std::make_shared<const UIImage>(static_cast<int>(w), static_cast<int>(h), std::move(pixels), 1.0);
}

// ---- JPEG -----------------------------------------------------------------

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];  // the fatal error
    char damage[JMSG_LENGTH_MAX];   // the first sign of damaged data
    bool damaged;
    bool ended;             // the scan data ran out before the picture did
    std::int64_t goodRows;  // rows decoded from real data when it ran out
    bool tooEarly;          // ran out too early to keep the picture
    int phase;              // what the decoder was doing (JpegPhase)
};

enum JpegPhase { kJpegHeader, kJpegStart, kJpegRows };

// Everything the decoder changes lives on the heap, so nothing in the
// decoding function's frame is modified between setjmp and longjmp.
struct JpegDecoding {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    std::vector<std::uint8_t> pixels;
    int channels = 4;     // 4: straight RGBA; 1: the luma alone
    int orientation = 1;  // EXIF
    int width = 0;        // of the upright picture, once finished
    int height = 0;
};

// The EXIF orientation among the saved APP1 markers (1 without one).
int jpegOrientation(j_decompress_ptr cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data == nullptr) continue;
        const int orientation = codecs::exifOrientation(m->data, m->data_length);
        if (orientation != 1) return orientation;
    }
    return 1;
}

void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Rows of the picture that came from real data when the data ran out.
std::int64_t jpegGoodRows(j_decompress_ptr cinfo, int phase) {
    if (phase == kJpegRows) return cinfo->output_scanline;
    if (phase != kJpegStart) return 0;
    // A file of several scans is read whole before the first row comes out.
    // Once the first scan is complete, every later one only refines the
    // picture (progressive) or adds a colour (one scan per component).
    if (cinfo->input_scan_number > 1) return cinfo->image_height;
    const std::int64_t rows = std::int64_t{cinfo->input_iMCU_row} * cinfo->max_v_samp_factor * DCTSIZE;
    return std::min<std::int64_t>(rows, cinfo->image_height);
}

// Damaged data is only a warning to the library: it fills what it cannot
// decode with grey and goes on. The first sign of damage is kept for the
// caller. When the data runs out (the end of the file, or a marker met
// before the scan's data was complete where no restart marker can follow),
// the rest of the picture is grey: that is kept only when at least a
// sixteenth of the rows came from real data, so a short file whose header
// claims a huge picture is refused before the picture's memory is
// committed. Other warnings are ignored.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level != -1) return;
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    const int code = cinfo->err->msg_code;
    const bool ranOut = code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER;
    if (!ranOut && code != JWRN_HUFF_BAD_CODE && code != JWRN_ARITH_BAD_CODE && code != JWRN_EXTRANEOUS_DATA &&
        code != JWRN_MUST_RESYNC && code != JWRN_NOT_SEQUENTIAL && code != JWRN_BOGUS_PROGRESSION) {
        return;
    }
    if (!err->damaged) {
        (*cinfo->err->format_message)(cinfo, err->damage);
        err->damaged = true;
    }
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (!ranOut || err->ended) return;
    if (code == JWRN_HIT_MARKER && dinfo->restart_interval != 0 && err->phase == kJpegRows) return;  // resyncs
    err->ended = true;
    err->goodRows = jpegGoodRows(dinfo, err->phase);
    if (err->goodRows == 0 || err->goodRows * 16 < std::int64_t{dinfo->image_height}) {
        err->tooEarly = true;
        std::longjmp(err->jump, 1);
    }
}

// The decoded rows as straight RGBA (or luma), the rows from `rows` on
// grey, turned upright.
void finishJpeg(JpegDecoding* s, std::int64_t rows, bool cmyk) {
    const std::size_t rowBytes = static_cast<std::size_t>(s->cinfo.image_width) * static_cast<std::size_t>(s->channels);
    const std::size_t height = s->cinfo.image_height;
    s->pixels.resize(rowBytes * height);
    const std::size_t decoded = rowBytes * static_cast<std::size_t>(rows);
    if (cmyk && s->channels == 4) {
        // Adobe files store inverted CMYK.
        const bool inverted = s->cinfo.saw_Adobe_marker;
        for (std::size_t i = 0; i < decoded; i += 4) {
            unsigned c = s->pixels[i], m = s->pixels[i + 1], y = s->pixels[i + 2], k = s->pixels[i + 3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            s->pixels[i] = static_cast<std::uint8_t>((c * k + 127) / 255);
            s->pixels[i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            s->pixels[i + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
            s->pixels[i + 3] = 255;
        }
    }
    if (s->channels == 1) {
        std::fill(s->pixels.begin() + static_cast<std::ptrdiff_t>(decoded), s->pixels.end(), std::uint8_t{128});
    } else {
        for (std::size_t i = decoded; i < s->pixels.size(); i += 4) {
            s->pixels[i] = s->pixels[i + 1] = s->pixels[i + 2] = 128;
            s->pixels[i + 3] = 255;
        }
    }
    // Upright, as the photo is shown.
    s->width = static_cast<int>(s->cinfo.image_width);
    s->height = static_cast<int>(height);
    codecs::orientPixels(s->pixels, s->width, s->height, s->orientation, s->channels);
}

// Decodes a JPEG into s->pixels (straight RGBA, or the luma alone with
// s->channels 1), upright. False with the error set when nothing can be kept.
bool decodeJpegPixels(JpegDecoding* s, const std::uint8_t* data, std::size_t size, Error* error, Error* warning) {
    s->cinfo.err = jpeg_std_error(&s->err.pub);
    s->err.pub.error_exit = jpegErrorExit;
    s->err.pub.emit_message = jpegEmitMessage;
    s->err.message[0] = '\0';
    s->err.damage[0] = '\0';
    s->err.damaged = false;
    s->err.ended = false;
    s->err.goodRows = 0;
    s->err.tooEarly = false;
    s->err.phase = kJpegHeader;
    if (setjmp(s->err.jump)) {
        if (s->err.tooEarly) {
            jpeg_destroy_decompress(&s->cinfo);
            return failed(error, kImageErrorCorrupt, std::string("Truncated JPEG data: ") + s->err.damage);
        }
        const std::int64_t rows = s->cinfo.output_scanline;
        const std::int64_t h = s->cinfo.image_height;
        if (s->err.phase == kJpegRows && rows > 0 && rows * 16 >= h) {
            // A fatal error part way: keep the rows decoded so far.
            const bool cmyk = s->cinfo.out_color_space == JCS_CMYK;
            finishJpeg(s, rows, cmyk);
            jpeg_destroy_decompress(&s->cinfo);
            setError(warning, kImageErrorDomain, kImageErrorCorrupt,
                     std::string("Damaged JPEG data (") + s->err.message + "): rows " + std::to_string(rows) +
                         " to " + std::to_string(h - 1) + " could not be read and are grey");
            return true;
        }
        jpeg_destroy_decompress(&s->cinfo);
        return failed(error, kImageErrorCorrupt, std::string("Corrupt JPEG data: ") + s->err.message);
    }
    jpeg_create_decompress(&s->cinfo);
    jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&s->cinfo, TRUE);
    s->orientation = jpegOrientation(&s->cinfo);
    const std::int64_t w = s->cinfo.image_width, h = s->cinfo.image_height;
    if (!UIImage::validDimensions(w, h)) {
        jpeg_destroy_decompress(&s->cinfo);
        return failed(error, kImageErrorTooLarge, "JPEG dimensions out of range: " + dimensionText(w, h));
    }
    const bool cmyk = s->cinfo.jpeg_color_space == JCS_CMYK || s->cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk) s->channels = 4;  // the library gives no luma of CMYK
    s->cinfo.out_color_space = cmyk ? JCS_CMYK : s->channels == 1 ? JCS_GRAYSCALE : JCS_EXT_RGBA;
    s->err.phase = kJpegStart;
    jpeg_start_decompress(&s->cinfo);
    if (s->cinfo.output_width != s->cinfo.image_width || s->cinfo.output_height != s->cinfo.image_height ||
        s->cinfo.output_components != s->channels) {
        jpeg_destroy_decompress(&s->cinfo);
        return failed(error, kImageErrorCorrupt, "Unexpected JPEG output layout");
    }
    const std::size_t rowBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(s->channels);
    try {
        s->pixels.reserve(rowBytes * static_cast<std::size_t>(h));
        codecs::adviseHugePages(s->pixels.data(), s->pixels.capacity());
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&s->cinfo);
        return failed(error, kImageErrorTooLarge, "Not enough memory for a JPEG of " + dimensionText(w, h));
    }
    s->err.phase = kJpegRows;
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        // Rows are committed as they are decoded, so a short file with a
        // huge header is refused before the whole picture is touched.
        s->pixels.resize(rowBytes * (static_cast<std::size_t>(s->cinfo.output_scanline) + 1));
        JSAMPROW row = s->pixels.data() + rowBytes * s->cinfo.output_scanline;
        if (jpeg_read_scanlines(&s->cinfo, &row, 1) != 1) {
            jpeg_destroy_decompress(&s->cinfo);
            return failed(error, kImageErrorCorrupt, "JPEG data ended early");
        }
    }
    // The markers after the picture are not read: nothing there changes it.
    finishJpeg(s, h, cmyk);
    jpeg_destroy_decompress(&s->cinfo);
    if (s->err.ended) {
        const std::string where = s->err.goodRows < h ? "rows " + std::to_string(s->err.goodRows) + " to " +
                                                            std::to_string(h - 1) + " could not be read and are grey"
                                                      : "the picture lacks its later detail";
        setError(warning, kImageErrorDomain, kImageErrorCorrupt,
                 std::string("Damaged JPEG data (") + s->err.damage + "): " + where);
    } else if (s->err.damaged) {
        setError(warning, kImageErrorDomain, kImageErrorCorrupt,
                 std::string("Damaged JPEG data (") + s->err.damage + "): parts of the picture may be wrong");
    }
    return true;
}

UIImagePtr decodeJpegRgba(const std::uint8_t* data, std::size_t size, Error* error, Error* warning) {
    const auto state = std::make_unique<JpegDecoding>();
    if (!decodeJpegPixels(state.get(), data, size, error, warning)) return nullptr;
    return std::make_shared<const UIImage>(state->width, state->height, std::move(state->pixels), 1.0);
}

// A photo is mostly decoded to be searched for codes, which needs its luma
// alone: about a fifth of the work of colour pixels, and a quarter of the
// memory. So only the luma is decoded here (which also finds any damage);
// the colour pixels are decoded from a copy of the data on first use.
UIImagePtr decodeJpeg(const std::uint8_t* data, std::size_t size, Error* error, Error* warning) {
    const auto state = std::make_unique<JpegDecoding>();
    state->channels = 1;
    if (!decodeJpegPixels(state.get(), data, size, error, warning)) return nullptr;
    if (state->channels != 1) {  // CMYK: colour pixels at once
        return std::make_shared<const UIImage>(state->width, state->height, std::move(state->pixels), 1.0);
    }
    auto deferred = std::make_shared<UIImage::DeferredPixels>();
    deferred->encoded.assign(data, data + size);
    return std::make_shared<const UIImage>(state->width, state->height, std::move(state->pixels), std::move(deferred),
                                           1.0);
}

}  // namespace

std::size_t bytesPerPixel(PixelLayout layout) { return layout == PixelLayout::Grey8 ? 1 : 4; }

UIImage::UIImage(int width, int height, std::vector<std::uint8_t> rgba, double scale)
    : width_(width), height_(height), scale_(scale > 0 ? scale : 1.0), rgba_(std::move(rgba)) {}

UIImage::UIImage(int width, int height, std::vector<std::uint8_t> luma, std::shared_ptr<DeferredPixels> deferred,
                 double scale)
    : width_(width),
      height_(height),
      scale_(scale > 0 ? scale : 1.0),
      luma_(std::make_shared<const std::vector<std::uint8_t>>(std::move(luma))),
      deferred_(std::move(deferred)) {}

UIImage::UIImage(int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> luma,
                 std::shared_ptr<DeferredPixels> deferred, double scale)
    : width_(width), height_(height), scale_(scale > 0 ? scale : 1.0), luma_(std::move(luma)), deferred_(std::move(deferred)) {}

const std::vector<std::uint8_t>& UIImage::rgba() const {
    if (!deferred_) return rgba_;
    DeferredPixels& d = *deferred_;
    std::call_once(d.once, [&] {
        // The data decoded before, so the same pixels come out; should the
        // library refuse them now, the luma stands in.
        if (UIImagePtr full = decodeJpegRgba(d.encoded.data(), d.encoded.size(), nullptr, nullptr);
            full && full->width() == width_ && full->height() == height_) {
            d.rgba = full->rgba();
        } else {
            d.rgba.resize(luma_->size() * 4);
            for (std::size_t i = 0; i < luma_->size(); ++i) {
                d.rgba[4 * i] = d.rgba[4 * i + 1] = d.rgba[4 * i + 2] = (*luma_)[i];
                d.rgba[4 * i + 3] = 255;
            }
        }
        std::vector<std::uint8_t>().swap(d.encoded);
    });
    return d.rgba;
}

const std::vector<std::uint8_t>& UIImage::luma() const {
    static const std::vector<std::uint8_t> none;
    return luma_ ? *luma_ : none;
}

bool UIImage::validDimensions(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

PictureFormat pictureFormatOf(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr) return PictureFormat::None;
    auto startsWith = [&](std::size_t at, const char* text, std::size_t n) {
        return size >= at + n && std::memcmp(data + at, text, n) == 0;
    };
    if (startsWith(0, "\x89PNG\r\n\x1A\n", 8)) return PictureFormat::Png;
    if (startsWith(0, "\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
    if (startsWith(0, "RIFF", 4) && startsWith(8, "WEBP", 4)) return PictureFormat::WebP;
    if (startsWith(0, "GIF87a", 6) || startsWith(0, "GIF89a", 6)) return PictureFormat::Gif;
    if (startsWith(0, "BM", 2)) return PictureFormat::Bmp;
    // Classic and BigTIFF, either byte order.
    if (startsWith(0, "II*\0", 4) || startsWith(0, "MM\0*", 4) || startsWith(0, "II+\0", 4) || startsWith(0, "MM\0+", 4)) {
        return PictureFormat::Tiff;
    }
    return PictureFormat::None;
}

const char* pictureFormatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Png: return "PNG";
        case PictureFormat::Jpeg: return "JPEG";
        case PictureFormat::WebP: return "WebP";
        case PictureFormat::Gif: return "GIF";
        case PictureFormat::Bmp: return "BMP";
        case PictureFormat::Tiff: return "TIFF";
        case PictureFormat::None: break;
    }
    return "none";
}

UIImagePtr UIImage::imageWithData(const std::uint8_t* data, std::size_t size, Error* error, Error* warning) {
    if (data == nullptr || size == 0) return fail(error, kImageErrorCorrupt, "Empty image data");
    // By content: a file's name says nothing reliable about it.
    switch (pictureFormatOf(data, size)) {
        case PictureFormat::Png: return decodePng(data, size, error, warning);
        case PictureFormat::Jpeg: return decodeJpeg(data, size, error, warning);
        case PictureFormat::WebP: return codecs::decodeWebp(data, size, error);
        case PictureFormat::Gif: return codecs::decodeGif(data, size, error);
        case PictureFormat::Bmp: return codecs::decodeBmp(data, size, error);
        case PictureFormat::Tiff: return codecs::decodeTiff(data, size, error);
        case PictureFormat::None: break;
    }
    return fail(error, kImageErrorUnsupportedFormat, "Image data is not PNG, JPEG, WebP, GIF, BMP or TIFF");
}

UIImagePtr UIImage::imageWithContentsOfFile(const std::string& path, Error* error, Error* warning) {
    Error readError;
    const auto bytes = readFile(path, &readError, kMaxEncodedBytes);
    if (!bytes) return fail(error, kImageErrorCannotRead, "Cannot read image file " + path + ": " + readError.description);
    return imageWithData(bytes->data(), bytes->size(), error, warning);
}

UIImagePtr UIImage::fromPixels(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                               PixelLayout layout, Error* error) {
    if (!validDimensions(width, height)) {
        return fail(error, kImageErrorInvalidArgument, "Invalid picture size " + dimensionText(width, height));
    }
    const std::size_t bpp = bytesPerPixel(layout);
    const std::size_t packed = static_cast<std::size_t>(width) * bpp;
    if (bytesPerRow == 0) bytesPerRow = packed;
    if (pixels == nullptr || bytesPerRow < packed) {
        return fail(error, kImageErrorInvalidArgument, "Missing pixels or bytes per row too small");
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = pixels + static_cast<std::size_t>(y) * bytesPerRow;
        std::uint8_t* dst = rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; ++x, src += bpp, dst += 4) {
            switch (layout) {
                case PixelLayout::RGBA8:
                    std::memcpy(dst, src, 4);
                    break;
                case PixelLayout::RGBA8Premultiplied:
                    dst[0] = unpremultiplyChannel(src[0], src[3]);
                    dst[1] = unpremultiplyChannel(src[1], src[3]);
                    dst[2] = unpremultiplyChannel(src[2], src[3]);
                    dst[3] = src[3];
                    break;
                case PixelLayout::ARGB8Premultiplied:
                    dst[0] = unpremultiplyChannel(src[1], src[0]);
                    dst[1] = unpremultiplyChannel(src[2], src[0]);
                    dst[2] = unpremultiplyChannel(src[3], src[0]);
                    dst[3] = src[0];
                    break;
                case PixelLayout::BGRA8Premultiplied:
                    dst[0] = unpremultiplyChannel(src[2], src[3]);
                    dst[1] = unpremultiplyChannel(src[1], src[3]);
                    dst[2] = unpremultiplyChannel(src[0], src[3]);
                    dst[3] = src[3];
                    break;
                case PixelLayout::XRGB8:
                    dst[0] = src[1];
                    dst[1] = src[2];
                    dst[2] = src[3];
                    dst[3] = 255;
                    break;
                case PixelLayout::Grey8:
                    dst[0] = dst[1] = dst[2] = src[0];
                    dst[3] = 255;
                    break;
            }
        }
    }
    return std::make_shared<const UIImage>(width, height, std::move(rgba), 1.0);
}

UIImagePtr UIImage::fromRGBA(std::vector<std::uint8_t> rgba, int width, int height, Error* error) {
    if (!validDimensions(width, height)) {
        return fail(error, kImageErrorInvalidArgument, "Invalid picture size " + dimensionText(width, height));
    }
    if (rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return fail(error, kImageErrorInvalidArgument, "RGBA buffer does not match the picture size");
    }
    return std::make_shared<const UIImage>(width, height, std::move(rgba), 1.0);
}

UIImagePtr UIImage::withScale(double scale) const {
    if (deferred_) return std::make_shared<const UIImage>(width_, height_, luma_, deferred_, scale);
    return std::make_shared<const UIImage>(width_, height_, rgba_, scale);
}

bool UIImage::drawPremultipliedWords(std::uint32_t* out, std::size_t count) const {
    const std::size_t n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    if (out == nullptr || count < n) return false;
    const std::uint8_t* p = rgba().data();
    for (std::size_t i = 0; i < n; ++i, p += 4) {
        const unsigned a = p[3];
        out[i] = (std::uint32_t{premultiplyChannel(p[0], a)} << 24) |
                 (std::uint32_t{premultiplyChannel(p[1], a)} << 16) |
                 (std::uint32_t{premultiplyChannel(p[2], a)} << 8) | a;
    }
    return true;
}

UIImagePtr UIImage::cropped(const Rect& rect) const {
    const Rect r = rect.integral().intersection(Rect{0, 0, static_cast<double>(width_), static_cast<double>(height_)});
    if (r.isEmpty()) return nullptr;
    const int x0 = static_cast<int>(r.x), y0 = static_cast<int>(r.y);
    const int w = static_cast<int>(r.width), h = static_cast<int>(r.height);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        std::memcpy(out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4, pixel(x0, y0 + y),
                    static_cast<std::size_t>(w) * 4);
    }
    return std::make_shared<const UIImage>(w, h, std::move(out), scale_);
}

UIImagePtr UIImage::rotatedQuarterTurn(bool clockwise) const {
    const int w = height_, h = width_;
    std::vector<std::uint8_t> out(rgba().size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int sx = clockwise ? y : width_ - 1 - y;
            const int sy = clockwise ? height_ - 1 - x : x;
            std::memcpy(out.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4,
                        pixel(sx, sy), 4);
        }
    }
    return std::make_shared<const UIImage>(w, h, std::move(out), scale_);
}

std::vector<std::uint8_t> UIImage::pngData(Error* error) const {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width_);
    image.height = static_cast<png_uint_32>(height_);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba().data(), 0, nullptr)) {
        setError(error, kImageErrorDomain, kImageErrorCannotWrite, std::string("PNG encoding failed: ") + image.message);
        png_image_free(&image);
        return {};
    }
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba().data(), 0, nullptr)) {
        setError(error, kImageErrorDomain, kImageErrorCannotWrite, std::string("PNG encoding failed: ") + image.message);
        png_image_free(&image);
        return {};
    }
    png_image_free(&image);
    out.resize(size);
    return out;
}

bool UIImage::writePng(const std::string& path, Error* error) const {
    const std::vector<std::uint8_t> png = pngData(error);
    if (png.empty()) return false;
    Error writeError;
    if (!writeFileAtomically(path, png.data(), png.size(), &writeError)) {
        setError(error, kImageErrorDomain, kImageErrorCannotWrite, writeError.description);
        return false;
    }
    return true;
}

}  // namespace platform
