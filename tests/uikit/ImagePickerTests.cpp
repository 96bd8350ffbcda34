/*
 * Tests the image decoding the picker relies on, then the picker controller itself. The first
 * tests load JPEGs from ImageFixtures with a chosen EXIF orientation into UIImage and check that
 * the pixels come out upright, that damaged EXIF is ignored, and that thumbnails and on-demand
 * decoding reduce only as far as the asked size allows. A YUYV frame is converted through
 * V4L2CaptureDeviceTestAccess. ImagePickerTest then points the controller's pictures folder at a
 * fresh temporary directory and presents a picker with RecordingPickerDelegate attached. It drives
 * the run loop to exercise the photo library, cancelling, a FakeCamera fed from a shared queue,
 * the XDG pictures folder lookup and saving to the album.
 */
#include "UIKitTestSupport.h"

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIImagePickerController.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/V4L2CaptureDevice.h"
#include "support/ImageFixtures.h"
#include "support/RenderTestAccess.h"
#include "support/UIKitTestAccess.h"

#include <filesystem>
#include <fstream>
#include <queue>

#include <stdlib.h>

namespace fs = std::filesystem;
using namespace ImageFixtures;

namespace {

// Turned upright, the red left half of a 32 x 16 picture ends up where the
// orientation tag says.
struct OrientationCase {
    int orientation;
    CGSize size;
    // Sample points, in upright points, where the red and the blue half must show.
    CGPoint redAt;
    CGPoint blueAt;
};

TEST(ImageOrientation, ExifOrientationIsAppliedToThePixels)
{
    const auto jpeg = halvesJPEG(32, 16);
    // The stored picture is 32 x 16 with red on the left, so in case 1 red is at (4, 8).
    // Orientation 2 mirrors it and 3 turns it half round, which puts red on the right in both; 6
    // and 8 swap width and height.
    const OrientationCase cases[] = {
        { 1, { 32, 16 }, { 4, 8 }, { 28, 8 } },
        { 2, { 32, 16 }, { 28, 8 }, { 4, 8 } },
        { 3, { 32, 16 }, { 28, 8 }, { 4, 8 } },
        { 6, { 16, 32 }, { 8, 4 }, { 8, 28 } }, // turned a quarter clockwise
        { 8, { 16, 32 }, { 8, 28 }, { 8, 4 } },
    };
    for (const auto& c : cases) {
        auto image = UIImage::imageWithData(withOrientation(jpeg, c.orientation));
        ASSERT_TRUE(image) << c.orientation;
        EXPECT_EQ(image->size(), c.size) << c.orientation;
        // pixelAtPoint samples in points; near allows for the colour drift JPEG brings.
        EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*image->bitmap(), c.redAt), kRed)) << c.orientation;
        EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*image->bitmap(), c.blueAt), kBlue)) << c.orientation;
    }
}

TEST(ImageOrientation, DamagedExifBlocksLeaveThePictureAsStored)
{
    auto jpeg = withOrientation(halvesJPEG(32, 16), 6);
    // The IFD offset points far past the block; then a tag value out of range.
    auto farOffset = jpeg;
    farOffset[2 + 4 + 6 + 7] = 0xF0;
    auto badValue = jpeg;
    badValue[2 + 4 + 6 + 8 + 2 + 9] = 42;
    // Each damaged copy differs from the orientation-6 JPEG in one byte and must still decode.
    for (const auto& bytes : { farOffset, badValue }) {
        auto image = UIImage::imageWithData(bytes);
        ASSERT_TRUE(image);
        // The stored 32 x 16, rather than the 16 x 32 that orientation 6 gives, shows the tag was
        // ignored.
        EXPECT_EQ(image->size(), CGSizeMake(32, 16));
    }
}

