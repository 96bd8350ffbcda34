/*
 * Provides an AudioQueue-style recording input over an SDL capture device. AudioQueueNewInput
 * opens the device with capture as its callback. The client allocates buffers, which the queue
 * owns, and enqueues them; AudioQueueStart unpauses the device. capture then copies audio into the
 * head buffer and passes each full one to the client callback on SDL's thread. The buffer list,
 * the enqueued order and the sample clock are shared between that thread and the caller, and
 * change only under the queue's lock. Stop closes the device and empties the queue; Dispose also
 * frees every buffer and the queue itself.
 */
#include "Platform/AudioToolbox/AudioDevice.h"
#include "Platform/AudioToolbox/AudioToolbox.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// The input queue: SDL's capture device fills the enqueued buffers one after
// the other in its own thread; each full buffer goes to the callback there.
// When no buffer is enqueued the captured audio is dropped, as a queue whose
// client is late loses it, but the sample clock keeps counting.
struct OpaqueAudioQueue {
    AudioStreamBasicDescription format;
    AudioQueueInputCallback callback = nullptr;
    void* userData = nullptr;
    SDL_AudioDeviceID device = 0;
    unsigned deviceEpoch = 0;
    bool running = false;

    std::mutex lock; // guards what follows, between the main thread and the device's
    std::vector<std::unique_ptr<AudioQueueBuffer>> buffers;
    std::deque<AudioQueueBuffer*> enqueued;
    double sampleTime = 0; // frames captured since the start
    double bufferStart = 0; // the sample time of the head buffer's first frame
    std::size_t headFill = 0; // bytes captured into the head buffer so far

    // Only buffers allocated by this queue may be enqueued.
    bool owns(AudioQueueBuffer* buffer) const
    {
        return std::any_of(buffers.begin(), buffers.end(), [buffer](const auto& b) { return b.get() == buffer; });
    }
    void closeDevice()
    {
        // SDL waits for a capture call in progress, so none runs afterwards.
        if (device && deviceEpoch == AudioDevice::epoch())
            SDL_CloseAudioDevice(device);
        device = 0;
        running = false;
    }
};

namespace {

void capture(void* userData, std::uint8_t* stream, int length)
{
    auto* queue = static_cast<OpaqueAudioQueue*>(userData);
    // Counting stays in whole frames; a zero frame size is read as 1 byte, so nothing divides by
    // zero.
    const std::uint32_t frameBytes = std::max<std::uint32_t>(queue->format.mBytesPerFrame, 1);
    std::size_t offset = 0;
    while (offset < std::size_t(length)) {
        AudioQueueBuffer* full = nullptr;
        AudioTimeStamp start;
        {
            std::lock_guard guard(queue->lock);
            std::size_t left = std::size_t(length) - offset;
            if (queue->enqueued.empty()) {
                // With no buffer waiting, the rest of this chunk is dropped, but its frames still
                // advance sampleTime, so the next buffer's time stamp shows the gap.
                queue->sampleTime += double(left / frameBytes);
                return;
            }
            AudioQueueBuffer* head = queue->enqueued.front();
            if (queue->headFill == 0)
                queue->bufferStart = queue->sampleTime;
            std::size_t room = head->mAudioDataBytesCapacity - queue->headFill;
            // Only whole frames are copied. With 2-byte frames, 4096 bytes arriving and 3000 free
            // in the head, 3000 bytes go in; the other 1096 go to the next buffer or are dropped.
            std::size_t take = std::min(room, left) / frameBytes * frameBytes;
            if (take == 0 && room < frameBytes) {
                // A buffer too small for one frame can never fill.
                queue->enqueued.pop_front();
                queue->headFill = 0;
                continue;
            }
            std::memcpy(static_cast<std::uint8_t*>(head->mAudioData) + queue->headFill, stream + offset, take);
            queue->headFill += take;
            queue->sampleTime += double(take / frameBytes);
            offset += take;
            // A buffer counts as full when less than a frame of room is left, so a capacity that
            // is not a multiple of the frame size still completes. The callback gets its frame
            // count as byte size over frame size, and its time stamp is the sample time at which
            // filling began.
            if (head->mAudioDataBytesCapacity - queue->headFill < frameBytes) {
                // The byte count changes only now: until it is full again
                // the buffer keeps what its owner last saw.
                head->mAudioDataByteSize = std::uint32_t(queue->headFill);
                queue->enqueued.pop_front();
                queue->headFill = 0;
                full = head;
                start.mSampleTime = queue->bufferStart;
            }
            // Room remains but less than one frame arrived, so the partial frame is left behind
            // and the loop ends.
            if (take == 0)
                offset = std::size_t(length);
        }
        // Outside the lock: the callback enqueues the buffer again.
        if (full)
            queue->callback(queue->userData, queue, full, &start, full->mAudioDataByteSize / frameBytes, nullptr);
    }
}

} // namespace

