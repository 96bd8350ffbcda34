#pragma once

#include "Platform/CoreData/NSAttributeKeyList.h"
#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSNotificationCenter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// ---- Screen operations (UtilScreen.cpp) ---------------------------------------
#include "Platform/Render/CGGeometry.h"
#include "Platform/UIKit/UIControl.h"

#include <functional>

class UIBarButtonItem;
class UIFont;
class UIImage;
class UIView;
// ---- end of screen operations -------------------------------------------------

// One row of the table of list kinds.
struct TaskListKind {
    std::string type;
    // The name a new list of this kind gets.
    std::string name;
    // Normal, then highlighted.
    std::array<std::string, 2> image;
};

// Class operations shared by every screen. All run on the main thread.
class Util {
public:
    Util() = delete;

    // ---- Records ---------------------------------------------------------
    // None of these saves or deletes anything; the callers do. A null
    // record does nothing (and a clone of one is null).

    // The plain copy of the 17 task attributes onto a new record of another
    // kind; the other moves call it.
    static void copyWithTaskTargetTask(const std::shared_ptr<NSManagedObject>& task,
        const std::shared_ptr<NSManagedObject>& targetTask);
    // Today -> Unsolved (the expiry pass): time and modifiedtime keep their
    // values, so the age of the task keeps counting.
    static void copyWithTodayTask(const std::shared_ptr<NSManagedObject>& todayTask,
        const std::shared_ptr<NSManagedObject>& taskUnsolved);
    // Marking done: time becomes now, modifiedtime = time.
    static void copyWithTaskDoneTask(const std::shared_ptr<NSManagedObject>& task,
        const std::shared_ptr<NSManagedObject>& doneTask);
    // Unsolved -> Today: time becomes now, modifiedtime = time.
    static void copyWithTaskTodayTask(const std::shared_ptr<NSManagedObject>& task,
        const std::shared_ptr<NSManagedObject>& todayTask);
    // Restoring a done task: as above, and a one-shot reminder whose time
    // has passed is switched off.
    static void copyWithDoneTask(const std::shared_ptr<NSManagedObject>& doneTask,
        const std::shared_ptr<NSManagedObject>& todayTask);

    // Copies into another context (the restore), each a new record there.
    static std::shared_ptr<NSManagedObject> cloneWithTaskList(const std::shared_ptr<NSManagedObject>& taskList,
        NSManagedObjectContext& context);
    static std::shared_ptr<NSManagedObject> cloneWithTodayTask(const std::shared_ptr<NSManagedObject>& task,
        NSManagedObjectContext& context);
    static std::shared_ptr<NSManagedObject> cloneWithUnsolvedTask(const std::shared_ptr<NSManagedObject>& task,
        NSManagedObjectContext& context);
    static std::shared_ptr<NSManagedObject> cloneWithDoneTask(const std::shared_ptr<NSManagedObject>& task,
        NSManagedObjectContext& context);
    static std::shared_ptr<NSManagedObject> cloneWithTaskData(const std::shared_ptr<NSManagedObject>& taskData,
        NSManagedObjectContext& context);
    // guid, latitude, longitude and address only: maptype and zoom stay unset.
    static std::shared_ptr<NSManagedObject> cloneWithMapData(const std::shared_ptr<NSManagedObject>& mapData,
        NSManagedObjectContext& context);

    // Defaults of new records; each returns the record it was given.
    static std::shared_ptr<NSManagedObject> initTodayTask(const std::shared_ptr<NSManagedObject>& task,
        const std::shared_ptr<NSManagedObject>& taskList);
    static std::shared_ptr<NSManagedObject> initTaskData(const std::shared_ptr<NSManagedObject>& taskData,
        const std::string& guid);
    static std::shared_ptr<NSManagedObject> initMapData(const std::shared_ptr<NSManagedObject>& mapData,
        const std::string& guid);
    // Saves the context with `handler` observing its did-save notification
    // for the length of the save only (the notification is posted inside
    // it); `observer` names the registration.
    static bool saveObservingDidSave(NSManagedObjectContext& context, const void* observer,
        std::function<void(const NSNotification&)> handler, NSError* error);
    // A new list in the context with a fresh guid; not saved.
    static std::shared_ptr<NSManagedObject> insertTaskList(NSManagedObjectContext& context, const std::string& type,
        const std::string& name, std::int64_t order, bool candelete, bool canrename);
    // A new user list after every other one: order = highest + 1, or 1 when
    // there is no list or the highest has no order; not saved.
    static std::shared_ptr<NSManagedObject> insertTaskListAtEnd(NSManagedObjectContext& context,
        const std::string& name, const std::string& type);

