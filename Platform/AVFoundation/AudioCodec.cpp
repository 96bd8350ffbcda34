/*
 * Decodes audio into interleaved signed 16-bit samples and encodes such samples as AAC in an M4A
 * file. It uses FFmpeg, loaded at run time through dlopen. Every public function first calls
 * codecsReady, so nothing reaches FFmpeg before its pointers are filled. probe opens a path
 * directly. decode wraps bytes in a custom reader, and decodeOpened converts the best audio stream
 * to at most two channels at the decoder's first rate. decodeFile reads the whole file into memory
 * first. encodeM4A turns the samples back into planar float and writes them through the "ipod"
 * muxer.
 */
#include "Platform/AVFoundation/AudioCodec.h"

#include "Platform/Foundation/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace AudioCodec {

namespace {

// The AAC encoder's weight of quality against size at a fixed quality: its
// own default, about 64 kbit/s for a voice at 44.1 kHz.
constexpr int kAACQuality = 120;

// FFmpeg and the hundred libraries of codecs and protocols it pulls in are
// loaded when a sound is first decoded or encoded, not at every start: a
// start that plays no voice memo never pays for them. Each function the code
// below calls is a pointer of the same name, filled from the libraries of
// the major versions the build's headers declare.
#define ZUMI_FFMPEG_FUNCTIONS(X)                                                                                      \
    X(av_channel_layout_compare) X(av_channel_layout_copy) X(av_channel_layout_default) X(av_channel_layout_uninit)  \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_frame_unref) X(av_free) X(av_freep)               \
    X(av_log_set_level) X(av_malloc) X(av_opt_set) X(av_strerror) X(av_packet_alloc) X(av_packet_free)              \
    X(av_packet_rescale_ts) X(av_packet_unref) X(avcodec_alloc_context3) X(avcodec_find_decoder)                    \
    X(avcodec_find_encoder) X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_from_context)             \
    X(avcodec_parameters_to_context) X(avcodec_receive_frame) X(avcodec_receive_packet) X(avcodec_send_frame)       \
    X(avcodec_send_packet) X(av_find_best_stream) X(av_guess_format) X(av_interleaved_write_frame) X(av_read_frame) \
    X(av_write_trailer) X(avformat_alloc_context) X(avformat_alloc_output_context2) X(avformat_close_input)         \
    X(avformat_find_stream_info) X(avformat_free_context) X(avformat_new_stream) X(avformat_open_input)             \
    X(avformat_write_header) X(avio_alloc_context) X(avio_closep) X(avio_context_free) X(avio_open)                 \
    X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init)

// Each pointer has the exact type of its FFmpeg function. Inside this namespace it hides the
// global name, so the unqualified calls below go through the pointer.
#define ZUMI_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
ZUMI_FFMPEG_FUNCTIONS(ZUMI_FFMPEG_POINTER)
#undef ZUMI_FFMPEG_POINTER

