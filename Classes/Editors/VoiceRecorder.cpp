/*
 * Implements the chunk queue, status formatting and the voice recorder on top of the audio queue
 * and audio file services. startRecording disposes any earlier session and sets 16-bit mono PCM at
 * the hardware rate. It then creates an input queue that calls MyInputBufferHandler, creates the
 * file, enqueues three buffers and starts. On the capture thread each filled buffer is appended to
 * the file at _packetIndex, handed back while _running holds, and copied into _chunkQueue.
 * Failures are thrown as CAXException; startRecording, stopRecording, computeRecordBufferSize and
 * the callback catch and log them.
 */
#include "Classes/Editors/VoiceRecorder.h"

#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NSPathUtilities.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

// --- BufferQueue --------------------------------------------------------

void BufferQueue::push(const void* bytes, std::size_t length)
{
    // The copy is made before the lock is taken, so the lock covers only the bookkeeping.
    auto* begin = static_cast<const std::uint8_t*>(bytes);
    std::vector<std::uint8_t> chunk(begin, begin + length);
    std::lock_guard guard(_lock);
    _size += length;
    _chunks.push_back(std::move(chunk));
}

std::size_t BufferQueue::pop(void* destination, std::size_t length)
{
    auto* out = static_cast<std::uint8_t*>(destination);
    std::lock_guard guard(_lock);
    if (_chunks.empty())
        return 0;
    std::size_t copied = 0;
    // Whole chunks are copied while they end strictly below the request. Example: with chunks of 4
    // and 6 bytes, pop(8) copies the 4-byte chunk whole, since 4 < 8. Then 4 + 6 is not below 8,
    // so 4 bytes of the second chunk are copied and its last 2 stay at the head.
    while (copied + _chunks.front().size() < length) {
        auto& head = _chunks.front();
        std::memcpy(out + copied, head.data(), head.size());
        copied += head.size();
        _size -= head.size();
        _chunks.pop_front();
        // When the queue runs dry first, the result is short of `length`: pop(20) from chunks of 4
        // and 6 returns 10.
        if (_chunks.empty())
            return copied;
    }
    // The head chunk covers the rest.
    auto& head = _chunks.front();
    std::size_t rest = length - copied;
    std::memcpy(out + copied, head.data(), rest);
    _size -= rest;
    // A head consumed exactly is removed, so no empty chunk is left at the front.
    if (head.size() == rest)
        _chunks.pop_front();
    else
        head.erase(head.begin(), head.begin() + std::ptrdiff_t(rest));
    return length;
}

std::size_t BufferQueue::size() const
{
    std::lock_guard guard(_lock);
    return _size;
}

std::size_t BufferQueue::chunkCount() const
{
    std::lock_guard guard(_lock);
    return _chunks.size();
}

// --- Errors -------------------------------------------------------------

CAXException::CAXException(const char* operation, OSStatus error)
    : mOperation(operation ? std::string(operation).substr(0, kMaxOperationLength) : std::string())
    , mError(error)
{
}

char* formatErrorCode(OSStatus error, char* buffer)
{
    // The status is read as four bytes, most significant first.
    auto code = std::uint32_t(error);
    char chars[4] = { char(code >> 24), char(code >> 16), char(code >> 8), char(code) };
    bool printable = std::all_of(chars, chars + 4, [](char c) { return std::isprint(static_cast<unsigned char>(c)); });
    // Each branch fits in 10 characters plus the terminator. The quoted form takes 6, a signed
    // six-digit decimal takes 7, and 0x with eight hex digits takes 10. For example, -50 prints as
    // -50, and 300000, whose top byte is zero and so not printable, prints as 0x493e0.
    if (printable)
        std::snprintf(buffer, 11, "'%c%c%c%c'", chars[0], chars[1], chars[2], chars[3]);
    else if (error > -200000 && error < 200000)
        std::snprintf(buffer, 11, "%d", int(error));
    else
        std::snprintf(buffer, 11, "0x%x", unsigned(error));
    return buffer;
}

namespace {

void throwIfError(OSStatus error, const char* operation)
{
    if (error != noErr)
        throw CAXException(operation, error);
}

void report(const CAXException& e)
{
    // 16 bytes leaves room beyond the 11 that formatErrorCode writes at most.
    char code[16];
    logMessage(LogLevel::Error, "Error: %s (%s)", e.mOperation.c_str(), formatErrorCode(e.mError, code));
}

// Only getVoiceRecorder creates the recorder and only releaseVoiceRecorder deletes it, since the
// constructor and destructor are private to these friends.
VoiceRecorder* gRecorder = nullptr;

} // namespace

// --- VoiceRecorder ------------------------------------------------------

