/*
 * Exercises the attachment flow end to end: the four-button picker popup, the photo-library and
 * camera import paths, and the popups that show a stored photo. Most tests run on the
 * AttachmentScreenTest fixture. Each one launches the main screen, opens the picker from the
 * attachment button and then advances the driver's clock so that animations and presentations
 * finish before state is checked. Imported photos travel from the image picker into a TaskData
 * record, keyed by the task's guid, and then into the text editor that commits the task. The
 * viewer tests skip the UI path and build task and record pairs directly with addPhotoTask.
 */
#include "tests/app/AttachmentTestSupport.h"

#include "Classes/Editors/AddDrawingViewController.h"
#include "Classes/Editors/AddImageViewController.h"
#include "Classes/Editors/AddLocationViewController.h"
#include "Classes/Editors/ImagePlayerViewController.h"
#include "Platform/CoreLocation/CLLocationManager.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UITextView.h"
#include "support/AppTestAccess.h"
#include "support/RenderTestAccess.h"
#include "support/UIKitTestAccess.h"

#include <cmath>

using namespace ImageFixtures;

namespace {

// Keeps every type the picker reports, in order, so the test can check both the order and the
// values after each button press.
class RecordingMoreDelegate : public AddMoreViewControllerDelegate {
public:
    // One entry per delegate callback; duplicates are kept on purpose so repeated presses can be
    // counted.
    std::vector<AddMoreType> reported;
    void onAddMoreViewController(AddMoreViewController*, AddMoreType moreType) override
    {
        reported.push_back(moreType);
    }
};

// A delegate that leaves the report unanswered.
class SilentMoreDelegate : public AddMoreViewControllerDelegate { };

// Pressing the four buttons over two rounds must give eight reports in button order, so no press
// is lost, merged or mapped to another button's constant.
TEST(AttachmentPicker, EachButtonReportsItsOwnConstantByIdentity)
{
    auto picker = std::make_shared<AddMoreViewController>();
    auto delegate = std::make_shared<RecordingMoreDelegate>();
    picker->setDelegate(delegate);
    picker->view();
    const std::pair<std::shared_ptr<UIButton>, AddMoreType> buttons[] = {
        { AddMoreViewControllerTestAccess::btnTakePhoto(*picker), kAddMoreTypeTakePhoto },
        { AddMoreViewControllerTestAccess::btnCameraRoll(*picker), kAddMoreTypeCameraRoll },
        { AddMoreViewControllerTestAccess::btnDrawing(*picker), kAddMoreTypeDrawing },
        { AddMoreViewControllerTestAccess::btnLocation(*picker), kAddMoreTypeLocation },
    };
    // The second round shows that a button keeps reporting after its first use, rather than firing
    // only once.
    for (int round = 0; round < 2; ++round)
        for (const auto& [button, type] : buttons)
            button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_EQ(delegate->reported.size(), 8u);
    // i % 4 maps report 5 back to button 1, the camera roll, so round two must repeat round one
    // exactly.
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(delegate->reported[i], buttons[i % 4].second) << i;
    // The constants are compared by their text as well, so a shared pointer value could not make
    // two kinds look equal.
    EXPECT_EQ(*kAddMoreTypeTakePhoto, "takephoto");
    EXPECT_EQ(*kAddMoreTypeCameraRoll, "cameraroll");
    EXPECT_EQ(*kAddMoreTypeDrawing, "drawing");
    EXPECT_EQ(*kAddMoreTypeLocation, "location");

    // Nothing to answer: the popup neither hides itself nor fails.
    auto silent = std::make_shared<SilentMoreDelegate>();
    // The recording delegate is dropped here; only the silent one receives the presses below.
    picker->setDelegate(silent);
    for (const auto& [button, type] : buttons)
        button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(picker->isViewLoaded());
}

// Checks the popup's look and timing, then follows each kind. Take Photo with no camera, Drawing,
// and Location with services off and then on.
TEST_F(AttachmentScreenTest, PickerPopupSlidesUpAndEachKindStartsItsScreen)
{
    launchSettled();
    tapAttachmentButton();
    auto picker = popup<AddMoreViewController>();
    ASSERT_TRUE(picker) << driver.dumpViewTree();
    EXPECT_TRUE(actionPopup(*picker));
    // The picker popup slides in over 0.25 s; the photo viewer later in this file uses 0.2 s.
    EXPECT_DOUBLE_EQ(animationDuration(*picker), 0.25);
    EXPECT_TRUE(driver.isVisible(*AddMoreViewControllerTestAccess::btnLocation(*picker)));
    driver.saveScreenshot("attachment-picker");

    // No camera on this desktop: the popup goes and nothing opens.
    driver.tap(AddMoreViewControllerTestAccess::btnTakePhoto(*picker));
    // A full second is enough for the dismissal animation to end before the popup and presentation
    // checks below.
    driver.advance(1);
    EXPECT_FALSE(popup<AddMoreViewController>());
    EXPECT_FALSE(screen->presentedViewController());
    // No scratch context is left behind when no camera exists, so no empty task can be saved
    // later.
    EXPECT_FALSE(screen->addingManagedObjectContext());

    tapAttachmentButton();
    driver.tap(AddMoreViewControllerTestAccess::btnDrawing(*popup<AddMoreViewController>()));
    driver.advance(1);
    EXPECT_FALSE(popup<AddMoreViewController>());
    auto drawing = presented<AddDrawingViewController>();
    ASSERT_TRUE(drawing);
    ASSERT_TRUE(drawing->task() && drawing->taskData());
    // The drawing task lives in the screen's scratch context, and its drawing field and its data
    // record's guid both equal the task's own guid.
    EXPECT_EQ(drawing->task()->managedObjectContext(), screen->addingManagedObjectContext().get());
    EXPECT_EQ(drawing->task()->stringValue("drawing"), drawing->task()->stringValue("guid"));
    EXPECT_EQ(drawing->taskData()->stringValue("guid"), drawing->task()->stringValue("guid"));
    driver.tapAccessibilityLabel("Close");
    driver.advance(1);
    EXPECT_FALSE(screen->presentedViewController());

    // A place: refused while location services are off, else a new place task
    // goes to the place picker.
    CLLocationManager::setLocationServicesEnabled(false);
    tapAttachmentButton();
    driver.tap(AddMoreViewControllerTestAccess::btnLocation(*popup<AddMoreViewController>()));
    driver.advance(1);
    EXPECT_TRUE(driver.findByText("LOCATION SERVICES DISABLED"));
    EXPECT_FALSE(screen->presentedViewController());
    driver.tapText("OK");
    driver.advance(1);
    CLLocationManager::setLocationServicesEnabled(true);
    // NotDetermined is used so that the picker still opens before the user has answered a
    // permission prompt.
    CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusNotDetermined);
    tapAttachmentButton();
    driver.tap(AddMoreViewControllerTestAccess::btnLocation(*popup<AddMoreViewController>()));
    driver.advance(1);
    auto place = std::dynamic_pointer_cast<AddLocationViewController>(screen->presentedViewController());
    ASSERT_TRUE(place);
    // No player means the picker opens in pick mode for a new place, not in show mode for a stored
    // one.
    EXPECT_FALSE(place->player());
    ASSERT_TRUE(place->mapData() && place->mapData()->isEntity("MapData"));
    // The task links to its MapData record through the record's guid.
    EXPECT_EQ(place->task()->stringValue("map"), place->mapData()->stringValue("guid"));
}

