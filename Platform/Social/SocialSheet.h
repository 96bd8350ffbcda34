#pragma once

#include "Platform/Render/CGGeometry.h"

#include <memory>
#include <string>

class UIButton;
class UILabel;
class UIView;

// The look the social sheets share: the screen dimmed, a light card near
// the top (clear of the keyboard) with the service's name in the middle of
// its first line, and plain text buttons.
namespace SocialSheet {

struct Layout {
    std::shared_ptr<UIView> root;
    std::shared_ptr<UIView> card;
};

Layout makeLayout(double cardHeight, const std::string& serviceName);
// A text button on the card; the caller adds its action.
std::shared_ptr<UIButton> addButton(UIView& card, CGRect frame, const std::string& title, double fontSize = 15);
// A small label on a clear background for what the sheet says.
std::shared_ptr<UILabel> addNote(UIView& card, CGRect frame, double fontSize, int lines);

} // namespace SocialSheet
