#pragma once

#include <memory>

class UIViewController;

// What the settings pages say when an action needs a Twitter account and
// none is configured: the "ERROR SIGNING IN" alert. On a desktop the place
// to configure one is our own sign-in sheet, so besides its "OK" the alert
// offers "SIGN IN", which presents the sheet over `presenter`.
class TwitterAccountAlert {
public:
    static void show(const std::shared_ptr<UIViewController>& presenter);
};