TEST(ImageOrientation, ThumbnailsDecodeSmallerButNotBelowTheAskedSide)
{
    const auto jpeg = halvesJPEG(800, 600);
    // The checks are that the decoder reduced the width below 800 while keeping the height, the
    // shorter side here, at 150 or more.
    auto thumbnail = UIImage::thumbnailWithData(jpeg, 150);
    ASSERT_TRUE(thumbnail);
    EXPECT_LT(thumbnail->size().width, 800);
    EXPECT_GE(thumbnail->size().height, 150);
    // With orientation 6 the thumbnail is turned a quarter, so its width equals the height of the
    // unturned thumbnail.
    EXPECT_EQ(UIImage::thumbnailWithData(withOrientation(jpeg, 6), 150)->size().width, thumbnail->size().height);
}

TEST(ImageOrientation, PicturesDecodedOnDemandKnowTheirUprightSizeAndReduceToCoverWhatIsAsked)
{
    // Stored 1200 x 900, left half red; the wanted size is given upright.
    const auto jpeg = halvesJPEG(1200, 900);
    struct Case {
        int orientation;
        CGSize upright;
        CGSize wanted;
        CGPoint redAt; // in the covering copy, as a fraction of its size
        CGPoint blueAt;
    };
    // In case 8 the 100 x 100 request must be covered at the picture's 3:4 upright shape, so the
    // copy is at least 100 wide and about 133 or more tall; the red half, stored on the left, ends
    // up at the bottom.
    const Case cases[] = {
        { 1, { 1200, 900 }, { 720, 540 }, { 0.25, 0.5 }, { 0.75, 0.5 } },
        { 6, { 900, 1200 }, { 720, 960 }, { 0.5, 0.25 }, { 0.5, 0.75 } },
        { 8, { 900, 1200 }, { 100, 100 }, { 0.5, 0.75 }, { 0.5, 0.25 } },
    };
    for (const auto& c : cases) {
        auto image = UIImage::imageWithDataDecodedOnDemand(withOrientation(jpeg, c.orientation));
        ASSERT_TRUE(image) << c.orientation;
        EXPECT_EQ(image->size(), c.upright) << c.orientation;
        // The covering copy must be at least the wanted size both ways and keep the upright aspect
        // ratio.
        auto covering = UIImage::imageCoveringPixelSize(image, c.wanted);
        ASSERT_TRUE(covering);
        const CGSize size = covering->size();
        EXPECT_GE(size.width, c.wanted.width) << c.orientation;
        EXPECT_GE(size.height, c.wanted.height) << c.orientation;
        // A width below the upright width shows the copy came from a reduced decode, not from the
        // full picture.
        EXPECT_LT(size.width, c.upright.width) << c.orientation << ": decoded reduced";
        EXPECT_NEAR(size.width / size.height, c.upright.width / c.upright.height, 0.01) << c.orientation;
        const auto at = [&](CGPoint f) { return CGPointMake(f.x * size.width, f.y * size.height); };
        EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*covering->bitmap(), at(c.redAt)), kRed)) << c.orientation;
        EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*covering->bitmap(), at(c.blueAt)), kBlue)) << c.orientation;
        // Drawn whole, the picture decodes at full size, upright.
        EXPECT_EQ(image->bitmap()->pixelWidth(), int(c.upright.width)) << c.orientation;
        // After the full decode on the line before, the same request hands back the original image
        // instead of a smaller copy.
        EXPECT_EQ(UIImage::imageCoveringPixelSize(image, c.wanted), image) << "already decoded";
    }
    // Nothing smaller covers it: the whole picture, kept by the image itself.
    auto image = UIImage::imageWithDataDecodedOnDemand(jpeg);
    // A request 1200 pixels wide can only be covered by the full-width picture, so the image
    // itself comes back.
    EXPECT_EQ(UIImage::imageCoveringPixelSize(image, CGSizeMake(1200, 10)), image);

    // Bytes that are no picture give nothing, as imageWithData does; PNG
    // decodes at once.
    EXPECT_FALSE(UIImage::imageWithDataDecodedOnDemand({ 0xFF, 0xD8, 0xFF, 0xE0, 1, 2 }));
    // A truncated JPEG header and two stray bytes are both refused when the image is created, not
    // later when it is decoded.
    EXPECT_FALSE(UIImage::imageWithDataDecodedOnDemand({ 'n', 'o' }));
    auto png = UIImage::imageWithDataDecodedOnDemand(UIImagePNGRepresentation(halves(40, 20)));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), CGSizeMake(40, 20));
}

