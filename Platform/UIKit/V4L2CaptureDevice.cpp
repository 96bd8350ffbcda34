/*
 * Opens the first /dev/video* node that can stream MJPEG or YUYV capture, asks for a 640x480
 * format, maps the driver's buffers and queues them all before streaming starts. Each nextFrame
 * call then drains every filled buffer without blocking, hands each one back to the driver and
 * turns only the last good one into a UIImage. MJPEG bytes go to UIImage as they are; YUYV is
 * converted to RGB here. When start fails partway, the destructor undoes whatever it had already
 * done.
 */
#include "Platform/UIKit/V4L2CaptureDevice.h"

#include "Platform/Render/Bitmap.h"
#include "Platform/UIKit/UIImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int kPreferredWidth = 640;
constexpr int kPreferredHeight = 480;
constexpr unsigned kBufferCount = 4;

// Retries when a signal interrupts the call, so EINTR is never taken as a device failure.
int xioctl(int fd, unsigned long request, void* arg)
{
    int result;
    do
        result = ::ioctl(fd, request, arg);
    while (result == -1 && errno == EINTR);
    return result;
}

std::uint8_t clampByte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

} // namespace

std::unique_ptr<V4L2CaptureDevice> V4L2CaptureDevice::openFirst()
{
    std::vector<std::string> paths;
    std::error_code ec;
    // A directory error ends the scan quietly; with no matching names, paths stays empty and
    // openFirst returns nullptr.
    for (std::filesystem::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("video", 0) == 0)
            paths.push_back(it->path().string());
    }
    // The sort is by string, so "/dev/video10" is tried before "/dev/video2".
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        if (auto device = open(path))
            return device;
    }
    return nullptr;
}

std::unique_ptr<V4L2CaptureDevice> V4L2CaptureDevice::open(const std::string& path)
{
    // If start fails, the device is destroyed here, and its destructor closes the descriptor and
    // unmaps any buffers already mapped.
    std::unique_ptr<V4L2CaptureDevice> device(new V4L2CaptureDevice());
    return device->start(path) ? std::move(device) : nullptr;
}

