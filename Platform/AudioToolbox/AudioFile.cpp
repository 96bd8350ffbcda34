/*
 * Implements a small part of the AudioFile API on libsndfile, writing 16-bit linear PCM CAF files.
 * AudioFileCreateWithURL checks the format, opens the file and returns a heap object.
 * AudioFileWritePackets appends to that object, and AudioFileClose closes and deletes it. The
 * property calls report that no magic cookie exists.
 */
#include "Platform/AudioToolbox/AudioToolbox.h"

#include <sndfile.h>

#include <cerrno>

// Audio files through libsndfile: a CAF of 16-bit linear PCM, mono or
// stereo, one packet per frame.
struct OpaqueAudioFile {
    SNDFILE* file = nullptr;
    AudioStreamBasicDescription format;
    std::int64_t frames = 0; // frames written, where the next write lands
};

OSStatus AudioFileCreateWithURL(const std::string& path, AudioFileTypeID fileType,
    const AudioStreamBasicDescription* format, std::uint32_t flags, AudioFileID* outFile)
{
    if (!format || !outFile || path.empty())
        return kAudio_ParamError;
    if (fileType != kAudioFileCAFType)
        return kAudioFileUnsupportedFileTypeError;
    // Only 16-bit linear PCM is accepted, with one frame per packet, one or two channels and a
    // rate of at least 1 Hz, because libsndfile is asked for CAF PCM_16 below.
    if (format->mFormatID != kAudioFormatLinearPCM || format->mBitsPerChannel != 16 || format->mFramesPerPacket != 1
        || format->mChannelsPerFrame == 0 || format->mChannelsPerFrame > 2 || format->mSampleRate < 1)
        return kAudioFileUnsupportedDataFormatError;
    // Without the erase flag, an existing file is refused rather than overwritten.
    if (!(flags & kAudioFileFlags_EraseFile)) {
        if (FILE* existing = std::fopen(path.c_str(), "rb")) {
            std::fclose(existing);
            return kAudioFilePermissionsError;
        }
    }
    SF_INFO info {};
    info.samplerate = int(format->mSampleRate);
    info.channels = int(format->mChannelsPerFrame);
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return errno == EACCES ? kAudioFilePermissionsError : kAudioFileUnspecifiedError;
    *outFile = new OpaqueAudioFile { file, *format, 0 };
    return noErr;
}

OSStatus AudioFileWritePackets(AudioFileID file, bool, std::uint32_t numBytes, const AudioStreamPacketDescription*,
    std::int64_t startingPacket, std::uint32_t* ioNumPackets, const void* buffer)
{
    if (!file || !ioNumPackets || (!buffer && *ioNumPackets))
        return kAudio_ParamError;
    if (!file->file)
        return kAudioFileNotOpenError;
    // A format without mBytesPerFrame is taken as 2 bytes a frame. The frame count is the smaller
    // of the packets asked for and the whole frames in numBytes, so 4096 bytes of 4-byte stereo
    // frames give at most 1024.
    const std::uint32_t frameBytes = file->format.mBytesPerFrame ? file->format.mBytesPerFrame : 2;
    sf_count_t frames = std::min<sf_count_t>(*ioNumPackets, numBytes / frameBytes);
    // A write anywhere but the current end first moves libsndfile's write position; OR-ing
    // SFM_WRITE into whence selects that pointer.
    if (startingPacket != file->frames) {
        if (sf_seek(file->file, startingPacket, SEEK_SET | SFM_WRITE) < 0)
            return kAudio_ParamError;
        file->frames = startingPacket;
    }
    sf_count_t written = sf_writef_short(file->file, static_cast<const short*>(buffer), frames);
    file->frames += written;
    *ioNumPackets = std::uint32_t(written);
    return written == frames ? noErr : kAudioFileUnspecifiedError;
}

OSStatus AudioFileGetPropertyInfo(AudioFileID file, AudioFilePropertyID property, std::uint32_t* outDataSize,
    std::uint32_t* isWritable)
{
    if (!file)
        return kAudio_ParamError;
    if (property != kAudioFilePropertyMagicCookieData)
        return kAudioFileUnsupportedPropertyError;
    // Linear PCM carries no cookie, and there is nowhere to put one.
    if (outDataSize)
        *outDataSize = 0;
    if (isWritable)
        *isWritable = 0;
    return noErr;
}

OSStatus AudioFileSetProperty(AudioFileID file, AudioFilePropertyID property, std::uint32_t, const void*)
{
    if (!file)
        return kAudio_ParamError;
    return kAudioFileUnsupportedPropertyError;
}

OSStatus AudioFileClose(AudioFileID file)
{
    if (!file)
        return kAudio_ParamError;
    int status = file->file ? sf_close(file->file) : 0;
    // The object is deleted whatever sf_close reports, so the ID must not be used afterwards.
    delete file;
    return status == 0 ? noErr : kAudioFileUnspecifiedError;
}