TEST(CaptureFrames, YUYVFramesTurnIntoColours)
{
    // Two pixels per 4 bytes: grey, then pure red (Y 81, U 90, V 240).
    const std::vector<std::uint8_t> frame { 128, 128, 128, 128, 81, 90, 81, 240 };
    // With 2 pixels and 4 bytes a line, the first line holds the grey pair and the second the red
    // pair, which is why (0, 0) is grey and (1, 1) is red.
    auto image = V4L2CaptureDeviceTestAccess::imageFromYUYV(frame.data(), frame.size(), 2, 2, 4);
    ASSERT_TRUE(image);
    // Mid grey at Y 128 comes back near 130, within 3 levels.
    EXPECT_TRUE(near(image->bitmap()->pixelAt(0, 0), { 130, 130, 130, 255 }, 3));
    EXPECT_TRUE(near(image->bitmap()->pixelAt(1, 1), { 255, 0, 0, 255 }, 6));
    // A frame shorter than its lines claim is refused.
    EXPECT_FALSE(V4L2CaptureDeviceTestAccess::imageFromYUYV(frame.data(), frame.size(), 2, 3, 4));
    // Refused when the lines need more bytes than there are: 3 lines of 4 bytes need 12 but the
    // frame has 8, and 4 pixels a line need 8 bytes in a 4-byte line.
    EXPECT_FALSE(V4L2CaptureDeviceTestAccess::imageFromYUYV(frame.data(), frame.size(), 4, 2, 4));
}

// A camera that hands out the frames it is given, one per poll.
class FakeCamera : public UIImagePickerCaptureDevice {
public:
    // The queue is shared with the test, which pushes frames after the picker already holds the
    // camera.
    explicit FakeCamera(std::shared_ptr<std::queue<std::shared_ptr<UIImage>>> frames)
        : _frames(std::move(frames))
    {
    }
    std::shared_ptr<UIImage> nextFrame() override
    {
        // An empty queue gives null, which the camera test relies on before its first push.
        if (_frames->empty())
            return nullptr;
        auto frame = _frames->front();
        _frames->pop();
        return frame;
    }

private:
    std::shared_ptr<std::queue<std::shared_ptr<UIImage>>> _frames;
};

// Records what the picker reports, so the tests can check each callback: images picked, cancels,
// and screens shown through the navigation delegate.
class RecordingPickerDelegate : public UIImagePickerControllerDelegate, public UINavigationControllerDelegate {
public:
    std::vector<std::shared_ptr<UIImage>> picked;
    int cancelled = 0;
    int screensShown = 0;
    void imagePickerController(UIImagePickerController*, const UIImagePickerMediaInfo& info) override
    {
        EXPECT_EQ(info.mediaType, kUTTypeImage);
        // No edited image is expected, only the original.
        EXPECT_FALSE(info.editedImage);
        picked.push_back(info.originalImage);
    }
    void imagePickerControllerDidCancel(UIImagePickerController*) override { ++cancelled; }
    void navigationControllerWillShowViewController(UIViewController*, UIViewController*, bool) override { ++screensShown; }
};

class ImagePickerTest : public UIKitTest {
public:
    void SetUp() override
    {
        UIKitTest::SetUp();
        // mkdtemp replaces the XXXXXX in place, which is why the pattern is a mutable string that
        // is read back after the call.
        std::string pattern = (fs::temp_directory_path() / "zumi-pictures-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        pictures = pattern;
        // Every test in the fixture reads pictures from this temporary folder instead of the
        // user's.
        UIImagePickerController::setPicturesDirectory(pictures.string());
        frames = std::make_shared<std::queue<std::shared_ptr<UIImage>>>();
    }
    void TearDown() override
    {
        // The static settings are reset, so a folder or camera factory set here does not carry
        // over into other tests.
        UIImagePickerController::setPicturesDirectory("");
        UIImagePickerController::setCaptureDeviceFactory(nullptr);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(pictures, ec);
        UIKitTest::TearDown();
    }

    // Writes the bytes and backdates the file's modification time by ageSeconds; the library lists
    // newest first, so the ages set the expected order.
    void write(const fs::path& path, const std::vector<std::uint8_t>& bytes, int ageSeconds)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
    }

