/*
 * Gives tests entry points into the application's screens, views and helpers that the program
 * itself never calls. Each class pairs with one application class. Each method calls the member of
 * the same name on the object passed, or the static member when no object is passed, and returns
 * its result unchanged. The static forwards expose pure computations such as paging targets,
 * footer heights, dial levels and time text, so a test can check them with plain numbers and no
 * screen built. The instance forwards read a screen's buttons, labels, timers and flags after the
 * test has driven that screen, and a few of them act on it.
 */
#pragma once

// What the tests read of the application's objects and the program never
// asks (see FoundationTestAccess.h).

#include "Classes/Core/BlockActionSheet.h"
#include "Classes/Core/ResourceMgr.h"
#include "Classes/Core/Util.h"
#include "Classes/Editors/AddDrawingViewController.h"
#include "Classes/Editors/AddDueView.h"
#include "Classes/Editors/AddImageViewController.h"
#include "Classes/Editors/AddLocationViewController.h"
#include "Classes/Editors/AddMoreViewController.h"
#include "Classes/Editors/AddTextViewController.h"
#include "Classes/Editors/AddVoiceViewController.h"
#include "Classes/Editors/DrawingCanvasView.h"
#include "Classes/Editors/VoicePlayerViewController.h"
#include "Classes/Editors/VoiceRecorder.h"
#include "Classes/Lists/ListEditViewController.h"
#include "Classes/Lists/ListTableViewController.h"
#include "Classes/MainScreen/ContentScrollView.h"
#include "Classes/MainScreen/FirstGuideViewController.h"
#include "Classes/MainScreen/FixedLabel.h"
#include "Classes/MainScreen/HistoryTableViewCell.h"
#include "Classes/MainScreen/TaskTableView.h"
#include "Classes/MainScreen/TutViewController.h"
#include "Classes/MainScreen/ZUMIViewController.h"
#include "Classes/Settings/DropboxBackupViewController.h"
#include "Classes/Settings/FollowTheTeamViewController.h"
#include "Classes/Settings/NavigationUtil.h"
#include "Classes/Settings/PasscodeEntryViewController.h"
#include "Classes/Settings/SettingViewController.h"
#include "Classes/ZUMIAppDelegate.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A test can compare this count before and after an action to tell whether that action made the
// cache load again.
class ResourceMgrTestAccess {
public:
    // How many times the cache has loaded its images (once per process
    // unless it starts over).
    static int loadCount() { return ResourceMgr::loadCount(); }
};

class BlockActionSheetTestAccess {
public:
    // Gives a test the sheet's computed height as a number, so its layout can be checked without
    // reading the drawn result.
    static double height(const BlockActionSheet& sheet) { return sheet.height(); }
};

class UtilTestAccess {
public:
    // The key list comes back as a const reference, so a test can read it but cannot change it.
    static const NSAttributeKeyList& taskAttributes() { return Util::taskAttributes(); }
};

class AddDueViewTestAccess {
public:
    // Works on one dial instance, so a test can feed in edge rates and check which level comes
    // back for each.
    static float levelOfRate(const AddDueView& dial, float rate) { return dial.levelOfRate(rate); }
};

class AddTextViewControllerTestAccess {
public:
    // Static, so the levels do not depend on any screen instance and a test can read them without
    // building one.
    static std::vector<AddDueLevel> dialLevels() { return AddTextViewController::dialLevels(); }
};

class AddDrawingViewControllerTestAccess {
public:
    // An empty optional is passed on unchanged, so a test can tell an empty result apart from a
    // position of 0.
    static std::optional<double> arrowXForPen(int penType) { return AddDrawingViewController::arrowXForPen(penType); }
};

class AddImageViewControllerTestAccess {
public:
    // A pure size computation: a test passes in any size, such as a very large or a zero one, and
    // checks the scaled result without loading an image.
    static CGSize scaledSize(CGSize size) { return AddImageViewController::scaledSize(size); }
};

class AddLocationViewControllerTestAccess {
public:
    static const std::optional<CLLocationCoordinate2D>& addressCoordinate(const AddLocationViewController& picker)
    {
        // A test must check that the optional holds a value before it reads latitude or longitude
        // from it.
        return picker.addressCoordinate();
    }
};