VoiceRecorder* getVoiceRecorder()
{
    if (!gRecorder)
        gRecorder = new VoiceRecorder();
    return gRecorder;
}

void releaseVoiceRecorder()
{
    // Deleting runs the destructor, which disposes the queue and file. Resetting the pointer lets
    // the next get build a fresh recorder.
    delete gRecorder;
    gRecorder = nullptr;
}

VoiceRecorder::~VoiceRecorder() { disposeQueueAndFile(); }

void VoiceRecorder::disposeQueueAndFile()
{
    // Clearing _running first keeps the callback from handing buffers back while the queue is
    // disposed.
    _running = false;
    if (_audioQueue) {
        // Disposing closes the capture device and waits for a callback in
        // progress, so neither the file nor the chunk queue is used after.
        AudioQueueDispose(_audioQueue, true);
        _audioQueue = nullptr;
        // The buffers belong to the queue and are freed with it, so only the handles are cleared.
        std::fill(std::begin(_buffers), std::end(_buffers), nullptr);
    }
    if (_audioFile) {
        AudioFileClose(_audioFile);
        _audioFile = nullptr;
    }
}

void VoiceRecorder::setupAudioFormat(AudioFormatID formatID)
{
    _format = AudioStreamBasicDescription();
    double rate = AVAudioSession::sharedInstance()->sampleRate();
    // Written as !(rate > 0) so that NaN fails along with zero and negative rates.
    if (!(rate > 0))
        throw CAXException("couldn't get hardware sample rate", kAudio_ParamError);
    _format.mSampleRate = rate;
    _format.mChannelsPerFrame = 1;
    _format.mFormatID = formatID;
    // For PCM a frame is one 16-bit sample per channel, so one mono frame and one packet are each
    // 2 bytes. Other formats leave these fields zero, and startRecording reads the queue's own
    // description back after creating it.
    if (formatID == kAudioFormatLinearPCM) {
        _format.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
        _format.mBitsPerChannel = 16;
        _format.mBytesPerPacket = _format.mBytesPerFrame = (_format.mBitsPerChannel / 8) * _format.mChannelsPerFrame;
        _format.mFramesPerPacket = 1;
    }
}

int VoiceRecorder::computeRecordBufferSize(const AudioStreamBasicDescription& format, double seconds)
{
    try {
        // Frames round up: 0.1 s at 44100 Hz is 4410 frames, which at 2 bytes per frame gives 8820
        // bytes per buffer.
        int frames = int(std::ceil(seconds * format.mSampleRate));
        if (format.mBytesPerFrame > 0)
            return frames * int(format.mBytesPerFrame);
        std::uint32_t packetSize = format.mBytesPerPacket;
        // With variable-size packets the queue's maximum packet size is used instead. This needs
        // _audioQueue to exist already.
        if (packetSize == 0) {
            std::uint32_t size = sizeof(packetSize);
            throwIfError(AudioQueueGetProperty(_audioQueue, kAudioQueueProperty_MaximumOutputPacketSize, &packetSize, &size),
                "couldn't get queue's maximum output packet size");
        }
        int packets = format.mFramesPerPacket > 0 ? frames / int(format.mFramesPerPacket) : frames;
        // At least one packet is reserved, so a very short duration still gives a nonzero size.
        packets = std::max(packets, 1);
        return packets * int(packetSize);
    } catch (const CAXException& e) {
        report(e);
        // A failure yields 0, which startRecording then passes on as the buffer size.
        return 0;
    }
}

void VoiceRecorder::copyEncoderCookieToFile()
{
    std::uint32_t cookieSize = 0;
    // A failed size query or a zero-size cookie leaves the file untouched.
    if (AudioQueueGetPropertySize(_audioQueue, kAudioQueueProperty_MagicCookie, &cookieSize) != noErr || cookieSize == 0)
        return;
    std::vector<std::uint8_t> cookie(cookieSize);
    throwIfError(AudioQueueGetProperty(_audioQueue, kAudioQueueProperty_MagicCookie, cookie.data(), &cookieSize),
        "get audio converter's magic cookie");
    std::uint32_t writable = 0;
    // The cookie is written only when the file reports the property as writable.
    if (AudioFileGetPropertyInfo(_audioFile, kAudioFilePropertyMagicCookieData, nullptr, &writable) == noErr && writable)
        throwIfError(AudioFileSetProperty(_audioFile, kAudioFilePropertyMagicCookieData, cookieSize, cookie.data()),
            "set audio file's magic cookie");
}

