/*
 * Turns still pictures and decoded video into camera-like frames, and plays them from a worker
 * thread to the caller's handlers. Both kinds of source end in the same scaling step, which crops
 * by the zoom, scales into a bi-planar buffer and brightens it. A start first stops any earlier
 * run, does the checks that can fail at once, clears the stop flag and only then launches the
 * worker. The worker reads zoom and exposure anew for each frame, so changes show on the next one.
 * Frames are handed over synchronously, and a run that was stopped does not call the end handler.
 */
#include "video/VideoSources.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/Image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace platform {

// ------------------------------------------------------------- rendering

namespace {

// av_strerror writes a generic text for a code it does not know, so the message still names the
// error.
std::string averror(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Converts (a part of) a source picture to the delivered frame size.
class Scaler {
public:
    // sws_freeContext accepts null, so a scaler that never rendered can be destroyed too.
    ~Scaler() { sws_freeContext(ctx_); }

    // Source planes in an FFmpeg pixel format. Crops the part chosen by the
    // zoom, scales it and writes a new 4:2:0 full-range buffer.
    CVPixelBufferPtr render(const std::uint8_t* const data[4], const int linesize[4], AVPixelFormat format, int srcW,
                            int srcH, bool srcFullRange, const RenderSettings& s, Error* error) {
        // The JPEG formats are the plain ones at full range.
        switch (format) {
        // The range has to travel in srcFullRange once the format is replaced, as the plain
        // formats do not imply it.
        case AV_PIX_FMT_YUVJ420P: format = AV_PIX_FMT_YUV420P; srcFullRange = true; break;
        case AV_PIX_FMT_YUVJ422P: format = AV_PIX_FMT_YUV422P; srcFullRange = true; break;
        case AV_PIX_FMT_YUVJ444P: format = AV_PIX_FMT_YUV444P; srcFullRange = true; break;
        case AV_PIX_FMT_YUVJ440P: format = AV_PIX_FMT_YUV440P; srcFullRange = true; break;
        case AV_PIX_FMT_YUVJ411P: format = AV_PIX_FMT_YUV411P; srcFullRange = true; break;
        default: break;
        }
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
        // The output has one chroma sample for each 2 x 2 block of pixels, so a side below 2
        // cannot be rendered. The descriptor is null for a format FFmpeg does not know.
        if (desc == nullptr || srcW <= 0 || srcH <= 0 || s.width < 2 || s.height < 2) {
            setError(error, kCaptureErrorDomain, kCaptureErrorStreamFailed, "unsupported source picture");
            return nullptr;
        }
        // The source is centred on a canvas of the frame's aspect that just
        // holds it (the rest of the canvas is white); the zoom narrows the
        // window on the canvas around its centre.
        const double W = s.width, H = s.height;
        // A 4000 x 3000 picture for a 1920 x 1080 frame is narrower than the frame's aspect, so
        // the canvas keeps the height 3000 and becomes 3000 * 1920 / 1080 = 5333.3 wide. A wider
        // picture keeps its width and gets a taller canvas instead.
        double canvasW = srcW, canvasH = srcH;
        if (canvasW / canvasH > W / H) {
            canvasH = canvasW * H / W;
        } else {
            canvasW = canvasH * W / H;
        }
        // A zoom below 1, NaN or infinite counts as 1, so the divisions below give a finite window
        // no larger than the canvas.
        const double zoom = (s.zoom >= 1 && std::isfinite(s.zoom)) ? s.zoom : 1;
        const double winW = canvasW / zoom, winH = canvasH / zoom;
        // These are source coordinates, negative where the window reaches past the picture. In the
        // 4000 x 3000 example winX is -666.7 at zoom 1, while at zoom 2 the window is 2666.7 wide
        // and starts at 666.7, inside the picture.
        const double winX = (srcW - winW) / 2, winY = (srcH - winH) / 2;
        // The window cut down to the picture is what gets read; the rest of the window stays
        // canvas.
        const double sx0 = std::max(0.0, winX), sy0 = std::max(0.0, winY);
        const double sx1 = std::min<double>(srcW, winX + winW), sy1 = std::min<double>(srcH, winY + winH);
        // Frame pixels for one source pixel. Canvas and frame share their aspect, so one factor
        // serves both directions.
        const double scale = W / winW;
        // Whole chroma steps in the source, even pixels in the frame.
        const int align = 1 << std::max<int>(desc->log2_chroma_w, desc->log2_chroma_h);
        auto snap = [](double v, int step) { return static_cast<int>(std::lround(v / step)) * step; };
        // Rounding can push an edge past the picture, so the origin is clamped first and the size
        // then to what remains after it. With step 2 a start of 666.7 becomes 666 and a width of
        // 2666.7 becomes 2666.
        const int cx = std::clamp(snap(sx0, align), 0, srcW - align);
        const int cy = std::clamp(snap(sy0, align), 0, srcH - align);
        const int cw = std::clamp(snap(sx1 - sx0, align), align, srcW - cx);
        const int ch = std::clamp(snap(sy1 - sy0, align), align, srcH - cy);
        // Where the crop lands in the frame. In the example at zoom 1 the scale is 0.36, so dx is
        // 666.7 * 0.36 = 240 and dw is 4000 * 0.36 = 1440, which leaves 240 white columns on
        // either side.
        const int dx = std::clamp(snap((sx0 - winX) * scale, 2), 0, s.width - 2);
        const int dy = std::clamp(snap((sy0 - winY) * scale, 2), 0, s.height - 2);
        const int dw = std::clamp(snap((sx1 - sx0) * scale, 2), 2, s.width - dx);
        const int dh = std::clamp(snap((sy1 - sy0) * scale, 2), 2, s.height - dy);

        int steps[4] = {0, 0, 0, 0};
        av_image_fill_max_pixsteps(steps, nullptr, desc);
        const std::uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
        int strides[4] = {0, 0, 0, 0};
        const bool rgb = (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
        for (int p = 0; p < 4 && data[p] != nullptr; ++p) {
            // In YUV layouts planes 1 and 2 are the subsampled ones, and a crop position must be
            // shifted down for them. Planar RGB keeps full-size colour planes there, and plane 3
            // (alpha) is full size as well.
            const bool chroma = !rgb && (p == 1 || p == 2);
            const int sx = chroma ? desc->log2_chroma_w : 0, sy = chroma ? desc->log2_chroma_h : 0;
            planes[p] = data[p] + static_cast<std::ptrdiff_t>(cy >> sy) * linesize[p] +
                        static_cast<std::ptrdiff_t>(cx >> sx) * steps[p];
            strides[p] = linesize[p];
        }

        // The context is reused while sizes and format stay the same and rebuilt when they change,
        // for example when a new zoom alters the crop. SWS_AREA averages the source pixels under
        // each output pixel, which suits strong reduction.
        ctx_ = sws_getCachedContext(ctx_, cw, ch, format, dw, dh, AV_PIX_FMT_NV12, SWS_AREA, nullptr,
                                    nullptr, nullptr);
        if (ctx_ == nullptr) {
            setError(error, kCaptureErrorDomain, kCaptureErrorStreamFailed, "cannot convert the source picture");
            return nullptr;
        }
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        // This must follow each fetch of the context, because a rebuilt one starts with default
        // ranges. The same matrix on both sides leaves YUV colours as they are apart from the
        // range, and the last three values are neutral brightness, contrast and saturation.
        sws_setColorspaceDetails(ctx_, coefficients, srcFullRange ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16);

        CVPixelBufferPtr out = CVPixelBuffer::create(PixelFormat::BiPlanar420FullRange, s.width, s.height, error);
        if (!out) return nullptr;
        out->lockBaseAddress();
        std::uint8_t* dst[4] = {out->baseAddressOfPlane(0), out->baseAddressOfPlane(1), nullptr, nullptr};
        int dstStride[4] = {static_cast<int>(out->bytesPerRowOfPlane(0)), static_cast<int>(out->bytesPerRowOfPlane(1)),
                            0, 0};
        // White is luma 255 with both chroma values at 128. The fill is needed only when the
        // picture leaves part of the frame uncovered, since a new buffer's content is not to be
        // relied on.
        if (dw != s.width || dh != s.height) {
            for (int p = 0; p < 2; ++p)
                std::memset(dst[p], p == 0 ? 255 : 128,
                            out->bytesPerRowOfPlane(static_cast<std::size_t>(p)) *
                                static_cast<std::size_t>(out->heightOfPlane(static_cast<std::size_t>(p))));
        }
        // The chroma plane has half the rows, hence dy / 2, but its Cb and Cr bytes alternate: dx
        // / 2 pairs of 2 bytes are dx bytes again. This holds because dx and dy are even.
        std::uint8_t* place[4] = {dst[0] + static_cast<std::ptrdiff_t>(dy) * dstStride[0] + dx,
                                  dst[1] + static_cast<std::ptrdiff_t>(dy / 2) * dstStride[1] + dx, nullptr, nullptr};
        sws_scale(ctx_, planes, strides, 0, ch, place, dstStride);
        // A bias of practically zero skips the pass over the luma plane.
        if (std::fabs(s.exposureBias) > 1e-6f) {
            const double gain = std::exp2(static_cast<double>(s.exposureBias));
            std::uint8_t table[256];
            // With a bias of 1 the gain is 2: level 100 becomes 200, and 200 is held at 255
            // instead of wrapping round. The factor 1.0 only turns the rounded integer into a
            // double so that std::min gets two equal types.
            for (int v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(std::min(255.0, std::lround(v * gain) * 1.0));
            // The whole frame goes through the table, white canvas included: a bias of -1 takes
            // 255 down to 128. Chroma is left alone.
            for (int y = 0; y < s.height; ++y) {
                std::uint8_t* row = dst[0] + static_cast<std::ptrdiff_t>(y) * dstStride[0];
                for (int x = 0; x < s.width; ++x) row[x] = table[row[x]];
            }
        }
        out->unlockBaseAddress();
        return out;
    }

private:
    // Kept between calls so that a stream does not build a context for each frame. It is changed
    // by render, so a scaler belongs to one thread at a time.
    SwsContext* ctx_ = nullptr;
};

// RGBA is one plane of 4 bytes a pixel, with rows taken as following each other without padding.
// RGB levels use all of 0 to 255, hence the full range.
CVPixelBufferPtr renderWith(Scaler& scaler, const UIImage& picture, const RenderSettings& settings, Error* error) {
    const std::uint8_t* data[4] = {picture.rgba().data(), nullptr, nullptr, nullptr};
    const int linesize[4] = {picture.width() * 4, 0, 0, 0};
    return scaler.render(data, linesize, AV_PIX_FMT_RGBA, picture.width(), picture.height(), true, settings, error);
}

}  // namespace

CMSampleBufferPtr makeFrameFromImage(const UIImage& image, double seconds) {
    Scaler scaler;
    RenderSettings s;
    // Odd sides are rounded down to even ones, 101 to 100, and the picture is scaled to fit. A
    // side of 1 becomes 0, which render refuses, so the result is then null.
    s.width = image.width() / 2 * 2;
    s.height = image.height() / 2 * 2;
    CVPixelBufferPtr buffer = renderWith(scaler, image, s, nullptr);
    return buffer ? CMSampleBuffer::create(buffer, {}, seconds) : nullptr;
}

CVPixelBufferPtr renderPictureFrame(const UIImage& picture, const RenderSettings& settings, Error* error) {
    // A scaler for this call only, so repeated calls set up the conversion each time; the streams
    // keep one for their whole run.
    Scaler scaler;
    return renderWith(scaler, picture, settings, error);
}

// ------------------------------------------------------ folder of pictures

namespace {

CaptureCapabilities sourceCapabilities(double maxZoom) {
    CaptureCapabilities caps;
    caps.torch = false;
    caps.minZoom = 1;
    // A limit below 1 is raised to 1, so the range is never upside down.
    caps.maxZoom = std::max(1.0, maxZoom);
    return caps;
}

// A picture: named as one (so a damaged one is reported, not skipped), or
// told by its first bytes as the loader tells it (a name may lack the
// extension, or carry another).
bool isPictureFile(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    // std::tolower is defined only for unsigned char values and EOF, so a negative char from a
    // non-ASCII name has to be cast first.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {".png", ".jpg", ".jpeg", ".webp", ".gif", ".bmp", ".tif", ".tiff"}) {
        if (ext == known) return true;
    }
    std::uint8_t head[12];
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (f == nullptr) return false;
    // A file shorter than the buffer gives fewer bytes, so the count goes along and the unwritten
    // rest of the array is not taken for content.
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return pictureFormatOf(head, n) != PictureFormat::None;
}

}  // namespace

std::shared_ptr<PictureFolderCaptureDevice> PictureFolderCaptureDevice::create(std::string folder,
                                                                                 PictureFolderOptions options) {
    return std::shared_ptr<PictureFolderCaptureDevice>(new PictureFolderCaptureDevice(std::move(folder), options));
}

// The base class is initialised before the members, so the name is built from the folder while it
// is still whole; the move comes after.
PictureFolderCaptureDevice::PictureFolderCaptureDevice(std::string folder, PictureFolderOptions options)
    : CaptureDevice("Pictures in " + folder, sourceCapabilities(options.maxZoom)),
      folder_(std::move(folder)),
      options_(options) {}

// The worker uses this object's members, and destroying a std::thread that is still joinable
// terminates the program.
PictureFolderCaptureDevice::~PictureFolderCaptureDevice() { stopStreaming(); }

std::vector<std::string> PictureFolderCaptureDevice::pictureFiles() const { return files_; }

bool PictureFolderCaptureDevice::startStreaming(FrameHandler onFrame, EndHandler onEnd, Error* error) {
    stopStreaming();
    std::error_code ec;
    std::vector<std::string> files;
    // The error code overloads keep the listing from throwing. An entry whose type cannot be read
    // is merely left out, because increment sets ec afresh; only a failure to open the folder or
    // to move on in it ends the loop with ec set.
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && isPictureFile(it->path())) files.push_back(it->path().string());
    }
    if (ec) {
        setError(error, kCaptureErrorDomain, kCaptureErrorCannotOpen,
                 "cannot read the folder '" + folder_ + "': " + ec.message());
        return false;
    }
    if (files.empty()) {
        setError(error, kCaptureErrorDomain, kCaptureErrorCannotOpen,
                 "no pictures (PNG, JPEG, WebP, GIF, BMP or TIFF) in the folder '" + folder_ + "'");
        return false;
    }
    // A folder is listed in no defined order. The sort compares characters, not numbers, so
    // "10.png" comes before "2.png".
    std::sort(files.begin(), files.end());
    files_ = files;
    // Cleared before the thread starts, since run returns at its first check while the flag is
    // set.
    stop_ = false;
    thread_ = std::thread(&PictureFolderCaptureDevice::run, this, std::move(files), std::move(onFrame), std::move(onEnd));
    return true;
}

