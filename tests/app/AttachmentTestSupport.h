/*
 * Test fixture for the photo and drawing attachments, built on MainScreenTest. SetUp makes a new,
 * uniquely named pictures folder under the temporary directory, points the image picker at it, and
 * installs a capture-device factory that yields no device. TearDown undoes both settings and
 * removes the folder before the base teardown runs. A test launches the app and may install a
 * StillCamera, which returns the same image on every poll, and may write pictures with chosen
 * ages. It then inspects the "ZUMI" album, the screen's child popups and what the screen presents.
 */
#pragma once

#include "tests/app/MainScreenTestSupport.h"

#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Editors/AddMoreViewController.h"
#include "Classes/Editors/AddTextViewController.h"
#include "Platform/Foundation/NSProcessInfo.h"
#include "Platform/UIKit/UIImagePickerController.h"
#include "Platform/UIKit/UIScrollView.h"
#include "support/ImageFixtures.h"

#include <filesystem>
#include <fstream>
#include <queue>

#include <stdlib.h>

// A camera that shows the same frame for as long as it is polled.
class StillCamera : public UIImagePickerCaptureDevice {
public:
    explicit StillCamera(std::shared_ptr<UIImage> frame)
        : _frame(std::move(frame))
    {
    }
    std::shared_ptr<UIImage> nextFrame() override { return _frame; }

private:
    std::shared_ptr<UIImage> _frame;
};

// The main screen with a pictures folder of its own (empty, no camera until
// a test installs one) for the photo and drawing attachments.
class AttachmentScreenTest : public MainScreenTest {
protected:
    void SetUp() override
    {
        MainScreenTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "zumi-pictures-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of the buffer in place, so afterwards pattern holds the real
        // folder name. A null return means no folder was made, and the assertion stops the setup.
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        pictures = pattern;
        UIImagePickerController::setPicturesDirectory(pictures.string());
        // A factory that returns an empty pointer means no camera is available until installCamera
        // replaces it.
        UIImagePickerController::setCaptureDeviceFactory([] { return std::unique_ptr<UIImagePickerCaptureDevice>(); });
        settings->setIsFirstTaskGuide(true);
        settings->setIsAllCaps(false);
    }
    void TearDown() override
    {
        // The picker's folder and factory are static settings, so they are reset here; otherwise
        // later tests would use a removed folder or this test's camera.
        UIImagePickerController::setPicturesDirectory("");
        UIImagePickerController::setCaptureDeviceFactory(nullptr);
        std::error_code ec;
        // The error_code overload lets a failed removal pass quietly instead of throwing out of
        // TearDown.
        std::filesystem::remove_all(pictures, ec);
        MainScreenTest::TearDown();
    }

public:
    void launchSettled()
    {
        launch();
        driver.settle();
    }

    void installCamera(std::shared_ptr<UIImage> frame)
    {
        // Each device the factory makes shares the one captured image.
        UIImagePickerController::setCaptureDeviceFactory(
            [frame] { return std::make_unique<StillCamera>(frame); });
    }

    // A picture in the folder (or one of its albums), `age` seconds old.
    void writePicture(const std::string& name, const std::vector<std::uint8_t>& bytes, int age = 0)
    {
        const auto path = pictures / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The modification time is backdated by `age` seconds; for example, age 60 makes the file
        // one minute old, and the default 0 makes it current.
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(age));
    }

    // The files the album holds.
    std::vector<std::filesystem::path> album() const
    {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        // With the error_code overload, a missing album stops the loop and the result is an empty
        // list rather than an exception.
        for (std::filesystem::directory_iterator it(pictures / "ZUMI", ec), end; !ec && it != end; it.increment(ec))
            files.push_back(it->path());
        return files;
    }

    // The tab bar's photo button, which opens the attachment picker.
    void tapAttachmentButton()
    {
        std::vector<std::shared_ptr<UIView>> buttons;
        for (auto& view : screen->viewTab()->subviews())
            if (std::dynamic_pointer_cast<UIButton>(view))
                buttons.push_back(view);
        // The third button in subview order is taken; at() throws if the tab bar holds fewer than
        // three buttons.
        driver.tap(buttons.at(2));
        driver.advance(1);
    }

    template <class T>
    std::shared_ptr<T> popup() const
    {
        // Returns the first child controller of type T, or nullptr when none is shown.
        for (auto& child : screen->childViewControllers())
            if (auto shown = std::dynamic_pointer_cast<T>(child))
                return shown;
        return nullptr;
    }

    template <class T>
    std::shared_ptr<T> presented() const
    {
        return std::dynamic_pointer_cast<T>(screen->presentedViewController());
    }

    // Counts every stored record of the entity, using the base fixture's records().
    std::size_t storedCount(const std::string& entity) { return records(entity).size(); }

    std::filesystem::path pictures;
};