class AddMoreViewControllerTestAccess {
public:
    // Each getter returns the popup's shared pointer for one button, so a test can check that the
    // button exists before using it.
    static const std::shared_ptr<UIButton>& btnTakePhoto(const AddMoreViewController& popup)
    {
        return popup.btnTakePhoto();
    }
    static const std::shared_ptr<UIButton>& btnCameraRoll(const AddMoreViewController& popup)
    {
        return popup.btnCameraRoll();
    }
    static const std::shared_ptr<UIButton>& btnDrawing(const AddMoreViewController& popup)
    {
        return popup.btnDrawing();
    }
    static const std::shared_ptr<UIButton>& btnLocation(const AddMoreViewController& popup)
    {
        return popup.btnLocation();
    }
};

class AddVoiceViewControllerTestAccess {
public:
    // Lets a test check the timer's state after driving the screen, for example after pressing the
    // button from btnClose.
    static bool isTimerRunning(const AddVoiceViewController& screen) { return screen.isTimerRunning(); }
    static const std::shared_ptr<UIButton>& btnClose(const AddVoiceViewController& screen) { return screen.btnClose(); }
    // Static formatting of elapsed seconds, so a test can check values such as 0, 59.5 and 60
    // without recording anything.
    static std::string timeText(float elapsedSeconds) { return AddVoiceViewController::timeText(elapsedSeconds); }
    // Both paths are static, so a test can find the files without building the screen.
    static std::string recordingPath() { return AddVoiceViewController::recordingPath(); }
    static std::string outputPath() { return AddVoiceViewController::outputPath(); }
};

class VoicePlayerViewControllerTestAccess {
public:
    // As on the recording screen, a test reads whether the player's timer is running after it has
    // driven the player.
    static bool isTimerRunning(const VoicePlayerViewController& player) { return player.isTimerRunning(); }
};

class DrawingCanvasViewTestAccess {
public:
    // The two flags are read separately, so a test can check both of them after each switch of
    // mode.
    static bool isEdit(const DrawingCanvasView& canvas) { return canvas.isEdit(); }
    static bool isEraser(const DrawingCanvasView& canvas) { return canvas.isEraser(); }
};

class BufferQueueTestAccess {
public:
    static std::size_t chunkCount(const BufferQueue& queue) { return queue.chunkCount(); }
};

class ListTableViewControllerTestAccess {
public:
    static std::optional<long> rowOfList(
        ListTableViewController& column, const std::shared_ptr<NSManagedObject>& taskList)
    {
        // The column is taken by non-const reference, so the lookup is free to change it; an empty
        // result is passed on unchanged.
        return column.rowOfList(taskList);
    }
    // Static: the result depends only on the table height passed in.
    static double footerHeight(double tableHeight) { return ListTableViewController::footerHeight(tableHeight); }
    static ListSlotMove selectionMove(
        long index, double offsetY, long indexArrow, double contentHeight, double frameHeight)
    {
        // Static and pure in its five inputs, so a test can trace a case such as a selection near
        // the end of content taller than the frame and then compare the ListSlotMove it gets back.
        return ListTableViewController::selectionMove(index, offsetY, indexArrow, contentHeight, frameHeight);
    }
};

class ListEditViewControllerTestAccess {
public:
    static bool isStepPending(const ListEditViewController& bar) { return bar.isStepPending(); }
};

class ContentScrollViewTestAccess {
public:
    static std::optional<bool> scrollDecisionAtPoint(ContentScrollView& pager, CGPoint point)
    {
        // The three-way result (empty, true or false) is passed on unchanged, so a test can tell
        // "no decision" apart from either answer at the given point.
        return pager.scrollDecisionAtPoint(point);
    }
};

class TaskTableViewTestAccess {
public:
    // TouchState is TaskTableView's own type, so a test compares the result against that type's
    // values.
    static TaskTableView::TouchState touchState(const TaskTableView& table) { return table.touchState(); }
};

