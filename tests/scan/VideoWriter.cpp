/*
 * Encodes each scene once as a Motion JPEG picture and writes the resulting packet to an AVI file
 * as many times as the scene has frames. The FFmpeg objects live in one Output, whose destructor
 * releases them on early returns as well as on success. Setup order matters: encoder options come
 * before the encoder is opened, its parameters are then copied to the stream, and the header
 * follows once the file is open. One running counter gives both the timestamps and the frame
 * numbers looked up in `damaged`.
 */
#include "VideoWriter.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

namespace scantest {
namespace {

struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Output() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format != nullptr) {
            // The file handle is closed first because avformat_free_context does not close it.
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

std::string text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

}  // namespace

zovtest::GreyImage centredOn(int width, int height, const zovtest::GreyImage& symbol, std::uint8_t background) {
    zovtest::GreyImage out(width, height, background);
    // Halving rounds towards zero: a 31-wide symbol on a width of 100 starts at 34, leaving 34
    // columns on the left and 35 on the right. A symbol larger than the picture gets a negative
    // offset and is cropped by the contains test.
    const int ox = (width - symbol.width) / 2, oy = (height - symbol.height) / 2;
    for (int y = 0; y < symbol.height; ++y)
        for (int x = 0; x < symbol.width; ++x)
            if (out.contains(ox + x, oy + y)) out.at(ox + x, oy + y) = symbol.at(x, y);
    return out;
}

bool writeVideo(const std::string& path, const std::vector<VideoScene>& scenes, std::string& error,
                const std::set<int>& damaged) {
    if (scenes.empty()) {
        error = "no scenes";
        return false;
    }
    const int width = scenes[0].picture.width, height = scenes[0].picture.height;
    Output out;
    int rc = avformat_alloc_output_context2(&out.format, nullptr, "avi", path.c_str());
    if (rc < 0) return error = text(rc), false;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (encoder == nullptr) return error = "no Motion JPEG encoder", false;
    AVStream* stream = avformat_new_stream(out.format, nullptr);
    out.codec = avcodec_alloc_context3(encoder);
    out.codec->width = width;
    out.codec->height = height;
    // Full-range YUV lets grey values 0 to 255 be copied unchanged into the luma plane.
    out.codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
    out.codec->color_range = AVCOL_RANGE_JPEG;
    out.codec->time_base = AVRational{1, 30};
    out.codec->framerate = AVRational{30, 1};
    out.codec->flags |= AV_CODEC_FLAG_QSCALE;
    out.codec->global_quality = FF_QP2LAMBDA * 2;
    if ((out.format->oformat->flags & AVFMT_GLOBALHEADER) != 0) out.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(out.codec, encoder, nullptr)) < 0) return error = text(rc), false;
    avcodec_parameters_from_context(stream->codecpar, out.codec);
    stream->time_base = out.codec->time_base;
    if ((rc = avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return error = text(rc), false;
    if ((rc = avformat_write_header(out.format, nullptr)) < 0) return error = text(rc), false;

    out.frame = av_frame_alloc();
    out.packet = av_packet_alloc();
    out.frame->format = out.codec->pix_fmt;
    out.frame->width = width;
    out.frame->height = height;
    if ((rc = av_frame_get_buffer(out.frame, 0)) < 0) return error = text(rc), false;

    std::int64_t pts = 0;
    for (const VideoScene& scene : scenes) {
        if (scene.picture.width != width || scene.picture.height != height) return error = "scene sizes differ", false;
        // The encoder may still hold a reference to the previous picture's buffer, so the frame
        // gets its own buffer before being overwritten.
        av_frame_make_writable(out.frame);
        // Copied row by row because linesize can be larger than the width.
        for (int y = 0; y < height; ++y)
            std::memcpy(out.frame->data[0] + static_cast<std::ptrdiff_t>(y) * out.frame->linesize[0],
                        scene.picture.pixels.data() + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width));
        // Both chroma planes have half the width and height, and 128 is neutral, so the picture
        // stays grey.
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < height / 2; ++y)
                std::memset(out.frame->data[p] + static_cast<std::ptrdiff_t>(y) * out.frame->linesize[p], 128,
                            static_cast<std::size_t>(width / 2));
        out.frame->quality = out.codec->global_quality;
        out.frame->pts = pts;
        if ((rc = avcodec_send_frame(out.codec, out.frame)) < 0) return error = text(rc), false;
        if ((rc = avcodec_receive_packet(out.codec, out.packet)) < 0) return error = text(rc), false;
        for (int i = 0; i < scene.frames; ++i) {
            AVPacket* copy = av_packet_clone(out.packet);
            if (damaged.count(static_cast<int>(pts)) != 0) {
                // The clone shares its data with the scene's packet. Without a private copy, the
                // overwrite would spoil the later repeats too.
                av_packet_make_writable(copy);
                std::memset(copy->data, 0x5A, static_cast<std::size_t>(copy->size));
            }
            // Scenes of 3 and 2 frames get 0 to 2 and 3 to 4, so 3 in `damaged` hits the first
            // frame of the second scene.
            copy->pts = copy->dts = pts++;
            copy->duration = 1;
            copy->stream_index = stream->index;
            // Writing the header may change the stream's time base, so timestamps are converted
            // from the encoder's.
            av_packet_rescale_ts(copy, out.codec->time_base, stream->time_base);
            rc = av_interleaved_write_frame(out.format, copy);
            av_packet_free(&copy);
            if (rc < 0) return error = text(rc), false;
        }
        av_packet_unref(out.packet);
    }
    if ((rc = av_write_trailer(out.format)) < 0) return error = text(rc), false;
    return true;
}

}  // namespace scantest