// Each case fits the photo inside 720 by 960 while keeping its ratio. No case is scaled up, so 640
// by 480 is kept as it is.
TEST(PhotoScaling, PhotosAreScaledIntoSevenTwentyByNineSixty)
{
    // For example, 3264 by 2448 is bound by width, so 720 / 3264 gives 540 high. 600 by 1200 is
    // bound by height, so 960 / 1200 gives 480 wide. 720 by 961 gives 720 * 960 / 961, about
    // 719.2508, which is within the 1e-3 tolerance of 719.25.
    const std::pair<CGSize, CGSize> cases[] = {
        { { 3264, 2448 }, { 720, 540 } },
        { { 2448, 3264 }, { 720, 960 } }, // exactly 3:4 takes the height branch
        { { 1000, 1000 }, { 720, 720 } },
        { { 600, 1200 }, { 480, 960 } },
        { { 640, 480 }, { 640, 480 } },
        { { 720, 961 }, { 719.25, 960 } },
    };
    // Failures are tagged with the input size so that the failing case can be told apart.
    for (const auto& [taken, stored] : cases) {
        const CGSize size = AddImageViewControllerTestAccess::scaledSize(taken);
        EXPECT_NEAR(size.width, stored.width, 1e-3) << taken.width << "x" << taken.height;
        EXPECT_NEAR(size.height, stored.height, 1e-3) << taken.width << "x" << taken.height;
    }
}