class ZUMIViewControllerTestAccess {
public:
    static double pagingTarget(double offsetX, double velocityX)
    {
        // Static: the target depends only on the offset and velocity given, so a test can trace
        // swipes in either direction and at any speed.
        return ZUMIViewController::pagingTarget(offsetX, velocityX);
    }
    static double guideAlpha(double offsetX) { return ZUMIViewController::guideAlpha(offsetX); }
    // These two act on the screen. startNewTask returns a NewTask, but startPlaceTask returns
    // nothing, so a test checks its effect on the screen afterwards.
    static NewTask startNewTask(ZUMIViewController& screen, NewTaskKind kind) { return screen.startNewTask(kind); }
    static void startPlaceTask(ZUMIViewController& screen) { screen.startPlaceTask(); }
};

class FirstGuideViewControllerTestAccess {
public:
    static const std::shared_ptr<UIButton>& closeButton(const FirstGuideViewController& guide)
    {
        return guide.closeButton();
    }
};

class TutViewControllerTestAccess {
public:
    static const std::shared_ptr<UIButton>& startButton(const TutViewController& tutorial)
    {
        return tutorial.startButton();
    }
};

class FixedLabelTestAccess {
public:
    static double textOffsetForFontName(const std::string& fontName)
    {
        // Static and keyed only by the font name, so a test can check the offset for any name
        // without building a label.
        return FixedLabel::textOffsetForFontName(fontName);
    }
};

class HistoryTableViewCellTestAccess {
public:
    // Gives a test the cell's two labels, so it can read their text once the cell has been filled.
    static const std::shared_ptr<UILabel>& dateLabel(const HistoryTableViewCell& row) { return row.dateLabel(); }
    static const std::shared_ptr<UILabel>& contentLabel(const HistoryTableViewCell& row) { return row.contentLabel(); }
};

class SettingViewControllerTestAccess {
public:
    // Static, so a test can pass in a fixed date and compare the subject text it gets back.
    static std::string exportSubject(NSDate date) { return SettingViewController::exportSubject(date); }
};

class NavigationUtilTestAccess {
public:
    static UIColor barTint() { return NavigationUtil::barTint(); }
};

class FollowTheTeamViewControllerTestAccess {
public:
    static const std::shared_ptr<UIBarButtonItem>& logoutItem(const FollowTheTeamViewController& page)
    {
        return page.logoutItem();
    }
};

class DropboxBackupViewControllerTestAccess {
public:
    static const std::shared_ptr<UIBarButtonItem>& unlinkItem(const DropboxBackupViewController& page)
    {
        return page.unlinkItem();
    }
    // Static, so the path can be read without building the page.
    static std::string snapshotFilePath() { return DropboxBackupViewController::snapshotFilePath(); }
    static std::optional<std::string> configurationProblem(const std::string& appKey, const std::string& appSecret,
        const std::string& root, const std::string& firstURLScheme)
    {
        // Static, so a test can try any four values, including empty ones, and the optional result
        // is passed on as is.
        return DropboxBackupViewController::configurationProblem(appKey, appSecret, root, firstURLScheme);
    }
};

class PasscodeEntryViewControllerTestAccess {
public:
    static const std::shared_ptr<UILabel>& keyringLine(const PasscodeEntryViewController& entry)
    {
        return entry.keyringLine();
    }
};

class ZUMIAppDelegateTestAccess {
public:
    // Set before the launch.
    static ZUMIAppDelegateScreens& screens(ZUMIAppDelegate& delegate) { return delegate.screens(); }
    static void sessionStateChanged(ZUMIAppDelegate& delegate, const std::shared_ptr<FBSession>& session,
        FBSessionState state, const std::optional<NSError>& error)
    {
        // Lets a test call the delegate's session handler directly with any session, state and
        // error it chooses.
        delegate.sessionStateChanged(session, state, error);
    }
    // Static: maps a numeric code to its name with no delegate needed.
    static std::string errorCodeName(long code) { return ZUMIAppDelegate::errorCodeName(code); }
    static std::shared_ptr<UIViewController> lockScreen(const ZUMIAppDelegate& delegate)
    {
        // Returns a shared pointer by value, so the test shares ownership of whatever screen comes
        // back, including a null one.
        return delegate.lockScreen();
    }
    static std::shared_ptr<ZUMIAppDelegate> sharedDelegate() { return ZUMIAppDelegate::sharedDelegate(); }
};