void PictureFolderCaptureDevice::stopStreaming() {
    stop_ = true;
    // A handler may call this from the worker itself, and a thread cannot join itself. In that
    // case only the flag is set and run returns at its next check.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PictureFolderCaptureDevice::run(std::vector<std::string> files, FrameHandler onFrame, EndHandler onEnd) {
    Scaler scaler;
    std::uint64_t frame = 0;
    std::size_t shown = 0;
    std::string lastProblem;
    for (const std::string& file : files) {
        if (stop_) return;
        Error error;
        UIImagePtr picture = UIImage::imageWithContentsOfFile(file, &error);
        // A picture that cannot be read is passed over; the others still play.
        auto skip = [&](const std::string& why) {
            lastProblem = "cannot read the picture '" + file + "': " + why;
            warn(lastProblem + "; skipped");
        };
        if (!picture) {
            skip(error.description);
            continue;
        }
        bool rendered = false;
        for (int i = 0; i < options_.framesPerPicture; ++i) {
            if (stop_) return;
            RenderSettings s{options_.width, options_.height, videoZoomFactor(), exposureTargetBias()};
            CVPixelBufferPtr buffer = renderWith(scaler, *picture, s, &error);
            if (!buffer) {
                skip(error.description);
                break;
            }
            rendered = true;
            // The counter runs on across pictures at a nominal 30 frames a second: with 30 frames
            // each, the second picture starts at 1.0 s. Nothing sleeps here, so the pace is set by
            // how long the handler takes.
            onFrame(CMSampleBuffer::create(buffer, {}, static_cast<double>(frame++) / 30.0));
        }
        if (rendered) ++shown;
    }
    if (stop_ || !onEnd) return;
    // A folder none of whose pictures could be shown gave nothing at all.
    if (shown == 0) {
        onEnd(Error{kCaptureErrorDomain, kCaptureErrorStreamFailed,
                    "none of the pictures in the folder '" + folder_ + "' could be read (" + lastProblem + ")"});
        return;
    }
    onEnd(std::nullopt);
}