// Follows a library photo from grid to editor to save. The stored JPEG must be upright, scaled,
// keyed by its MD5 and absent from the album.
TEST_F(AttachmentScreenTest, LibraryPhotoIsStoredUprightScaledWithItsDigestAndNotCopiedToTheAlbum)
{
    // Stored turned: 1200 x 900 pixels whose orientation tag stands them up.
    writePicture("turned.jpg", withOrientation(halvesJPEG(1200, 900), 6));
    // Older pictures, one in an album, to fill the grid beside it.
    for (int i = 0; i < 5; ++i)
        writePicture((i == 2 ? "Holiday/" : "") + std::to_string(i) + ".jpg", halvesJPEG(90 + 30 * i, 120), 60 * (i + 1));
    // The pictures are written before launch so the library grid already lists them when the
    // picker opens.
    launchSettled();
    tapAttachmentButton();
    driver.tap(AddMoreViewControllerTestAccess::btnCameraRoll(*popup<AddMoreViewController>()));
    driver.advance(1);
    auto picker = presented<AddImageViewController>();
    ASSERT_TRUE(picker) << driver.dumpViewTree();
    EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceTypePhotoLibrary);
    EXPECT_EQ(picker->mediaTypes(), std::vector<std::string> { kUTTypeImage });
    EXPECT_FALSE(picker->allowsEditing());
    // The same layer speed is checked on the text editor below, so both screens animate alike.
    EXPECT_DOUBLE_EQ(picker->view()->layer()->speed(), 2.5);
    // Six cells hold the turned picture and the five older ones, including the one filed under the
    // Holiday album folder.
    ASSERT_EQ(UIImagePickerControllerTestAccess::thumbnailButtons(*picker).size(), 6u);
    // Thumbnails load after the grid appears, so the clock moves again before each cell's image is
    // checked.
    driver.advance(1);
    for (const auto& cell : UIImagePickerControllerTestAccess::thumbnailButtons(*picker))
        EXPECT_TRUE(cell->imageForState(UIControlStateNormal));
    // The turned picture was written last, so it must come first in a newest-first grid.
    EXPECT_EQ(UIImagePickerControllerTestAccess::thumbnailButtons(*picker)[0]->accessibilityLabel(), "turned.jpg")
        << "newest first";
    driver.saveScreenshot("photo-library");

    driver.tap(UIImagePickerControllerTestAccess::thumbnailButtons(*picker)[0]);
    // Two seconds covers the picker's dismissal plus the editor's presentation, which follow one
    // another.
    driver.advance(2);
    auto editor = presented<AddTextViewController>();
    ASSERT_TRUE(editor) << driver.dumpViewTree();
    EXPECT_EQ(editor->delegate(), screen);
    EXPECT_FALSE(editor->editmode());
    EXPECT_DOUBLE_EQ(editor->view()->layer()->speed(), 2.5);
    auto task = editor->task();
    ASSERT_TRUE(task);
    auto photoRecord = picker->taskData();
    const auto jpeg = photoRecord->dataValue("data").value_or(NSData {});
    auto stored = UIImage::imageWithData(jpeg);
    ASSERT_TRUE(stored);
    // The stored 1200 by 900 pixels stand up as 900 by 1200. Scaling by 960 / 1200 = 0.8 then
    // gives 720 by 960.
    EXPECT_EQ(stored->size(), CGSizeMake(720, 960));
    // The source's left half is red and its right half blue, so after turning red must be on top
    // and blue below.
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*stored->bitmap(), { 360, 100 }), kRed))
        << "upright: the left half on top";
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*stored->bitmap(), { 360, 860 }), kBlue));
    // The digest is taken over the stored, scaled JPEG bytes, not over the file that was picked.
    EXPECT_EQ(photoRecord->stringValue("hashstring"), Util::md5FromData(jpeg));
    EXPECT_EQ(task->stringValue("image"), photoRecord->stringValue("guid"));
    EXPECT_TRUE(album().empty()) << "a library photo is not copied";

    driver.tap(editor->tv_text());
    driver.typeText("Holiday");
    driver.tap(editor->btn_add());
    driver.advance(1);
    // Only one TaskData record exists after saving, so the picker's record was reused rather than
    // copied.
    ASSERT_EQ(storedCount("TaskData"), 1u);
    auto saved = taskNamed("Holiday");
    ASSERT_TRUE(saved);
    auto savedRecord = mgr->entityWithGuid(saved->stringValue("image").value_or(""), "TaskData");
    ASSERT_TRUE(savedRecord);
    // The saved bytes equal those made at pick time, so committing through the editor does not
    // encode the photo again.
    EXPECT_EQ(savedRecord->dataValue("data"), jpeg);
}

