/*
 * Re-encodes one video stream: decoded pictures are filtered to size, redrawn by an external
 * converter if there is one, and encoded with rising times. The libavcodec encoder is opened from
 * a picture, because its size and pixel format depend on it, and it stays open beside an external
 * encoder to take over in mid-stream. The last picture is kept to fill gaps, to keep times rising
 * and to tell whether there is anything to drain. The free functions at the end turn stream
 * descriptions and frames into FFmpeg's types and decode single key frames.
 */
#include "psfile/convert/transcode/VideoTranscoder.h"

#include <algorithm>

#include "plugin/host/Log.h"
#include "psfile/convert/ffmpeg/CodecTable.h"

namespace psconvert {
namespace {

using ExternalFormat = IExternalVideoEncoder::Format;

constexpr int kMaxQuality = 100;
constexpr int kDefaultExternalQuality = 80;

constexpr std::pair<AVPixelFormat, ExternalFormat> kExternalFormats[] = {
    {AV_PIX_FMT_YUV420P, ExternalFormat::I420},    {AV_PIX_FMT_YUVJ420P, ExternalFormat::I420},
    {AV_PIX_FMT_YUV422P, ExternalFormat::I422},    {AV_PIX_FMT_YUVJ422P, ExternalFormat::I422},
    {AV_PIX_FMT_YUYV422, ExternalFormat::Yuy2},    {AV_PIX_FMT_UYVY422, ExternalFormat::Uyvy},
    {AV_PIX_FMT_NV12, ExternalFormat::Nv12},       {AV_PIX_FMT_RGB24, ExternalFormat::Rgb24},
    {AV_PIX_FMT_BGR24, ExternalFormat::Bgr24},     {AV_PIX_FMT_BGRA, ExternalFormat::Bgra},
    {AV_PIX_FMT_RGB565LE, ExternalFormat::Rgb565}, {AV_PIX_FMT_RGB555LE, ExternalFormat::Rgb555},
};

IExternalVideoEncoder::Picture ForExternalEncoder(const AVFrame& frame) {
    IExternalVideoEncoder::Picture picture;
    for (const auto& [format, external] : kExternalFormats) {
        // A format that is not in the table stays Unknown.
        if (format == frame.format) picture.format = external;
    }
    // Only pointers are copied, so the result is valid no longer than the frame.
    std::copy_n(frame.data, picture.planes.size(), picture.planes.begin());
    std::copy_n(frame.linesize, picture.lineSizes.size(), picture.lineSizes.begin());
    return picture;
}

AVPixelFormat PixelFormatFor(const AVCodec& codec, AVPixelFormat source) {
    // The JPEG encoder lists formats of limited range too, and then refuses them.
    const bool fullRange = source == AV_PIX_FMT_YUVJ422P || source == AV_PIX_FMT_YUVJ444P;
    // Full-range 4:2:2 and 4:4:4 go on to the encoder's list; all else becomes full-range 4:2:0.
    if (codec.id == AV_CODEC_ID_MJPEG && !fullRange) return AV_PIX_FMT_YUVJ420P;
    return Supported(codec.pix_fmts, AV_PIX_FMT_NONE, source);
}

int QuantiserFor(AVCodecID codec, std::uint8_t quality, bool external) {
    constexpr int kDefault = 3;
    constexpr int kDefaultBesideExternal = 26;
    if (quality == kDefaultQuality) return external ? kDefaultBesideExternal : kDefault;
    const int coarsest = codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC ? 51 : 31;
    // Quality 100 gives 1 and 80 gives 20 * 127 / 100 + 1 = 26, the same as the default beside an
    // external encoder. Quality 50 gives 64, which is cut to 51 or 31.
    return std::clamp((kMaxQuality - quality) * 127 / kMaxQuality + 1, 1, coarsest);
}

void FixQuantiser(AVCodecContext& encoder, int quantiser) {
    encoder.flags |= AV_CODEC_FLAG_QSCALE;
    // Equal limits leave the rate control no choice. The quality fields use FFmpeg's lambda scale,
    // hence the factor.
    encoder.qmin = encoder.qmax = quantiser;
    encoder.global_quality = encoder.mb_lmin = encoder.mb_lmax = quantiser * FF_QP2LAMBDA;
}

}  // namespace

VideoTranscoder::VideoTranscoder(const AVCodecParameters& source, const VideoTarget& target,
                                 const PSConvertOptions& options, Sink sink)
    : PSConvertCodecState(source, kMilliseconds, std::move(sink)),
      target_(target),
      sizes_(options.TargetSizes.Even()),
      quality_(options.CodecOption) {
    if (!options.CodecFactory) return;
    externalDecoder_ = options.CodecFactory->CreateDecoder();
    if (externalDecoder_ && !externalDecoder_->Initialize(TypeOf(source.codec_id), {source.width, source.height})) {
        // Without it Decode uses libavcodec.
        externalDecoder_.reset();
    }
    if (IsComplete(sizes_.crop)) externalConverter_ = options.CodecFactory->CreateConverter();
    // Initialised in OpenEncoder, once the picture size is known.
    externalEncoder_ = options.CodecFactory->CreateEncoder();
}

void VideoTranscoder::OpenEncoder(const AVFrame& picture) {
    const SPictureSize filtered = sizes_.Apply({picture.width, picture.height});
    SPictureSize size = filtered;
    if (externalConverter_ && !IsComplete(sizes_.scale))
        size.height = (size.height + externalConverter_->ExtraHeight()) & ~1;

    const int externalQuality = quality_ == kDefaultQuality ? kDefaultExternalQuality : quality_;
    if (externalEncoder_ && !externalEncoder_->Initialize(TypeOf(target_.codec), size, externalQuality)) {
        ipPlugin::Log(LogLevel::Warning,
                      "Falling back to avcodec encoding after failing to initialize external encoder");
        // Must happen before the header flag and the quantiser are chosen, since both depend on
        // whether an external encoder remains.
        externalEncoder_.reset();
    }

    // Beside an external encoder the headers stay in the frames, since either of the two may write them.
    Handle<AVCodecContext> encoder = NewEncoder(target_.codec, target_.globalHeader && !externalEncoder_);
    encoder->width = size.width;
    encoder->height = size.height;
    encoder->pix_fmt = PixelFormatFor(*encoder->codec, static_cast<AVPixelFormat>(picture.format));
    encoder->sample_aspect_ratio = picture.sample_aspect_ratio;
    encoder->time_base = kMilliseconds;
    encoder->framerate = target_.frameRate;
    // The frames of a recording that is rewritten are stored by their presentation time.
    encoder->max_b_frames = 0;
    FixQuantiser(*encoder, QuantiserFor(target_.codec, quality_, externalEncoder_ != nullptr));
    Dictionary options;
    // x265 writes to the standard error stream itself, past FFmpeg's log.
    options.Set("x265-params", "log-level=none:bframes=0");
    // Encoders that do not know the x265 option leave it in the dictionary and open all the same.
    Check(Av().avcodec_open2(encoder.get(), nullptr, options.Address()));

    // Uses the size without the converter's rows, which ConvertVideoFrame adds afterwards.
    filter_.emplace(sizes_.crop, filtered, encoder->pix_fmt);
    // Set last, so that a non-null encoder is open and has its filter.
    encoder_ = std::move(encoder);
}

void VideoTranscoder::Decode(const AVPacket* packet) {
    if (packet && (packet->flags & AV_PKT_FLAG_KEY) != 0) sawKeyFrame_ = true;
    // Packets ahead of the first key frame are dropped, as they refer to pictures that were not
    // decoded. A drain before that has nothing to deliver.
    if (!sawKeyFrame_) return;
    if (!externalDecoder_) return PSConvertCodecState::Decode(packet);

    const Handle<AVFrame> picture = NewFrame();
    // An external decoder gives at most one picture for each packet and has no call for draining.
    if (!packet || !externalDecoder_->Decode(*packet, *picture)) return;
    if (picture->pts == AV_NOPTS_VALUE) picture->pts = packet->pts;
    OnFrame(*picture);
}

void VideoTranscoder::OnFrame(AVFrame& frame) {
    if (!encoder_) OpenEncoder(frame);
    Handle<AVFrame> picture = ConvertVideoFrame(filter_->Apply(frame));
    if (lastPicture_) {
        // Comes first because it moves the last picture's time, which the next line then has to
        // exceed.
        if (target_.fillGaps) RepeatLastPictureUntil(picture->pts);
        // Encoders refuse a time that does not rise.
        picture->pts = std::max(picture->pts, lastPicture_->pts + 1);
    }
    EncodeVideo(*picture);
    // Kept as encoded, already filtered and converted, so a repeat goes straight to the encoder.
    lastPicture_ = std::move(picture);
}

void VideoTranscoder::OnEnd() {
    // After a flush decoding starts afresh at the next key frame.
    sawKeyFrame_ = false;
    // Nothing was encoded, so an encoder that was opened in advance stays usable.
    if (!lastPicture_) return;
    Encode(nullptr);
    // The next picture opens a new encoder, which may have another size.
    encoder_.reset();
    lastPicture_.reset();
}

void VideoTranscoder::RepeatLastPictureUntil(std::int64_t time) {
    const std::int64_t step = Av().av_rescale_q(1, av_inv_q(target_.frameRate), kMilliseconds);
    // Jitter is no gap: a picture is added only where more than a whole one is missing.
    while (step > 0 && lastPicture_->pts + 2 * step < time) {
        lastPicture_->pts += step;
        EncodeVideo(*lastPicture_);
    }
}

Handle<AVFrame> VideoTranscoder::ConvertVideoFrame(Handle<AVFrame> picture) {
    if (!externalConverter_) return picture;
    Handle<AVFrame> converted = NewFrame();
    converted->format = encoder_->pix_fmt;
    converted->width = encoder_->width;
    converted->height = encoder_->height;
    converted->pts = picture->pts;
    // Needs the format and size set above to know how much to allocate.
    Check(Av().av_frame_get_buffer(converted.get(), 0));
    externalConverter_->Convert(*picture, *converted);
    return converted;
}

void VideoTranscoder::EncodeVideo(AVFrame& picture) {
    // In fixed-quantiser mode the encoder takes the quality from each picture.
    picture.quality = encoder_->global_quality;
    // The encoder would take the source's picture type as an order.
    picture.pict_type = AV_PICTURE_TYPE_NONE;
    // When the external encoder fails, the same picture goes to libavcodec, so none is lost.
    if (!externalEncoder_ || !EncodeExternally(picture)) Encode(&picture);
}

bool VideoTranscoder::EncodeExternally(const AVFrame& picture) {
    // As much as an uncompressed I420 picture: 3110400 bytes for 1920x1080. A larger reported size
    // counts as a failure.
    externalBuffer_.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3 / 2);
    const auto output = externalEncoder_->Encode(ForExternalEncoder(picture), externalBuffer_);
    if (output.failed || output.size > externalBuffer_.size()) {
        ipPlugin::Log(LogLevel::Warning, "Falling back to avcodec encoding after attempting to encode");
        // Given up for good: later pictures go to libavcodec directly.
        externalEncoder_.reset();
        return false;
    }
    // Not a failure: the encoder has taken the picture and has no output yet.
    if (output.size == 0) return true;
    const Handle<AVPacket> packet = NewPacket(KORVELPI::ByteSpan(externalBuffer_).first(output.size));
    packet->pts = packet->dts = picture.pts;
    if (output.keyFrame) packet->flags |= AV_PKT_FLAG_KEY;
    sink_(*packet);
    return true;
}