    // ---- Files and data ---------------------------------------------------

    // MD5 of the bytes as 32 lower-case hexadecimal characters.
    static std::string md5FromData(const NSData& data);
    // The user's Documents folder, or nullopt when there is none.
    static std::optional<std::string> applicationDocumentsDirectory();
    // The 21 list kinds in their fixed order; a new table each call.
    static std::vector<TaskListKind> taskListArray();

    // ---- Screen operations (UtilScreen.cpp) -------------------------------

    // The pop-in: after `delay`, alpha to 1 over 0.2 s, then a bounce to 1.07
    // and back over 0.05 s each. The caller sets the alpha to 0 first.
    static void animation(const std::shared_ptr<UIView>& view, double delay);
    // The nudge: right by `shift` and back over 0.1 s each (a negative shift
    // nudges left first).
    static void moveShiftAnimation(const std::shared_ptr<UIView>& view, double shift);
    // Where a dragged strip of buttons comes to rest: `margin` before the
    // first button (other subviews passed over) that starts right of the
    // target; the target stays when there is none.
    static void snapToNextButton(const UIView& strip, CGPoint* targetContentOffset, double margin);
    // The size of the text in the font within (width, 480), wrapped at any
    // character; no text gives (0, 0).
    static CGSize sizeTextCell(const std::optional<std::string>& text, const std::shared_ptr<UIFont>& font,
        unsigned width);
    // A task row's height: its text (or one line while collapsed) measured
    // within 150 - margin, plus 24, at least 44.
    static double contentHeight(const std::shared_ptr<NSManagedObject>& task, double margin);
    // contentHeight with margin 40 when the task has an attachment, else 24.
    static double getHeight(const std::shared_ptr<NSManagedObject>& task);
    // The task font of the settings fontName and fontSize: a size above 0 is
    // taken as it is, otherwise (fontSize + size) / 2. nullptr when the
    // font does not load.
    static std::shared_ptr<UIFont> fontForTaskWithSize(double size);
    static std::shared_ptr<UIFont> fontForTaskCompletedWithSize(double size);
    // Starts over: forgets the font table and the resolved names, as after
    // a change of the locale or the installed fonts.
    static void resetTaskFontMemos();
    // The view's layer drawn into a new transparent image of its bounds'
    // size, at scale 2 on a dense screen and 1 otherwise.
    static std::shared_ptr<UIImage> captureView(const std::shared_ptr<UIView>& view);
    // What captureView asks for the screen's scale. Until the application's
    // main screen exists it reads UIScreen; the main screen may take it over.
    static void setMainScreenScaleProvider(std::function<double()> provider);
    // A bar item whose custom view is a button of the image's size showing
    // the two images and sending `action` to `target` on touch-up inside.
    static std::shared_ptr<UIBarButtonItem> buttonItemWithTarget(std::weak_ptr<NSObject> target,
        UIControl::Action action, const std::shared_ptr<UIImage>& img, const std::shared_ptr<UIImage>& imgOver);
    template <class T>
    static std::shared_ptr<UIBarButtonItem> buttonItemWithTarget(const std::shared_ptr<T>& target,
        void (T::*action)(NSObject* sender), const std::shared_ptr<UIImage>& img,
        const std::shared_ptr<UIImage>& imgOver)
    {
        return buttonItemWithTarget(std::weak_ptr<NSObject>(target), memberAction(action), img, imgOver);
    }
    // The back button of the settings pages.
    static std::shared_ptr<UIBarButtonItem> backButtonItemWithTarget(
        std::weak_ptr<NSObject> target, UIControl::Action action);
    template <class T>
    static std::shared_ptr<UIBarButtonItem> backButtonItemWithTarget(
        const std::shared_ptr<T>& target, void (T::*action)(NSObject* sender))
    {
        return backButtonItemWithTarget(std::weak_ptr<NSObject>(target), memberAction(action));
    }
    // A progress message on the overlay window; a second one while one shows
    // changes nothing.
    static void showHUDWithText(const std::string& text, double delay);
    // Takes the message away: at once with delay 0, else after `delay`
    // seconds it fades for `delay` seconds and goes. A text turns it into a
    // text-only message first.
    static void hideHUDWithText(const std::optional<std::string>& text, double delay);

private:
    friend class UtilTestAccess;
    // The attributes that travel with a task, in the order they are copied.
    static const NSAttributeKeyList& taskAttributes();

    template <class T>
    static UIControl::Action memberAction(void (T::*action)(NSObject* sender))
    {
        return [action](NSObject& target, UIControl* sender, UIEvent*) { (static_cast<T&>(target).*action)(sender); };
    }
    // ---- end of screen operations -----------------------------------------
};