TEST_F(AttachmentScreenTest, CameraPhotoGoesToTheAlbumAsTakenAndIsStoredScaled)
{
    // The fake camera returns a 1000 by 750 frame when the shutter button is tapped.
    installCamera(halves(1000, 750));
    launchSettled();
    tapAttachmentButton();
    driver.tap(AddMoreViewControllerTestAccess::btnTakePhoto(*popup<AddMoreViewController>()));
    driver.advance(1);
    auto picker = presented<AddImageViewController>();
    ASSERT_TRUE(picker) << driver.dumpViewTree();
    EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceTypeCamera);
    driver.tap(UIImagePickerControllerTestAccess::shutterButton(*picker));
    driver.advance(2);
    ASSERT_TRUE(presented<AddTextViewController>());
    const auto files = album();
    ASSERT_EQ(files.size(), 1u);
    // The album copy keeps the full size as taken; only the stored copy is scaled.
    EXPECT_EQ(UIImage::imageWithContentsOfFile(files[0].string())->size(), CGSizeMake(1000, 750));
    auto stored = UIImage::imageWithData(picker->taskData()->dataValue("data").value_or(NSData {}));
    ASSERT_TRUE(stored);
    // 1000 by 750 is bound by width, so 720 / 1000 = 0.72 gives 720 by 540.
    EXPECT_EQ(stored->size(), CGSizeMake(720, 540));
}

// Runs Cancel once with the status bar hidden and once with it shown. Neither the picker nor
// Cancel may change it, and nothing may be stored.
TEST_F(AttachmentScreenTest, CancelLeavesNothingAndTheStatusBarFollowsTheSetting)
{
    writePicture("a.jpg", halvesJPEG(40, 30));
    launchSettled();
    auto app = UIApplication::sharedApplication();
    for (bool show : { false, true }) {
        SCOPED_TRACE(show ? "status bar on" : "status bar off");
        settings->setIsShowStatusBar(show);
        // The application state is set to match the setting, so any change the picker makes shows
        // up as a mismatch.
        app->setStatusBarHidden(!show);
        tapAttachmentButton();
        driver.tap(AddMoreViewControllerTestAccess::btnCameraRoll(*popup<AddMoreViewController>()));
        driver.advance(1);
        auto picker = presented<AddImageViewController>();
        ASSERT_TRUE(picker);
        EXPECT_EQ(app->isStatusBarHidden(), !show) << "while the picker's screen shows";
        driver.tapAccessibilityLabel("Cancel");
        driver.advance(1);
        EXPECT_FALSE(screen->presentedViewController());
        // Dropping the scratch context is what keeps the cancelled task from being saved.
        EXPECT_FALSE(screen->addingManagedObjectContext());
        EXPECT_EQ(app->isStatusBarHidden(), !show);
        EXPECT_EQ(storedCount("Task"), 0u);
        EXPECT_EQ(storedCount("TaskData"), 0u);
    }
}

// Builds a saved task whose image field holds the task's own guid. When jpeg is empty, no TaskData
// record is made, which leaves the link dangling for the missing-photo case.
std::shared_ptr<NSManagedObject> addPhotoTask(AttachmentScreenTest& test, const std::string& content,
    std::optional<NSData> jpeg)
{
    auto task = test.addTask({ .content = content });
    const std::string guid = task->stringValue("guid").value_or("");
    // The photo link reuses the task's guid, matching how the picker links its records.
    task->setValue("image", guid);
    if (jpeg) {
        auto record = test.context->insertNewObjectForEntityForName("TaskData");
        record->setValue("guid", guid);
        record->setValue("data", *jpeg);
    }
    // Saving here lets the screen find the task and its record through the manager.
    test.mgr->save();
    return task;
}

