/*
 * Ends a capture screen by dismissing it and, once the dismissal completes, having the controller
 * that presented it open the text editor for the same task; it also applies the status bar
 * setting.
 */
#include "Classes/Editors/CaptureHandOff.h"

#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/EffectSoundPlayer.h"
#include "Classes/Editors/AddTextViewController.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIApplication.h"

namespace {

// The text editor's animations run this much faster than the platform's.
constexpr double kTextEditorSpeed = 2.5;

} // namespace

void handOffToTextEditor(UIViewController& capture, std::weak_ptr<TaskDelegate> delegate,
    std::shared_ptr<NSManagedObject> task, HandOffDismissal dismissal)
{
    // Read before dismissing, while the capture screen is still presented, and kept weakly so a
    // presenter released in the meantime simply gets no editor.
    std::weak_ptr<UIViewController> presenter = capture.presentingViewController();
    capture.dismissViewControllerAnimated(dismissal == HandOffDismissal::Animated, [presenter, delegate, task] {
        auto host = presenter.lock();
        if (!host)
            return;
        auto editor = std::make_shared<AddTextViewController>();
        editor->setDelegate(delegate);
        // The presenter (the main screen) plays the editor's effect sounds.
        editor->setSoundPlayer(std::dynamic_pointer_cast<EffectSoundPlayer>(host));
        editor->setTask(task);
        editor->setEditmode(false);
        editor->view()->layer()->setSpeed(kTextEditorSpeed);
        host->presentViewController(editor, true, nullptr);
    });
}

void applyStatusBarSetting()
{
    // Hidden exactly when the setting is off; with no application object nothing happens.
    if (auto app = UIApplication::sharedApplication())
        app->setStatusBarHiddenWithAnimation(!ConfigureInfo::shareAppConfigureInfo()->isShowStatusBar(),
            UIStatusBarAnimation::None);
}