bool V4L2CaptureDevice::start(const std::string& path)
{
    _fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (_fd < 0)
        return false;
    v4l2_capability capability {};
    if (xioctl(_fd, VIDIOC_QUERYCAP, &capability) != 0)
        return false;
    // device_caps describes this node alone when the driver reports it; otherwise the whole
    // device's capabilities are used.
    const std::uint32_t caps
        = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
        return false;

    // MJPEG when the device offers it (less to carry per frame), else YUYV.
    bool mjpeg = false, yuyv = false;
    v4l2_fmtdesc description {};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The loop ends at the first index the driver rejects, which is one past its last format.
    for (description.index = 0; xioctl(_fd, VIDIOC_ENUM_FMT, &description) == 0; ++description.index) {
        mjpeg = mjpeg || description.pixelformat == V4L2_PIX_FMT_MJPEG;
        yuyv = yuyv || description.pixelformat == V4L2_PIX_FMT_YUYV;
    }
    if (!mjpeg && !yuyv)
        return false;
    v4l2_format format {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = kPreferredWidth;
    format.fmt.pix.height = kPreferredHeight;
    format.fmt.pix.pixelformat = mjpeg ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(_fd, VIDIOC_S_FMT, &format) != 0)
        return false;
    // The driver may settle on other values than those asked for.
    _format = format.fmt.pix.pixelformat;
    _width = static_cast<int>(format.fmt.pix.width);
    _height = static_cast<int>(format.fmt.pix.height);
    _bytesPerLine = static_cast<int>(format.fmt.pix.bytesperline);
    if ((_format != V4L2_PIX_FMT_MJPEG && _format != V4L2_PIX_FMT_YUYV) || _width <= 0 || _height <= 0)
        return false;
    // Sets a floor of two bytes per pixel, as YUYV packs them, for a driver that reports zero or
    // too little; a width of 640 gives 1280.
    if (_bytesPerLine < _width * 2)
        _bytesPerLine = _width * 2;

    v4l2_requestbuffers request {};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // The driver may grant fewer buffers than four; afterwards request.count holds the number it
    // gave.
    if (xioctl(_fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
        return false;
    for (unsigned i = 0; i < request.count; ++i) {
        v4l2_buffer buffer {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (xioctl(_fd, VIDIOC_QUERYBUF, &buffer) != 0)
            return false;
        // Buffers are mapped and pushed in index order, so buffer.index from DQBUF indexes
        // _buffers directly.
        void* start = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, _fd, buffer.m.offset);
        if (start == MAP_FAILED)
            return false;
        _buffers.push_back({ start, buffer.length });
        if (xioctl(_fd, VIDIOC_QBUF, &buffer) != 0)
            return false;
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(_fd, VIDIOC_STREAMON, &type) != 0)
        return false;
    // Set only after STREAMON succeeds; the destructor relies on it to decide whether to send
    // STREAMOFF.
    _streaming = true;
    return true;
}

V4L2CaptureDevice::~V4L2CaptureDevice()
{
    if (_streaming) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(_fd, VIDIOC_STREAMOFF, &type);
    }
    for (const auto& buffer : _buffers)
        ::munmap(buffer.start, buffer.length);
    if (_fd >= 0)
        ::close(_fd);
}

std::shared_ptr<UIImage> V4L2CaptureDevice::nextFrame()
{
    if (!_streaming)
        return nullptr;
    // Every frame that waits is taken and given back; only the newest is
    // turned into a picture.
    std::shared_ptr<UIImage> newest;
    for (;;) {
        v4l2_buffer buffer {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (xioctl(_fd, VIDIOC_DQBUF, &buffer) != 0)
            break; // EAGAIN: nothing more has come
        // A buffer with an error flag or an unknown index is skipped but still requeued below, so
        // the driver does not run short of buffers.
        if (buffer.index < _buffers.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
            const auto& mapped = _buffers[buffer.index];
            // Clamps bytesused to the mapped length so a bad count cannot read past the mapping.
            const std::size_t used = std::min<std::size_t>(buffer.bytesused, mapped.length);
            const auto* bytes = static_cast<const std::uint8_t*>(mapped.start);
            std::shared_ptr<UIImage> frame;
            if (_format == V4L2_PIX_FMT_MJPEG)
                frame = UIImage::imageWithData(std::vector<std::uint8_t>(bytes, bytes + used));
            else
                frame = imageFromYUYV(bytes, used, _width, _height, _bytesPerLine);
            if (frame)
                newest = std::move(frame);
        }
        if (xioctl(_fd, VIDIOC_QBUF, &buffer) != 0)
            break;
    }
    return newest;
}

std::shared_ptr<UIImage> V4L2CaptureDevice::imageFromYUYV(const std::uint8_t* bytes, std::size_t length, int width,
    int height, int bytesPerLine)
{
    // The input must cover every full line: at 640x480 with 1280 bytes per line, that means 614400
    // bytes.
    if (!bytes || width < 2 || height < 1 || bytesPerLine < width * 2
        || length < static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height))
        return nullptr;
    auto bitmap = Bitmap::create(width, height, 1);
    if (!bitmap)
        return nullptr;
    // BT.601 limited range, in fixed point.
    auto convert = [](int y, int u, int v) {
        // Uses 8 fractional bits: each coefficient is 256 times its factor, and +128 rounds before
        // the shift. For y=235 with u=v=128, c=65262 and (65262+128)>>8 gives 255, which is white;
        // y=16 gives 0, which is black.
        const int c = 298 * (y - 16);
        const int d = u - 128;
        const int e = v - 128;
        return BitmapPixel { clampByte((c + 409 * e + 128) >> 8), clampByte((c - 100 * d - 208 * e + 128) >> 8),
            clampByte((c + 516 * d + 128) >> 8), 255 };
    };
    auto* out = bitmap->data();
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* line = bytes + static_cast<std::size_t>(row) * bytesPerLine;
        auto* pixels = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(row) * bitmap->stride());
        // Each group of 4 bytes holds two pixels that share U (quad[1]) and V (quad[3]); their Y
        // values sit at quad[0] and quad[2]. With an odd width, the last column is left as the
        // bitmap was created.
        for (int x = 0; x + 1 < width; x += 2) {
            const std::uint8_t* quad = line + x * 2;
            for (int k = 0; k < 2; ++k) {
                const BitmapPixel p = convert(quad[k * 2], quad[1], quad[3]);
                // Written as an opaque 0xAARRGGBB word.
                pixels[x + k] = 0xFF000000u | (std::uint32_t(p.red) << 16) | (std::uint32_t(p.green) << 8) | p.blue;
            }
        }
    }
    bitmap->markDirty();
    return UIImage::imageWithBitmap(bitmap);
}