AVRational FrameRateOf(double framesPerSecond) {
    constexpr int kMaxTerm = 65536;
    // Finds the nearest fraction with terms up to the limit: 29.97 becomes 2997/100.
    return Av().av_d2q(framesPerSecond, kMaxTerm);
}

Handle<AVCodecParameters> VideoParametersOf(const _PSFILE_STREAM_DESC& stream) {
    // 256 sixteenths do not fit the byte.
    const auto pixels = [](int sixteenths) { return (sixteenths == 0 ? 256 : sixteenths) * psfile::kPictureSizeUnit; };
    Handle<AVCodecParameters> parameters = NewParameters(AVMEDIA_TYPE_VIDEO, CodecOf(stream.type));
    parameters->width = pixels(stream.width16);
    parameters->height = pixels(stream.height16);
    return parameters;
}

Handle<AVPacket> VideoPacketOf(const _PSFILE_PACKET& frame, std::int64_t time) {
    Handle<AVPacket> packet = NewPacket(frame.payload);
    packet->dts = time;
    // A frame at 1000 with an offset of 80 is decoded at 1000 and shown at 1080.
    packet->pts = time + frame.presentationOffset;
    if (frame.kind == psfile::FrameKind::Sync) packet->flags |= AV_PKT_FLAG_KEY;
    return packet;
}

Handle<AVFrame> DecodePicture(const AVCodecParameters& stream, KORVELPI::ByteSpan keyFrame) {
    Handle<AVFrame> picture = NewFrame();
    const int result = ResultOf([&] {
        const Handle<AVCodecContext> decoder = NewDecoder(stream, kMilliseconds);
        Check(Av().avcodec_send_packet(Opened(*decoder), NewPacket(keyFrame).get()));
        // Ends the stream, so that the decoder gives out a picture that it would otherwise hold
        // back to wait for more frames.
        Check(Av().avcodec_send_packet(decoder.get(), nullptr));
        Check(Av().avcodec_receive_frame(decoder.get(), picture.get()));
    });
    // Any failure on the way, such as a damaged key frame, becomes null, and the caller can try
    // the next one.
    return result == kOk ? std::move(picture) : nullptr;
}

}  // namespace psconvert
