/*
 * Builds the guide in code: a dimmed full-screen backdrop, the guide card centred on it, and the
 * close button near the card's foot. A tap on that button calls the presenter's close handler
 * while the guide is held alive.
 */
#include "Classes/MainScreen/FirstGuideViewController.h"

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIScreen.h"

void FirstGuideViewController::loadView()
{
    CGRect bounds = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(bounds);
    root->setBackgroundColor(UIColor::colorWithWhite(0, 0.72));

    auto card = std::make_shared<UIImageView>(UIImage::imageNamed("first_guide_card"));
    CGSize cardSize = card->frame().size;
    // The card keeps its image's size and sits centred, raised 10 points.
    card->setFrame(CGRectMake((bounds.size.width - cardSize.width) / 2, (bounds.size.height - cardSize.height) / 2 - 10,
        cardSize.width, cardSize.height));
    // Image views take no touches by default; without this the close button inside the card would
    // never get its tap.
    card->setUserInteractionEnabled(true);
    root->addSubview(card);

    auto normal = UIImage::imageNamed("first_guide_close_btn");
    // A missing image gives a zero-size button.
    CGSize size = normal ? normal->size() : CGSizeZero;
    _closeButton = UIButton::buttonWithType(UIButtonType::Custom);
    // Centred across the card, with its bottom 16 points above the card's bottom.
    _closeButton->setFrame(CGRectMake((cardSize.width - size.width) / 2, cardSize.height - size.height - 16,
        size.width, size.height));
    _closeButton->setImage(normal, UIControlStateNormal);
    _closeButton->setImage(UIImage::imageNamed("first_guide_close_btn_over"), UIControlStateHighlighted);
    _closeButton->setAccessibilityLabel("Close");
    _closeButton->addTarget(self<FirstGuideViewController>(), &FirstGuideViewController::onClose,
        UIControlEventTouchUpInside);
    card->addSubview(_closeButton);
    setView(root);
}

void FirstGuideViewController::onClose(NSObject*)
{
    // A copy, so a handler that lets go of the guide runs to its end.
    auto keepAlive = self<FirstGuideViewController>();
    // With no handler set, a tap does nothing.
    if (auto handler = _setCloseHandler)
        handler(this);
}