    // Builds a window with a root controller and presents the picker from it without animation;
    // half a second of run loop gives the presentation time to finish.
    std::shared_ptr<UIImagePickerController> present(UIImagePickerControllerSourceType source)
    {
        window = makeWindow();
        root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        auto picker = std::make_shared<UIImagePickerController>();
        picker->setSourceType(source);
        picker->setDelegate(delegate);
        picker->setNavigationDelegate(delegate);
        root->presentViewController(picker, false, nullptr);
        loop().advance(0.5);
        return picker;
    }

    fs::path pictures;
    std::shared_ptr<std::queue<std::shared_ptr<UIImage>>> frames;
    // One delegate object serves as both the picker delegate and the navigation delegate.
    std::shared_ptr<RecordingPickerDelegate> delegate = std::make_shared<RecordingPickerDelegate>();
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
};

TEST_F(ImagePickerTest, LibraryShowsThePicturesNewestFirstAndHandsOverTheTappedOneUpright)
{
    // Ages of 300, 200, 100, 50 and 10 seconds make the newest-first order broken, turned, beach,
    // old; notes.txt is the youngest but is not a picture.
    write(pictures / "old.jpg", halvesJPEG(40, 30), 300);
    write(pictures / "Holiday" / "beach.PNG", halves(20, 20)->bitmap()->encodePNG(), 200);
    write(pictures / "turned.jpeg", withOrientation(halvesJPEG(40, 30), 6), 100);
    write(pictures / "broken.jpg", { 0xFF, 0xD8, 0xFF, 0x00, 0x01 }, 50);
    write(pictures / "notes.txt", { 'h', 'i' }, 10);

    auto picker = present(UIImagePickerControllerSourceTypePhotoLibrary);
    EXPECT_EQ(delegate->screensShown, 1);
    std::vector<std::string> names;
    for (const auto& path : UIImagePickerControllerTestAccess::photoPaths(*picker))
        names.push_back(fs::path(path).filename().string());
    // broken.jpg is listed even though it will not decode; beach.PNG shows that subfolders are
    // searched and that the extension's case is ignored.
    EXPECT_EQ(names, (std::vector<std::string> { "broken.jpg", "turned.jpeg", "beach.PNG", "old.jpg" }));

    // Thumbnails come in over the next turns; the unreadable one is disabled.
    loop().advance(0.5);
    // The buttons follow the same order as photoPaths, so index 0 is broken.jpg.
    const auto& cells = UIImagePickerControllerTestAccess::thumbnailButtons(*picker);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_FALSE(cells[0]->isEnabled());
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(cells[i]->isEnabled()) << i;
        EXPECT_TRUE(cells[i]->imageForState(UIControlStateNormal)) << i;
    }

    // Cell 1 is turned.jpeg, stored 40 x 30 with orientation 6, so the delegate receives it
    // upright at 30 x 40.
    cells[1]->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_EQ(delegate->picked[0]->size(), CGSizeMake(30, 40));
    // One pick only: a second tap while the delegate dismisses does nothing.
    cells[3]->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(delegate->picked.size(), 1u);
}

TEST_F(ImagePickerTest, CancelIsReportedAndAnEmptyLibrarySaysSo)
{
    auto picker = present(UIImagePickerControllerSourceTypePhotoLibrary);
    // With no files in the pictures folder, no thumbnail buttons are made.
    EXPECT_TRUE(UIImagePickerControllerTestAccess::thumbnailButtons(*picker).empty());
    // Walks the view tree depth first, looking for a visible label reading No Photos;
    // std::function lets the lambda call itself.
    std::function<bool(const std::shared_ptr<UIView>&)> saysEmpty = [&](const std::shared_ptr<UIView>& view) {
        auto label = std::dynamic_pointer_cast<UILabel>(view);
        if (label && label->text() == "No Photos" && !label->isHidden())
            return true;
        for (auto& sub : view->subviews())
            if (saysEmpty(sub))
                return true;
        return false;
    };
    EXPECT_TRUE(saysEmpty(picker->view()));
    // onCancel is called directly, with no sender, instead of tapping a button.
    UIImagePickerControllerTestAccess::onCancel(*picker, nullptr);
    EXPECT_EQ(delegate->cancelled, 1);
    EXPECT_TRUE(delegate->picked.empty());
}