// Loads the libraries once, in any thread; "" when every function was found,
// else what is missing. FFmpeg's notes (duration estimates, encoder
// statistics) stay out of the application's output; its errors come back as
// values.
const std::string& loadFFmpeg()
{
    // The static is set once, even from concurrent first calls, and the result is kept. A failed
    // load is never tried again.
    static const std::string failure = []() -> std::string {
        // Dependencies first, though the loader would find them anyway.
        const char* sonames[] = {
            "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
            "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
            "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
            "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
        };
        std::vector<void*> libraries;
        for (const char* soname : sonames) {
            // RTLD_NOW resolves every symbol at once, so a broken library fails here, not at a
            // later call. RTLD_LOCAL keeps the symbols private, so each one is looked up with
            // dlsym on the kept handles. The handles are never closed, so the pointers stay valid
            // for the life of the process.
            void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
            if (!library) {
                const char* reason = ::dlerror();
                return std::string("the audio codecs (FFmpeg) cannot be loaded: ") + (reason ? reason : soname);
            }
            libraries.push_back(library);
        }
        // The libraries are searched in load order, and the first one that has the symbol wins.
        auto find = [&](const char* name) -> void* {
            for (void* library : libraries) {
                if (void* symbol = ::dlsym(library, name))
                    return symbol;
            }
            return nullptr;
        };
        std::string missing;
#define ZUMI_FFMPEG_FIND(name)                                                                                         \
    if (!(name = reinterpret_cast<decltype(name)>(find(#name))))                                                       \
        missing += missing.empty() ? #name : ", " #name;
        // Every missing name is collected, not just the first, e.g. "av_opt_set, swr_init".
        ZUMI_FFMPEG_FUNCTIONS(ZUMI_FFMPEG_FIND)
#undef ZUMI_FFMPEG_FIND
        if (!missing.empty())
            return "the audio codecs (FFmpeg) lack " + missing;
        av_log_set_level(AV_LOG_ERROR);
        return {};
    }();
    return failure;
}

std::string describe(int code)
{
    // The array starts zero-filled, so the returned text always ends inside the buffer.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void setError(NSError* error, const std::string& text)
{
    ::setError(error, ZUMIErrorDomain, ZUMIAudioCodecError, text);
}

// True once FFmpeg is loaded; false with the reason in `error` (and in the
// log, once) when it cannot be.
bool codecsReady(NSError* error)
{
    const std::string& failure = loadFFmpeg();
    if (failure.empty())
        return true;
    // The lambda runs only on the first failure, so the log has one line however often codecs are
    // asked for; `error` is set on each call.
    static const bool logged = [&] {
        logMessage(LogLevel::Error, "%s", failure.c_str());
        return true;
    }();
    (void)logged;
    setError(error, failure);
    return false;
}

// Owns an input and, for memory input, its custom I/O context. The input is closed first; the I/O
// context is freed separately, and its buffer is freed through io->buffer because FFmpeg may have
// swapped the buffer it was given. Both pointers may be null.
struct FormatInput {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    ~FormatInput()
    {
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

// Bytes in memory read as a file, for FFmpeg's custom input.
struct MemoryReader {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t position = 0;

    static int read(void* opaque, std::uint8_t* buffer, int length)
    {
        auto* self = static_cast<MemoryReader*>(opaque);
        // Example: size 100, position 90 and a 32768-byte request copy 10 bytes; the next call
        // returns AVERROR_EOF.
        std::size_t left = self->size - self->position;
        if (left == 0)
            return AVERROR_EOF;
        std::size_t count = std::min(left, std::size_t(length));
        std::memcpy(buffer, self->bytes + self->position, count);
        self->position += count;
        return int(count);
    }
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* self = static_cast<MemoryReader*>(opaque);
        // AVSEEK_SIZE asks only for the total size and leaves the position unchanged.
        if (whence & AVSEEK_SIZE)
            return std::int64_t(self->size);
        std::int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = std::int64_t(self->position); break;
        case SEEK_END: base = std::int64_t(self->size); break;
        default: return -1;
        }
        std::int64_t target = base + offset;
        // A target from 0 up to and including the size is accepted; anything outside gives -1 and
        // keeps the position.
        if (target < 0 || target > std::int64_t(self->size))
            return -1;
        self->position = std::size_t(target);
        return target;
    }
};

bool openMemory(FormatInput& input, MemoryReader& reader, NSError* error)
{
    constexpr int kBufferSize = 32 * 1024;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    // The context is read-only, with no write callback. The reader is passed as the opaque
    // pointer, so it must outlive the input.
    input.io = avio_alloc_context(buffer, kBufferSize, 0, &reader, &MemoryReader::read, nullptr, &MemoryReader::seek);
    if (!input.io) {
        av_free(buffer);
        setError(error, "out of memory");
        return false;
    }
    input.format = avformat_alloc_context();
    input.format->pb = input.io;
    // With no URL, the format is guessed from the bytes. If opening fails, FFmpeg frees the
    // context and nulls it, and the FormatInput destructor still frees the I/O context.
    int status = avformat_open_input(&input.format, nullptr, nullptr, nullptr);
    if (status < 0) {
        setError(error, "not an audio file: " + describe(status));
        return false;
    }
    return true;
}

std::optional<PCM> decodeOpened(FormatInput& input, NSError* error)
{
    int status = avformat_find_stream_info(input.format, nullptr);
    if (status < 0) {
        setError(error, "unreadable audio file: " + describe(status));
        return std::nullopt;
    }
    // The best audio stream is taken; packets from all other streams are skipped below.
    int streamIndex = av_find_best_stream(input.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex < 0) {
        setError(error, "no audio track");
        return std::nullopt;
    }
    AVStream* stream = input.format->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        setError(error, "no decoder for the audio track");
        return std::nullopt;
    }
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> decoder(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if ((status = avcodec_open2(decoder.get(), codec, nullptr)) < 0) {
        setError(error, "cannot open the decoder: " + describe(status));
        return std::nullopt;
    }
    PCM pcm;
    pcm.sampleRate = decoder->sample_rate;
    // The output has one or two channels: mono stays 1, a 6-channel stream is mixed down to 2, and
    // a stream reporting 0 channels is treated as 1. The rate read here stays the output rate for
    // the whole decode.
    pcm.channels = std::clamp(decoder->ch_layout.nb_channels, 1, 2);
    if (pcm.sampleRate <= 0) {
        setError(error, "the audio track has no sample rate");
        return std::nullopt;
    }
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, pcm.channels);
    // What the resampler was set up for. A stream may change its channel
    // layout, sample format or rate between frames (MP2 and ADTS frames each
    // carry their own), and a resampler fed a frame of another layout reads
    // planes the frame does not have: each frame is compared first, and the
    // resampler set up again for it, its output staying the same.
    struct Input {
        AVChannelLayout layout {};
        int format = -1;
        int rate = 0;
    } source {};
    std::unique_ptr<SwrContext, void (*)(SwrContext*)> resampler(nullptr, [](SwrContext* s) { swr_free(&s); });
    auto appendConverted = [&](const std::uint8_t** planes, int count) {
        // This is the most the resampler may produce for `count` inputs, including what it still
        // buffers; with no input (count 0) it flushes that buffer.
        int capacity = swr_get_out_samples(resampler.get(), count);
        if (capacity <= 0)
            return;
        std::size_t at = pcm.samples.size();
        // The vector grows by the maximum and then shrinks to what was actually converted, so it
        // never keeps unfilled slots; a negative result adds nothing.
        pcm.samples.resize(at + std::size_t(capacity) * pcm.channels);
        auto* out = reinterpret_cast<std::uint8_t*>(pcm.samples.data() + at);
        int converted = swr_convert(resampler.get(), &out, capacity, planes, count);
        pcm.samples.resize(at + std::size_t(std::max(converted, 0)) * pcm.channels);
    };
    auto setUpFor = [&](const AVFrame& frame) -> bool {
        if (resampler && source.format == frame.format && source.rate == frame.sample_rate
            && av_channel_layout_compare(&source.layout, &frame.ch_layout) == 0)
            return true;
        // A frame with no channels, no rate or no format cannot be set up for, and its decode
        // fails.
        if (frame.ch_layout.nb_channels <= 0 || frame.sample_rate <= 0 || frame.format < 0)
            return false;
        // The old resampler is flushed before it is replaced, so its delayed samples are not lost.
        if (resampler)
            appendConverted(nullptr, 0); // what the old set-up still holds
        av_channel_layout_uninit(&source.layout);
        if (av_channel_layout_copy(&source.layout, &frame.ch_layout) < 0)
            return false;
        source.format = frame.format;
        source.rate = frame.sample_rate;
        SwrContext* context = nullptr;
        if (swr_alloc_set_opts2(&context, &outLayout, AV_SAMPLE_FMT_S16, pcm.sampleRate, &source.layout,
                AVSampleFormat(source.format), source.rate, 0, nullptr) < 0
            || swr_init(context) < 0) {
            // The resampler is reset here so the fast path cannot match, and the next frame tries
            // the whole set-up again.
            swr_free(&context);
            resampler.reset();
            return false;
        }
        resampler.reset(context);
        return true;
    };
    // The layout copied into `source` is released on every way out of this function.
    struct LayoutGuard {
        AVChannelLayout& layout;
        ~LayoutGuard() { av_channel_layout_uninit(&layout); }
    } layoutGuard { source.layout };
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });

    auto drain = [&]() -> bool {
        while (true) {
            int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            // One frame whose resampler cannot be set up ends the whole decode, after the frame is
            // released.
            bool ready = setUpFor(*frame);
            if (ready)
                appendConverted(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame.get());
            if (!ready)
                return false;
        }
    };
    while (av_read_frame(input.format, packet.get()) >= 0) {
        // An error from sending a packet only skips that packet; a failed drain ends the decode.
        if (packet->stream_index == streamIndex && avcodec_send_packet(decoder.get(), packet.get()) >= 0 && !drain()) {
            av_packet_unref(packet.get());
            setError(error, "the audio track cannot be decoded");
            return std::nullopt;
        }
        av_packet_unref(packet.get());
    }
    // A damaged last frame leaves the rest as decoded.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    // The last flush takes out the samples the resampler still holds after the final frame.
    if (resampler)
        appendConverted(nullptr, 0);
    return pcm;
}

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // The whole file is read into memory. An empty file gives an empty vector, which decode
    // rejects as "no audio data".
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

std::optional<StreamInfo> probe(const std::string& path)
{
    if (!codecsReady(nullptr))
        return std::nullopt;
    FormatInput input;
    // The file is opened by path, with no custom reader. The FormatInput frees it on each return.
    if (avformat_open_input(&input.format, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    if (avformat_find_stream_info(input.format, nullptr) < 0)
        return std::nullopt;
    StreamInfo info;
    int streamIndex = av_find_best_stream(input.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    info.hasAudio = streamIndex >= 0;
    // Example: a container duration of 2500000 in AV_TIME_BASE units (microseconds) gives 2.5 s.
    // When the container gives none, the stream's own duration in its time base is used.
    if (input.format->duration > 0)
        info.duration = double(input.format->duration) / AV_TIME_BASE;
    else if (info.hasAudio) {
        AVStream* stream = input.format->streams[streamIndex];
        if (stream->duration > 0)
            info.duration = double(stream->duration) * av_q2d(stream->time_base);
    }
    return info;
}

std::optional<PCM> decode(const std::uint8_t* bytes, std::size_t size, NSError* error)
{
    if (!codecsReady(error))
        return std::nullopt;
    if (!bytes || size == 0) {
        setError(error, "no audio data");
        return std::nullopt;
    }
    // `input` is declared after `reader`, so it is destroyed first, while the reader its I/O
    // context points to still exists.
    MemoryReader reader { bytes, size };
    FormatInput input;
    if (!openMemory(input, reader, error))
        return std::nullopt;
    return decodeOpened(input, error);
}

std::optional<PCM> decodeFile(const std::string& path, NSError* error)
{
    auto bytes = readFile(path);
    if (!bytes) {
        setError(error, "cannot read " + path);
        return std::nullopt;
    }
    return decode(bytes->data(), bytes->size(), error);
}

bool encodeM4A(const PCM& pcm, const std::string& path, NSError* error)
{
    if (!codecsReady(error))
        return false;
    if (pcm.sampleRate <= 0 || pcm.channels < 1 || pcm.channels > 2) {
        setError(error, "nothing to encode");
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    // The "ipod" muxer is the one that writes M4A files.
    const AVOutputFormat* container = av_guess_format("ipod", nullptr, nullptr);
    if (!codec || !container) {
        setError(error, "no AAC encoder or M4A writer");
        return false;
    }
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, container, nullptr, path.c_str()) < 0 || !output) {
        setError(error, "cannot make the M4A writer");
        return false;
    }
    // Tells fail whether the file was opened and must be closed before it is removed.
    bool fileOpen = false;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> encoder(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    SwrContext* resampler = nullptr;
    // Any failure after this point frees the resampler and the muxer and deletes whatever was
    // written to `path`. The encoder, packet and frame are freed by their own owners.
    auto fail = [&](const std::string& text) {
        swr_free(&resampler);
        if (fileOpen)
            avio_closep(&output->pb);
        avformat_free_context(output);
        std::remove(path.c_str());
        setError(error, text);
        return false;
    };

    AVStream* stream = avformat_new_stream(output, nullptr);
    if (!stream)
        return fail("cannot add the audio track");
    // The encoder is opened with planar float input, which is why the 16-bit samples are converted
    // below.
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = pcm.sampleRate;
    av_channel_layout_default(&encoder->ch_layout, pcm.channels);
    encoder->bit_rate = 64000 * pcm.channels;
    // A time base of 1/sampleRate makes each pts a count of samples.
    encoder->time_base = AVRational { 1, pcm.sampleRate };
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The fast coder at a fixed quality: a memo is speech, and the default
    // search costs several times more for no audible gain at this rate.
    // Holding the quality (about 64 kbit/s for a voice) rather than the bit
    // rate spares the encoder its per-frame retries, which on steady tones,
    // where the fast coder spends few bits, repeat its search several times
    // a frame.
    av_opt_set(encoder->priv_data, "aac_coder", "fast", 0);
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = kAACQuality;
    int status = avcodec_open2(encoder.get(), codec, nullptr);
    if (status < 0)
        return fail("cannot open the AAC encoder: " + describe(status));
    avcodec_parameters_from_context(stream->codecpar, encoder.get());
    // The stream gets the encoder's time base before the header is written. Writing the header may
    // change it, which is why each packet is rescaled before it is written.
    stream->time_base = encoder->time_base;
    if ((status = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return fail("cannot write " + path + ": " + describe(status));
    fileOpen = true;
    if ((status = avformat_write_header(output, nullptr)) < 0)
        return fail("cannot write the M4A header: " + describe(status));

    // Only the sample format changes, from interleaved 16-bit to planar float; the layout and rate
    // stay the same.
    if (swr_alloc_set_opts2(&resampler, &encoder->ch_layout, AV_SAMPLE_FMT_FLTP, pcm.sampleRate, &encoder->ch_layout,
            AV_SAMPLE_FMT_S16, pcm.sampleRate, 0, nullptr) < 0
        || swr_init(resampler) < 0)
        return fail("cannot convert the samples for the encoder");

    auto writePackets = [&]() -> bool {
        while (true) {
            int got = avcodec_receive_packet(encoder.get(), packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(output, packet.get()) < 0)
                return false;
        }
    };

    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    // Each frame here holds one sample per channel. Example: 100000 stereo values make 50000
    // frames, cut into 48 chunks of 1024 and a final chunk of 848.
    const std::size_t totalFrames = pcm.samples.size() / pcm.channels;
    std::int64_t pts = 0;
    for (std::size_t at = 0; at < totalFrames; at += std::size_t(frameSize)) {
        int count = int(std::min<std::size_t>(frameSize, totalFrames - at));
        frame->nb_samples = count;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = pcm.sampleRate;
        // The layout and buffer are set again on each pass because av_frame_unref at the end of
        // the loop clears them.
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return fail("out of memory");
        const auto* in = reinterpret_cast<const std::uint8_t*>(pcm.samples.data() + at * pcm.channels);
        // With equal rates the conversion has no delay, so anything short of `count` samples
        // counts as a failure.
        if (swr_convert(resampler, frame->extended_data, count, &in, count) != count)
            return fail("cannot convert the samples for the encoder");
        frame->pts = pts;
        pts += count;
        if (avcodec_send_frame(encoder.get(), frame.get()) < 0 || !writePackets())
            return fail("the AAC encoder failed");
        av_frame_unref(frame.get());
    }
    // A null frame tells the encoder to flush; the packets it still holds are written before the
    // trailer.
    avcodec_send_frame(encoder.get(), nullptr);
    if (!writePackets())
        return fail("the AAC encoder failed");
    if (av_write_trailer(output) < 0)
        return fail("cannot finish the M4A file");
    // On success the file is closed and kept; only fail removes it.
    swr_free(&resampler);
    avio_closep(&output->pb);
    avformat_free_context(output);
    return true;
}

} // namespace AudioCodec
