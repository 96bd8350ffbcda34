#pragma once

class UIViewController;

// Told before and after a navigation controller (or the image picker, which
// is one on the platform) shows one of its screens: on its first
// appearance, after every push and after every pop (the controller
// uncovered).
class UINavigationControllerDelegate {
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(
        UIViewController* navigationController, UIViewController* viewController, bool animated) { }
    virtual void navigationControllerDidShowViewController(
        UIViewController* navigationController, UIViewController* viewController, bool animated) { }
};
