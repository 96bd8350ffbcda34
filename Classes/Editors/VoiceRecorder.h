#pragma once

#include "Platform/AudioToolbox/AudioToolbox.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A queue of byte chunks, oldest first: the capture thread pushes a copy of
// every recorded buffer, the voice memo screen pops them for its waveform.
// Every operation is one indivisible step with respect to the others.
class BufferQueue {
public:
    // Appends a copy of the bytes as a new chunk.
    void push(const void* bytes, std::size_t length);
    // Copies up to `length` bytes from the head into `destination`,
    // consuming them, and returns how many it copied.
    std::size_t pop(void* destination, std::size_t length);
    // The total length of all chunks.
    std::size_t size() const;

private:
    friend class BufferQueueTestAccess;
    std::size_t chunkCount() const;

    mutable std::mutex _lock;
    std::deque<std::vector<std::uint8_t>> _chunks;
    std::size_t _size = 0;
};

// An error of the recording engine: what was being done and the status.
struct CAXException {
    static constexpr std::size_t kMaxOperationLength = 255;
    CAXException(const char* operation, OSStatus error);
    // At most 255 characters; empty when no text was given.
    std::string mOperation;
    OSStatus mError;
};

// Renders a status into `buffer` (at least 11 bytes): its four bytes in
// single quotes when all are printable ('fmt?'), else in decimal within
// ±199999, else in hexadecimal. Returns `buffer`.
char* formatErrorCode(OSStatus error, char* buffer);

// Records the microphone into a CAF file of 16-bit mono PCM in the temporary
// directory and hands a copy of each captured buffer to `chunkQueue`. One
// exists at a time (getVoiceRecorder / releaseVoiceRecorder). Failures are
// written to standard error, never reported to the caller's user.
class VoiceRecorder {
public:
    static constexpr std::size_t kChunkQueueCap = 1024 * 1024;

    VoiceRecorder(const VoiceRecorder&) = delete;
    VoiceRecorder& operator=(const VoiceRecorder&) = delete;

    // Starts capturing into the temporary directory + `fileName`, erasing
    // any file of that name. Stops at the first step that fails.
    bool startRecording(const std::string& fileName);
    void stopRecording();

    // Written by the capture thread: the start of the latest buffer, in
    // seconds since the queue started.
    float elapsedSeconds() const { return _elapsedSeconds.load(); }
    bool running() const { return _running.load(); }
    const std::optional<std::string>& fileName() const { return _fileName; }
    BufferQueue* chunkQueue() { return &_chunkQueue; }
    std::int64_t packetIndex() const { return _packetIndex.load(); }
    const AudioStreamBasicDescription& format() const { return _format; }

    void setupAudioFormat(AudioFormatID formatID);
    int computeRecordBufferSize(const AudioStreamBasicDescription& format, double seconds);
    void copyEncoderCookieToFile();

    static void MyInputBufferHandler(void* userData, AudioQueueRef queue, AudioQueueBufferRef buffer,
        const AudioTimeStamp* startTime, std::uint32_t numberPackets,
        const AudioStreamPacketDescription* packetDescriptions);

private:
    static constexpr int kNumberRecordBuffers = 3;
    static constexpr double kBufferSeconds = 0.1;

    friend VoiceRecorder* getVoiceRecorder();
    friend void releaseVoiceRecorder();
    VoiceRecorder() = default;
    ~VoiceRecorder();

    // Closes the capture device first, so no callback runs on what follows.
    void disposeQueueAndFile();

    std::atomic<float> _elapsedSeconds { 0 };
    BufferQueue _chunkQueue;
    std::optional<std::string> _fileName;
    AudioQueueRef _audioQueue = nullptr;
    AudioQueueBufferRef _buffers[kNumberRecordBuffers] = {};
    AudioFileID _audioFile = nullptr;
    std::atomic<std::int64_t> _packetIndex { 0 };
    AudioStreamBasicDescription _format;
    std::atomic<bool> _running { false };
};

// The one recorder, made on first use.
VoiceRecorder* getVoiceRecorder();
// Destroys it (stopping its capture first); the next get makes a new one.
void releaseVoiceRecorder();