bool VoiceRecorder::startRecording(const std::string& fileName)
{
    // A recording still open from an earlier start is closed first.
    disposeQueueAndFile();
    try {
        // _fileName is set before any step can fail. After a failed start it still names the
        // attempted file until stopRecording clears it.
        _fileName = fileName;
        setupAudioFormat(kAudioFormatLinearPCM);
        // The recorder's own address is the callback's user data, which the handler casts back.
        throwIfError(AudioQueueNewInput(&_format, &VoiceRecorder::MyInputBufferHandler, this, nullptr, nullptr, 0,
                         &_audioQueue),
            "AudioQueueNewInput failed");
        // Packets are written from index 0 of the new file.
        _packetIndex = 0;
        std::uint32_t size = sizeof(_format);
        // The queue's actual description replaces the requested one, so the file and the buffer
        // size follow what the queue will deliver.
        throwIfError(AudioQueueGetProperty(_audioQueue, kAudioQueueProperty_StreamDescription, &_format, &size),
            "couldn't get queue's format");
        std::string path = stringByAppendingPathComponent(NSTemporaryDirectory(), fileName);
        throwIfError(AudioFileCreateWithURL(path, kAudioFileCAFType, &_format, kAudioFileFlags_EraseFile, &_audioFile),
            "AudioFileCreateWithURL failed");
        copyEncoderCookieToFile();
        int bufferBytes = computeRecordBufferSize(_format, kBufferSeconds);
        for (auto& buffer : _buffers) {
            throwIfError(AudioQueueAllocateBuffer(_audioQueue, std::uint32_t(bufferBytes), &buffer),
                "AudioQueueAllocateBuffer failed");
            throwIfError(AudioQueueEnqueueBuffer(_audioQueue, buffer, 0, nullptr), "AudioQueueEnqueueBuffer failed");
        }
        // Set before the start, so the first callbacks already hand their buffers back.
        _running = true;
        throwIfError(AudioQueueStart(_audioQueue, nullptr), "AudioQueueStart failed");
        return true;
    } catch (const CAXException& e) {
        report(e);
    } catch (...) {
        logMessage(LogLevel::Error, "An unknown error occurred");
    }
    // Reached after any caught failure. Whatever queue or file was already made stays until the
    // next start, stop or release disposes it.
    return false;
}

void VoiceRecorder::stopRecording()
{
    // Cleared first so that buffers delivered during the stop are not enqueued again.
    _running = false;
    try {
        // Stopping closes the capture device: no callback runs once it
        // returns, even when it reports a failure.
        if (_audioQueue)
            throwIfError(AudioQueueStop(_audioQueue, true), "AudioQueueStop failed");
    } catch (const CAXException& e) {
        report(e);
    }
    try {
        // The cookie is copied again once capture has ended, before the file is closed.
        if (_audioQueue && _audioFile)
            copyEncoderCookieToFile();
    } catch (const CAXException& e) {
        report(e);
    }
    _fileName.reset();
    disposeQueueAndFile();
}

void VoiceRecorder::MyInputBufferHandler(void* userData, AudioQueueRef queue, AudioQueueBufferRef buffer,
    const AudioTimeStamp* startTime, std::uint32_t numberPackets, const AudioStreamPacketDescription* packetDescriptions)
{
    auto* recorder = static_cast<VoiceRecorder*>(userData);
    try {
        if (numberPackets > 0) {
            // `written` goes in as the packet count and comes back as how many were written, which
            // advances the write position for the next buffer.
            std::uint32_t written = numberPackets;
            throwIfError(AudioFileWritePackets(recorder->_audioFile, false, buffer->mAudioDataByteSize, packetDescriptions,
                             recorder->_packetIndex.load(), &written, buffer->mAudioData),
                "AudioFileWritePackets failed");
            recorder->_packetIndex += written;
        }
        // Once _running is false the buffer is not handed back, so the queue runs out of buffers.
        if (recorder->_running.load())
            throwIfError(AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr), "AudioQueueEnqueueBuffer failed");
        // Example: a start sample time of 88200 at 44100 Hz gives 2.0 seconds.
        recorder->_elapsedSeconds = float(startTime->mSampleTime / recorder->_format.mSampleRate);
        // The cap is checked before the push, so the queue can end up one buffer above the cap.
        // Beyond that, new buffers are dropped until the screen pops some.
        if (recorder->_chunkQueue.size() < kChunkQueueCap)
            recorder->_chunkQueue.push(buffer->mAudioData, buffer->mAudioDataByteSize);
    } catch (const CAXException& e) {
        report(e);
    }
    // Printed for every callback, including one whose write or enqueue failed.
    std::printf("MyInputBufferHandler %lu, %lu, %f, %f, [%d]\n", static_cast<unsigned long>(numberPackets),
        static_cast<unsigned long>(buffer->mAudioDataByteSize), startTime->mSampleTime,
        startTime->mSampleTime / recorder->_format.mSampleRate, int(recorder->_chunkQueue.size()));
}
