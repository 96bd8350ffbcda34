#pragma once

// The audio framework's C interface as the application uses it: the input
// queue that records the microphone, the audio file that takes the recorded
// packets, and the system sounds. Status codes are the platform's OSStatus:
// 0 for success, else an error code (often four characters).

#include <cstdint>
#include <string>

using OSStatus = std::int32_t;
using AudioFormatID = std::uint32_t;
using AudioFormatFlags = std::uint32_t;
using AudioFileTypeID = std::uint32_t;
using AudioQueuePropertyID = std::uint32_t;
using AudioFilePropertyID = std::uint32_t;
using SystemSoundID = std::uint32_t;

constexpr std::uint32_t fourCharCode(const char (&code)[5])
{
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16)
        | (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

enum : OSStatus {
    noErr = 0,
    kAudio_ParamError = -50,
    // No capture device, or one that cannot be opened in the format asked.
    kAudioQueueErr_InvalidDevice = -66683,
    kAudioQueueErr_InvalidBuffer = -66687,
    kAudioQueueErr_InvalidPropertySize = -66678,
    kAudioQueueErr_InvalidProperty = -66682,
    kAudioFileUnspecifiedError = OSStatus(fourCharCode("wht?")),
    kAudioFileUnsupportedFileTypeError = OSStatus(fourCharCode("typ?")),
    kAudioFileUnsupportedDataFormatError = OSStatus(fourCharCode("fmt?")),
    kAudioFileUnsupportedPropertyError = OSStatus(fourCharCode("pty?")),
    kAudioFilePermissionsError = OSStatus(fourCharCode("prm?")),
    kAudioFileNotOpenError = -38,
};

constexpr AudioFormatID kAudioFormatLinearPCM = fourCharCode("lpcm");
constexpr AudioFormatFlags kLinearPCMFormatFlagIsSignedInteger = 1u << 2;
constexpr AudioFormatFlags kLinearPCMFormatFlagIsPacked = 1u << 3;
constexpr AudioFileTypeID kAudioFileCAFType = fourCharCode("caff");
constexpr std::uint32_t kAudioFileFlags_EraseFile = 1;

constexpr AudioQueuePropertyID kAudioQueueProperty_StreamDescription = fourCharCode("aqft");
constexpr AudioQueuePropertyID kAudioQueueProperty_MaximumOutputPacketSize = fourCharCode("xops");
constexpr AudioQueuePropertyID kAudioQueueProperty_MagicCookie = fourCharCode("aqmc");
constexpr AudioFilePropertyID kAudioFilePropertyMagicCookieData = fourCharCode("mgic");

struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    AudioFormatID mFormatID = 0;
    AudioFormatFlags mFormatFlags = 0;
    std::uint32_t mBytesPerPacket = 0;
    std::uint32_t mFramesPerPacket = 0;
    std::uint32_t mBytesPerFrame = 0;
    std::uint32_t mChannelsPerFrame = 0;
    std::uint32_t mBitsPerChannel = 0;
    std::uint32_t mReserved = 0;
};

struct AudioStreamPacketDescription {
    std::int64_t mStartOffset = 0;
    std::uint32_t mVariableFramesInPacket = 0;
    std::uint32_t mDataByteSize = 0;
};

struct AudioTimeStamp {
    // Frames since the queue started.
    double mSampleTime = 0;
    std::uint64_t mHostTime = 0;
    std::uint32_t mFlags = 0;
};

struct AudioQueueBuffer {
    std::uint32_t mAudioDataBytesCapacity = 0;
    void* mAudioData = nullptr;
    std::uint32_t mAudioDataByteSize = 0;
    void* mUserData = nullptr;
};
using AudioQueueBufferRef = AudioQueueBuffer*;

struct OpaqueAudioQueue;
using AudioQueueRef = OpaqueAudioQueue*;
struct OpaqueAudioFile;
using AudioFileID = OpaqueAudioFile*;

// Called on the queue's own thread (the capture device's) once per filled
// buffer; the buffer stays the callee's until it enqueues it again.
using AudioQueueInputCallback = void (*)(void* userData, AudioQueueRef queue, AudioQueueBufferRef buffer,
    const AudioTimeStamp* startTime, std::uint32_t numberPacketDescriptions,
    const AudioStreamPacketDescription* packetDescriptions);

// --- The input queue, on the desktop's default capture device -----------

// Only linear PCM of signed 16-bit samples is recorded; `runLoop` must be
// null (the queue calls back on its own thread). Fails with
// kAudioQueueErr_InvalidDevice when there is no capture device.
OSStatus AudioQueueNewInput(const AudioStreamBasicDescription* format, AudioQueueInputCallback callback,
    void* userData, void* runLoop, const char* runLoopMode, std::uint32_t flags, AudioQueueRef* outQueue);
OSStatus AudioQueueAllocateBuffer(AudioQueueRef queue, std::uint32_t byteSize, AudioQueueBufferRef* outBuffer);
OSStatus AudioQueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer, std::uint32_t numberPacketDescriptions,
    const AudioStreamPacketDescription* packetDescriptions);
OSStatus AudioQueueStart(AudioQueueRef queue, const AudioTimeStamp* startTime);
// Once it returns, the queue calls back no more (an immediate or a deferred
// stop alike: a partly filled buffer is dropped).
OSStatus AudioQueueStop(AudioQueueRef queue, bool immediate);
// Stops the queue if it runs and frees it with its buffers.
OSStatus AudioQueueDispose(AudioQueueRef queue, bool immediate);
OSStatus AudioQueueGetProperty(AudioQueueRef queue, AudioQueuePropertyID property, void* data, std::uint32_t* ioDataSize);
OSStatus AudioQueueGetPropertySize(AudioQueueRef queue, AudioQueuePropertyID property, std::uint32_t* outDataSize);

// --- Audio files: CAF of 16-bit linear PCM --------------------------------

OSStatus AudioFileCreateWithURL(const std::string& path, AudioFileTypeID fileType,
    const AudioStreamBasicDescription* format, std::uint32_t flags, AudioFileID* outFile);
OSStatus AudioFileWritePackets(AudioFileID file, bool useCache, std::uint32_t numBytes,
    const AudioStreamPacketDescription* packetDescriptions, std::int64_t startingPacket, std::uint32_t* ioNumPackets,
    const void* buffer);
OSStatus AudioFileGetPropertyInfo(AudioFileID file, AudioFilePropertyID property, std::uint32_t* outDataSize,
    std::uint32_t* isWritable);
OSStatus AudioFileSetProperty(AudioFileID file, AudioFilePropertyID property, std::uint32_t dataSize, const void* data);
OSStatus AudioFileClose(AudioFileID file);

// --- System sounds --------------------------------------------------------

// The vibration. A desktop has no vibrator: it plays a short buzz instead.
constexpr SystemSoundID kSystemSoundID_Vibrate = 0x00000FFF;
// Plays the sound without waiting for it; unknown ids and a machine
// without sound output play nothing.
void AudioServicesPlaySystemSound(SystemSoundID sound);