// ---------------------------------------------------------- video (FFmpeg)

struct VideoCaptureDevice::Reader {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    bool paced = true;
    Scaler scaler;

    // Each of these calls accepts a null pointer, so a reader left half built by a failed start is
    // released the same way as a complete one.
    ~Reader() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

namespace {
// The libraries' own log lines would mix with the program's messages; what
// went wrong reaches the caller as errors and warnings of the source.
std::atomic<int> gVideoLibraryLogLevel{AV_LOG_QUIET};
}  // namespace

void setVideoLibraryLogging(bool verbose) {
    // The level is stored as well as applied, because the one-time setup in the first start sets
    // it again from this variable.
    gVideoLibraryLogLevel = verbose ? AV_LOG_WARNING : AV_LOG_QUIET;
    av_log_set_level(gVideoLibraryLogLevel.load());
}

std::shared_ptr<VideoCaptureDevice> VideoCaptureDevice::create(std::string url, VideoSourceOptions options) {
    return std::shared_ptr<VideoCaptureDevice>(new VideoCaptureDevice(std::move(url), std::move(options)));
}

VideoCaptureDevice::VideoCaptureDevice(std::string url, VideoSourceOptions options)
    : CaptureDevice("Video " + url, sourceCapabilities(options.maxZoom)), url_(std::move(url)), options_(std::move(options)) {}

VideoCaptureDevice::~VideoCaptureDevice() { stopStreaming(); }

bool VideoCaptureDevice::startStreaming(FrameHandler onFrame, EndHandler onEnd, Error* error) {
    stopStreaming();
    // Fills in the error, releases whatever was opened so far and returns false, so each failing
    // step can leave with a single return.
    auto fail = [&](const std::string& why) {
        setError(error, kCaptureErrorDomain, kCaptureErrorCannotOpen, "cannot open '" + url_ + "': " + why);
        reader_.reset();
        return false;
    };
    static std::once_flag devicesRegistered;
    // Device registration is process-wide and needed once, however many sources are started and
    // from whichever threads.
    std::call_once(devicesRegistered, [] {
        avdevice_register_all();
        av_log_set_level(gVideoLibraryLogLevel.load());
    });

    reader_ = std::make_unique<Reader>();
    std::string formatName = options_.inputFormat;
    // rfind with position 0 can match only at the start, so this tests for a prefix. A format
    // given in the options wins over it.
    if (formatName.empty() && url_.rfind("/dev/", 0) == 0) formatName = "v4l2";
    const AVInputFormat* inputFormat = nullptr;
    if (!formatName.empty()) {
        inputFormat = av_find_input_format(formatName.c_str());
        if (inputFormat == nullptr) return fail("unknown input format '" + formatName + "'");
    }
    // Local files and devices only: no protocol may reach out of the machine.
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file,pipe", 0);
    int rc = avformat_open_input(&reader_->format, url_.c_str(), inputFormat, &opts);
    // FFmpeg leaves the entries it did not use in the dictionary, so it is freed before the result
    // is looked at, on success and failure alike.
    av_dict_free(&opts);
    if (rc < 0) return fail(averror(rc));
    rc = avformat_find_stream_info(reader_->format, nullptr);
    if (rc < 0) return fail(averror(rc));
    const AVCodec* decoder = nullptr;
    // The return value is the stream's index when it is not negative, and the matching decoder
    // comes back through the pointer.
    rc = av_find_best_stream(reader_->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (rc < 0 || decoder == nullptr) return fail("no video stream");
    reader_->stream = rc;
    reader_->codec = avcodec_alloc_context3(decoder);
    if (reader_->codec == nullptr) return fail("out of memory");
    rc = avcodec_parameters_to_context(reader_->codec, reader_->format->streams[reader_->stream]->codecpar);
    if (rc < 0) return fail(averror(rc));
    // The thread count takes effect only if it is set before the decoder is opened.
    reader_->codec->thread_count = 2;
    rc = avcodec_open2(reader_->codec, decoder, nullptr);
    if (rc < 0) return fail("cannot open the decoder: " + averror(rc));
    reader_->frame = av_frame_alloc();
    reader_->packet = av_packet_alloc();
    if (reader_->frame == nullptr || reader_->packet == nullptr) return fail("out of memory");
    // Formats flagged AVFMT_NOFILE, such as capture devices, deliver pictures at their own rate,
    // so waiting on timestamps is meant for the others only.
    reader_->paced = options_.realTime && (reader_->format->iformat->flags & AVFMT_NOFILE) == 0;
    sourceWidth_ = reader_->codec->width;
    sourceHeight_ = reader_->codec->height;

    stop_ = false;
    thread_ = std::thread(&VideoCaptureDevice::run, this, std::move(onFrame), std::move(onEnd));
    return true;
}

void VideoCaptureDevice::stopStreaming() {
    {
        // The flag changes under the mutex the waits use. Otherwise the notification could fall
        // between a waiter's check and its sleep, and the stop would go unnoticed until the wait
        // ran out.
        std::lock_guard<std::mutex> lock(waitMutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    // After a call from inside a handler the thread is still joinable and run still uses the
    // reader, so it is kept. A later stop from another thread joins the worker and releases it.
    if (!thread_.joinable()) reader_.reset();
}

void VideoCaptureDevice::run(FrameHandler onFrame, EndHandler onEnd) {
    Reader& r = *reader_;
    const AVRational timeBase = r.format->streams[r.stream]->time_base;
    const auto started = std::chrono::steady_clock::now();
    std::optional<double> firstPts;
    std::uint64_t index = 0;
    double lastPacketSeconds = 0;
    // Reports the end of the stream, with or without an error, unless a stop was asked for.
    auto ended = [&](std::optional<Error> error) {
        if (!stop_ && onEnd) onEnd(error);
    };
    auto failed = [&](const std::string& what, int code) {
        ended(Error{kCaptureErrorDomain, kCaptureErrorStreamFailed,
                    "'" + url_ + "' stopped: " + what + " (" + averror(code) + ")"});
    };
    // A damaged packet or frame is passed over: the decoder picks up again
    // at the next one it can read, as players do.
    auto skipped = [&](const std::string& what, int code) {
        char at[32];
        std::snprintf(at, sizeof at, "%.2f", lastPacketSeconds);
        warn("'" + url_ + "': skipped " + what + " at " + at + " s (" + averror(code) + ")");
    };

    // Renders and hands on every frame the decoder has ready.
    auto drain = [&]() -> int {
        for (;;) {
            int rc = avcodec_receive_frame(r.codec, r.frame);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return rc;
            if (rc < 0) {
                skipped("a frame that cannot be decoded", rc);
                // Answering as if more input were needed lets the caller go on with the next
                // packet.
                return AVERROR(EAGAIN);
            }
            AVFrame* f = r.frame;
            // A frame without a timestamp is placed by its number at 30 a second, so frame 15 gets
            // 0.5 s.
            double pts = static_cast<double>(index) / 30.0;
            if (f->best_effort_timestamp != AV_NOPTS_VALUE) pts = static_cast<double>(f->best_effort_timestamp) * av_q2d(timeBase);
            // Timestamps need not begin at 0. If the first is 10.0 s, a frame at 10.5 s is due
            // half a second after the start.
            if (!firstPts) firstPts = pts;
            if (r.paced) {
                const auto due = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(std::max(0.0, pts - *firstPts)));
                std::unique_lock<std::mutex> lock(waitMutex_);
                // A stop wakes this early. A frame that is already late has a due time in the past
                // and passes straight through, so slow handling delays frames and drops none.
                wake_.wait_until(lock, due, [this] { return stop_.load(); });
            }
            if (stop_) return AVERROR_EXIT;
            const bool fullRange = f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P ||
                                   f->format == AV_PIX_FMT_YUVJ422P || f->format == AV_PIX_FMT_YUVJ444P;
            RenderSettings s{options_.width, options_.height, videoZoomFactor(), exposureTargetBias()};
            Error error;
            CVPixelBufferPtr buffer = r.scaler.render(f->data, f->linesize, static_cast<AVPixelFormat>(f->format),
                                                      f->width, f->height, fullRange, s, &error);
            // The rendered buffer holds its own pixels, so the decoder's picture can be given back
            // before the handler runs.
            av_frame_unref(f);
            if (!buffer) {
                // Unlike a damaged packet, a picture that cannot be converted ends the stream.
                ended(error);
                return AVERROR_EXIT;
            }
            // The local count covers this run alone and decides at the end whether any frame came
            // out.
            ++index;
            ++framesRead_;
            onFrame(CMSampleBuffer::create(buffer, {}, pts));
        }
    };

    // Read errors one after another with no packet between: the source
    // itself has failed (a device gone, a file that cannot be read on).
    constexpr int kMaxReadErrors = 8;
    int readErrors = 0;
    for (;;) {
        if (stop_) return;
        int rc = av_read_frame(r.format, r.packet);
        if (rc == AVERROR_EOF) break;
        if (rc == AVERROR(EAGAIN)) {  // a device without a frame ready yet
            std::unique_lock<std::mutex> lock(waitMutex_);
            // A short wait keeps the loop from spinning while the device has nothing, and a stop
            // still cuts it short.
            wake_.wait_for(lock, std::chrono::milliseconds(5), [this] { return stop_.load(); });
            continue;
        }
        if (rc < 0) {
            if (stop_) return;
            // A file cut short ends where it ends.
            if (r.format->pb != nullptr && avio_feof(r.format->pb)) break;
            // The first seven failures in a row are passed over with a warning and the eighth ends
            // the stream.
            if (++readErrors >= kMaxReadErrors) {
                failed("read error", rc);
                return;
            }
            skipped("a part that cannot be read", rc);
            continue;
        }
        // Any packet read clears the count, even one of another stream such as sound, since it
        // shows that the source still delivers.
        readErrors = 0;
        if (r.packet->stream_index != r.stream) {
            av_packet_unref(r.packet);
            continue;
        }
        // Kept for the warnings, as a packet or frame that fails may have no usable time of its
        // own.
        if (r.packet->pts != AV_NOPTS_VALUE) lastPacketSeconds = static_cast<double>(r.packet->pts) * av_q2d(timeBase);
        rc = avcodec_send_packet(r.codec, r.packet);
        if (rc == AVERROR(EAGAIN)) {
            // The decoder is full: take its frames, then hand the packet in.
            if (drain() == AVERROR_EXIT) {
                av_packet_unref(r.packet);
                return;
            }
            rc = avcodec_send_packet(r.codec, r.packet);
        }
        // The decoder holds its own reference to the data it accepted, and the packet must be
        // empty before the next read fills it.
        av_packet_unref(r.packet);
        if (rc < 0 && rc != AVERROR(EAGAIN)) skipped("a damaged packet", rc);
        if (drain() == AVERROR_EXIT) return;
    }
    // The end of the file: what the decoder still holds, then the end.
    avcodec_send_packet(r.codec, nullptr);
    // The null packet switches the decoder to flushing, so this gives out the frames it held back
    // for reordering or threading.
    if (drain() == AVERROR_EXIT) return;
    if (index == 0) {
        ended(Error{kCaptureErrorDomain, kCaptureErrorStreamFailed, "'" + url_ + "' gave no frame that could be decoded"});
        return;
    }
    ended(std::nullopt);
}

CaptureDevicePtr captureDeviceForSource(const std::string& source, bool realTime) {
    std::error_code ec;
    // With an error code a path that does not exist gives false instead of an exception. It then
    // becomes a video source, whose start reports that it cannot be opened.
    if (std::filesystem::is_directory(source, ec)) return PictureFolderCaptureDevice::create(source);
    VideoSourceOptions options;
    options.realTime = realTime;
    return VideoCaptureDevice::create(source, options);
}

}  // namespace platform
