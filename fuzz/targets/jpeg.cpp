// Photos of the person's library and of attachments: JPEG (with its Exif
// orientation) or PNG, decoded whole, as a thumbnail and on demand.

#include "FuzzTarget.h"

#include "Platform/UIKit/UIImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    UIImage::pixelSizeOfData(bytes);
    UIImage::imageWithData(bytes);
    UIImage::thumbnailWithData(bytes, 64);
    if (auto lazy = UIImage::imageWithDataDecodedOnDemand(bytes)) {
        UIImage::imageCoveringPixelSize(lazy, CGSizeMake(32, 32));
        lazy->bitmap();
    }
    return 0;
}