// For wide, square and tall photos and for a missing one, checks the popup frame's size, its
// vertical centre and the inset of the photo button within it.
TEST_F(AttachmentScreenTest, PhotoPopupFitsThePhotoInItsFrame)
{
    launchSettled();
    struct Case {
        const char* name;
        std::optional<NSData> jpeg;
        CGSize frame;
        bool photoShown;
    };
    // The longer side of the frame is 200 points, so a wide photo gives 200 wide and a tall one
    // gives 200 high.
    const Case cases[] = {
        { "wide", halvesJPEG(720, 540), { 200, 155 }, true },
        { "square", halvesJPEG(500, 500), { 200, 200 }, true },
        { "tall", halvesJPEG(480, 960), { 110, 200 }, true },
        // No record: the frame stands empty, sized as for a square photo.
        { "missing", std::nullopt, { 200, 200 }, false },
    };
    // Each case adds its own task and hides the popup at the end, so the next case starts with no
    // popup.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = addPhotoTask(*this, c.name, c.jpeg);
        // The cell argument is null; only the task is needed to pick the photo.
        screen->selectedImageWithTaskCell(nullptr, task);
        driver.advance(1);
        auto shown = popup<ImagePlayerViewController>();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(actionPopup(*shown));
        EXPECT_DOUBLE_EQ(animationDuration(*shown), 0.2);
        const CGRect frame = shown->imageViewFrame()->frame();
        EXPECT_EQ(frame.size, c.frame);
        EXPECT_TRUE(std::isfinite(frame.origin.x) && std::isfinite(frame.origin.y));
        const CGRect bounds = shown->view()->bounds();
        // The frame sits 3 points below the view's vertical centre.
        EXPECT_DOUBLE_EQ(CGRectGetMidY(frame), bounds.size.height / 2 + 3);
        const CGRect photo = shown->buttonRender()->frame();
        // The photo button is 16 points narrower and 18 points shorter than the frame. For the
        // wide case, 200 by 155 gives 184 by 137.
        EXPECT_EQ(photo.size, CGSizeMake(c.frame.width - 16, c.frame.height - 18));
        EXPECT_DOUBLE_EQ(CGRectGetMidX(photo), bounds.size.width / 2);
        // For the missing case the button keeps its size but is not visible.
        EXPECT_EQ(driver.isVisible(*shown->buttonRender()), c.photoShown);
        hideViewControllerAnimated(*shown, false, nullptr);
        driver.advance(1);
    }
}

// Tapping the photo swaps the popup for a full-screen viewer, not an action popup, showing the
// same image. A tap on the viewer closes it.
TEST_F(AttachmentScreenTest, TappingThePhotoShowsItFullScreenUntilTappedAgain)
{
    launchSettled();
    auto task = addPhotoTask(*this, "Receipt", halvesJPEG(720, 540));
    screen->selectedImageWithTaskCell(nullptr, task);
    driver.advance(1);
    auto shown = popup<ImagePlayerViewController>();
    ASSERT_TRUE(shown);
    driver.saveScreenshot("photo-popup");

    driver.tap(shown->buttonRender());
    driver.advance(1);
    EXPECT_FALSE(popup<ImagePlayerViewController>());
    auto full = popup<ImageFullViewController>();
    ASSERT_TRUE(full);
    EXPECT_FALSE(actionPopup(*full));
    // Both buttons must hold the viewer's very image, so the full-screen view reuses the decoded
    // image rather than loading it again.
    EXPECT_EQ(shown->buttonRender()->backgroundImageForState(UIControlStateNormal), shown->image());
    EXPECT_EQ(full->btn_image()->imageForState(UIControlStateNormal), shown->image());
    // Aspect fit keeps the whole photo visible on a screen of any shape.
    EXPECT_EQ(full->btn_image()->imageView()->contentMode(), UIViewContentMode::ScaleAspectFit);
    EXPECT_EQ(full->view()->bounds().size, screen->view()->bounds().size);
    driver.tap(full->btn_image());
    driver.advance(1);
    EXPECT_FALSE(popup<ImageFullViewController>());
}

} // namespace