OSStatus AudioQueueNewInput(const AudioStreamBasicDescription* format, AudioQueueInputCallback callback,
    void* userData, void* runLoop, const char*, std::uint32_t, AudioQueueRef* outQueue)
{
    // A run loop is refused because the callback always runs on SDL's capture thread. Only signed
    // 16-bit PCM with one or two channels is taken, matching AUDIO_S16SYS below.
    if (!format || !callback || !outQueue || runLoop)
        return kAudio_ParamError;
    if (format->mFormatID != kAudioFormatLinearPCM || format->mBitsPerChannel != 16
        || !(format->mFormatFlags & kLinearPCMFormatFlagIsSignedInteger) || format->mChannelsPerFrame == 0
        || format->mChannelsPerFrame > 2 || format->mSampleRate <= 0)
        return kAudioFileUnsupportedDataFormatError;
    // Checked first, so a machine without an input device fails with InvalidDevice before any open
    // is tried.
    if (!AudioDevice::hasCaptureDevice())
        return kAudioQueueErr_InvalidDevice;

    auto queue = std::make_unique<OpaqueAudioQueue>();
    queue->format = *format;
    queue->callback = callback;
    queue->userData = userData;
    SDL_AudioSpec want {};
    want.freq = int(format->mSampleRate);
    want.format = AUDIO_S16SYS;
    want.channels = std::uint8_t(format->mChannelsPerFrame);
    // SDL calls back with 1024 sample frames at a time. Enqueued buffers need not match this size,
    // because capture splits and joins chunks across them.
    want.samples = 1024;
    want.callback = &capture;
    want.userdata = queue.get();
    SDL_AudioSpec have {};
    // SDL converts from whatever the device delivers to this format.
    queue->device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (!queue->device) {
        AudioDevice::captureDeviceFailed();
        return kAudioQueueErr_InvalidDevice;
    }
    queue->deviceEpoch = AudioDevice::epoch();
    *outQueue = queue.release();
    return noErr;
}

OSStatus AudioQueueAllocateBuffer(AudioQueueRef queue, std::uint32_t byteSize, AudioQueueBufferRef* outBuffer)
{
    if (!queue || !outBuffer || byteSize == 0)
        return kAudio_ParamError;
    // The queue's list owns the buffer struct. Its data is a new[] array that AudioQueueDispose
    // deletes.
    auto buffer = std::make_unique<AudioQueueBuffer>();
    buffer->mAudioData = new std::uint8_t[byteSize];
    buffer->mAudioDataBytesCapacity = byteSize;
    *outBuffer = buffer.get();
    std::lock_guard guard(queue->lock);
    queue->buffers.push_back(std::move(buffer));
    return noErr;
}

