/*
 * Builds the view tree the social sheets share. makeLayout returns a dimmed root covering the
 * screen and a rounded 300-wide card holding a centred bold title. The caller fills the card
 * through addButton and addNote, which each add a subview and return it for the caller to wire or
 * keep.
 */
#include "Platform/Social/SocialSheet.h"

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"

namespace SocialSheet {

Layout makeLayout(double cardHeight, const std::string& serviceName)
{
    // Sized to the screen and resized with it.
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Black at 40% alpha dims what lies beneath.
    root->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));

    // The card spans x 10–310 and starts at y 40; its height is the caller's.
    auto card = std::make_shared<UIView>(CGRect { 10, 40, 300, cardHeight });
    card->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    card->layer()->setCornerRadius(8);
    // Clipping cuts the subviews to the rounded corners.
    card->setClipsToBounds(true);
    root->addSubview(card);

    // x 80 plus half of 140 puts the centre at 150, the card's middle, in the same 4–40 band as
    // the buttons.
    auto title = std::make_shared<UILabel>(CGRect { 80, 4, 140, 36 });
    title->setText(serviceName);
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setFont(UIFont::boldSystemFontOfSize(17));
    title->setBackgroundColor(UIColor::clearColor());
    card->addSubview(title);
    return { root, card };
}

std::shared_ptr<UIButton> addButton(UIView& card, CGRect frame, const std::string& title, double fontSize)
{
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(frame);
    button->setTitle(title, UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(fontSize));
    button->setTitleColor(UIColor::colorWithRed(0.0, 0.48, 1.0, 1), UIControlStateNormal);
    // Grey when disabled, so a button turned off (as Post is while sending) looks inactive.
    button->setTitleColor(UIColor::colorWithWhite(0.6, 1), UIControlStateDisabled);
    card.addSubview(button);
    return button;
}

std::shared_ptr<UILabel> addNote(UIView& card, CGRect frame, double fontSize, int lines)
{
    auto label = std::make_shared<UILabel>(frame);
    label->setFont(UIFont::systemFontOfSize(fontSize));
    // The caller chooses how many lines wrap.
    label->setNumberOfLines(lines);
    label->setBackgroundColor(UIColor::clearColor());
    card.addSubview(label);
    return label;
}

} // namespace SocialSheet