TEST_F(ImagePickerTest, CameraIsAvailableOnlyWhenADeviceOpensAndShootsTheNewestFrame)
{
    // With a factory that returns an empty pointer no device opens, and the camera source reports
    // that it is unavailable.
    UIImagePickerController::setCaptureDeviceFactory([] { return std::unique_ptr<UIImagePickerCaptureDevice>(); });
    EXPECT_FALSE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera));
    // The lambda captures its own copy of the shared queue pointer, so frames pushed through the
    // fixture's member reach the camera.
    auto queue = frames;
    UIImagePickerController::setCaptureDeviceFactory([queue] { return std::make_unique<FakeCamera>(queue); });
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera));

    auto picker = present(UIImagePickerControllerSourceTypeCamera);
    // No frame yet: nothing to shoot.
    EXPECT_FALSE(UIImagePickerControllerTestAccess::shutterButton(*picker)->isEnabled());
    auto first = halves(64, 48);
    auto second = halves(80, 60);
    frames->push(first);
    // A tenth of a second of run loop is enough for the picker to poll and show the new frame.
    loop().advance(0.1);
    EXPECT_EQ(UIImagePickerControllerTestAccess::previewView(*picker)->image(), first);
    EXPECT_TRUE(UIImagePickerControllerTestAccess::shutterButton(*picker)->isEnabled());
    frames->push(second);
    loop().advance(0.1);
    EXPECT_EQ(UIImagePickerControllerTestAccess::previewView(*picker)->image(), second);
    UIImagePickerControllerTestAccess::shutterButton(*picker)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_EQ(delegate->picked.size(), 1u);
    // The shutter hands over the very object last shown, not the first frame queued.
    EXPECT_EQ(delegate->picked[0], second);
}

TEST_F(ImagePickerTest, PicturesFolderComesFromTheUserDirsFile)
{
    // Clearing the override makes picturesDirectory look the folder up from the environment.
    UIImagePickerController::setPicturesDirectory("");
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    ::setenv("HOME", pictures.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME unset and no user-dirs file, the folder falls back to Pictures under
    // HOME.
    EXPECT_EQ(UIImagePickerController::picturesDirectory(), (pictures / "Pictures").string());
    fs::create_directories(pictures / ".config");
    // The file is found under HOME/.config because XDG_CONFIG_HOME is unset, and $HOME in its
    // value is replaced by HOME.
    std::ofstream(pictures / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(UIImagePickerController::picturesDirectory(), (pictures / "Bilder").string());
    ::setenv("HOME", savedHome.c_str(), 1);
    // HOME and, if it was set, XDG_CONFIG_HOME are put back so later tests see the original
    // environment.
    if (oldConfig)
        ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

TEST_F(ImagePickerTest, AlbumWritesANewJPEGEachTimeIntoItsOwnFolder)
{
    // Two pictures of different shapes let the test tell the files apart after reading them back.
    UIImageWriteToSavedPhotosAlbum(halves(64, 48));
    UIImageWriteToSavedPhotosAlbum(halves(48, 64));
    std::vector<fs::path> written;
    // Saved pictures go into a ZUMI folder under the pictures directory set in SetUp.
    for (auto& entry : fs::directory_iterator(pictures / "ZUMI"))
        written.push_back(entry.path());
    ASSERT_EQ(written.size(), 2u);
    std::vector<CGSize> sizes;
    for (auto& path : written) {
        EXPECT_EQ(path.extension(), ".jpg");
        sizes.push_back(UIImage::imageWithContentsOfFile(path.string())->size());
    }
    // Different sizes show that each call wrote its own file rather than overwriting one.
    EXPECT_NE(sizes[0], sizes[1]);
}

} // namespace