OSStatus AudioQueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer, std::uint32_t,
    const AudioStreamPacketDescription*)
{
    if (!queue || !buffer)
        return kAudio_ParamError;
    std::lock_guard guard(queue->lock);
    if (!queue->owns(buffer))
        return kAudioQueueErr_InvalidBuffer;
    // A buffer already waiting cannot be enqueued a second time.
    if (std::find(queue->enqueued.begin(), queue->enqueued.end(), buffer) != queue->enqueued.end())
        return kAudioQueueErr_InvalidBuffer;
    queue->enqueued.push_back(buffer);
    return noErr;
}

OSStatus AudioQueueStart(AudioQueueRef queue, const AudioTimeStamp*)
{
    if (!queue)
        return kAudio_ParamError;
    // After Stop, or after AudioDevice::shutdown has changed the epoch, there is no device to
    // start, and a new queue is needed.
    if (!queue->device || queue->deviceEpoch != AudioDevice::epoch())
        return kAudioQueueErr_InvalidDevice;
    queue->running = true;
    SDL_PauseAudioDevice(queue->device, 0);
    return noErr;
}

OSStatus AudioQueueStop(AudioQueueRef queue, bool)
{
    if (!queue)
        return kAudio_ParamError;
    // The device is closed before the lock is taken. Closing waits for a running capture, which
    // itself takes the lock, so holding the lock here would deadlock.
    queue->closeDevice();
    std::lock_guard guard(queue->lock);
    // Waiting buffers are dropped and a partly filled head is discarded; their byte sizes keep
    // their last values.
    queue->enqueued.clear();
    queue->headFill = 0;
    return noErr;
}

OSStatus AudioQueueDispose(AudioQueueRef queue, bool immediate)
{
    if (!queue)
        return kAudio_ParamError;
    // Stopping first ensures that no capture call is still using the buffers freed next.
    AudioQueueStop(queue, immediate);
    for (auto& buffer : queue->buffers)
        delete[] static_cast<std::uint8_t*>(buffer->mAudioData);
    delete queue;
    return noErr;
}

OSStatus AudioQueueGetPropertySize(AudioQueueRef queue, AudioQueuePropertyID property, std::uint32_t* outDataSize)
{
    if (!queue || !outDataSize)
        return kAudio_ParamError;
    switch (property) {
    case kAudioQueueProperty_StreamDescription:
        *outDataSize = sizeof(AudioStreamBasicDescription);
        return noErr;
    case kAudioQueueProperty_MaximumOutputPacketSize:
        *outDataSize = sizeof(std::uint32_t);
        return noErr;
    case kAudioQueueProperty_MagicCookie:
        // Linear PCM has no encoder cookie.
        *outDataSize = 0;
        return noErr;
    default:
        return kAudioQueueErr_InvalidProperty;
    }
}

OSStatus AudioQueueGetProperty(AudioQueueRef queue, AudioQueuePropertyID property, void* data, std::uint32_t* ioDataSize)
{
    if (!queue || !data || !ioDataSize)
        return kAudio_ParamError;
    switch (property) {
    case kAudioQueueProperty_StreamDescription:
        if (*ioDataSize < sizeof(AudioStreamBasicDescription))
            return kAudioQueueErr_InvalidPropertySize;
        std::memcpy(data, &queue->format, sizeof(AudioStreamBasicDescription));
        *ioDataSize = sizeof(AudioStreamBasicDescription);
        return noErr;
    case kAudioQueueProperty_MaximumOutputPacketSize: {
        if (*ioDataSize < sizeof(std::uint32_t))
            return kAudioQueueErr_InvalidPropertySize;
        // The maximum packet size is the mBytesPerPacket given in the creating format.
        std::uint32_t size = queue->format.mBytesPerPacket;
        std::memcpy(data, &size, sizeof size);
        *ioDataSize = sizeof size;
        return noErr;
    }
    case kAudioQueueProperty_MagicCookie:
        *ioDataSize = 0;
        return noErr;
    default:
        return kAudioQueueErr_InvalidProperty;
    }
}
