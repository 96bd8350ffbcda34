#pragma once

#include "Platform/UIKit/UIImagePickerController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A camera of the desktop: a Video4Linux2 capture device (/dev/video*) that
// streams MJPEG or YUYV frames through memory-mapped buffers. Reading never
// blocks: a frame that has not come yet is simply not there.
class V4L2CaptureDevice : public UIImagePickerCaptureDevice {
public:
    // The first device, in name order, that captures in one of the two
    // formats and starts streaming; nullptr when none does.
    static std::unique_ptr<V4L2CaptureDevice> openFirst();
    ~V4L2CaptureDevice() override;

    std::shared_ptr<UIImage> nextFrame() override;

private:
    friend class V4L2CaptureDeviceTestAccess;
    // Packed 4:2:2 (Y0 U Y1 V) turned into an upright picture.
    static std::shared_ptr<UIImage> imageFromYUYV(const std::uint8_t* bytes, std::size_t length, int width,
        int height, int bytesPerLine);

    static std::unique_ptr<V4L2CaptureDevice> open(const std::string& path);

    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };
    V4L2CaptureDevice() = default;
    bool start(const std::string& path);

    int _fd = -1;
    std::uint32_t _format = 0;
    int _width = 0;
    int _height = 0;
    int _bytesPerLine = 0;
    std::vector<Buffer> _buffers;
    bool _streaming = false;
};
