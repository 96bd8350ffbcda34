#pragma once

#include "Platform/UIKit/UIView.h"

#include <memory>
#include <optional>
#include <string>

enum class UITableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class UITableViewCellSelectionStyle { None, Blue, Gray };
enum class UITableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class UITableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };

// One row of a table. What a row shows goes into its content view; the
// background view lies beneath it, and the selected background view shows
// in its place while the row is selected or highlighted (unless the
// selection style is None). A table hands its rows out again by reuse
// identifier; prepareForReuse runs before a row is handed out again.
class UIImageView;
class UILabel;

// Row view of a table. Its title, detail and image views are made on first
// use and placed by the style (the default style has no detail).
class UITableViewCell : public UIView {
public:
    static constexpr double kDefaultHeight = 44;

    explicit UITableViewCell(UITableViewCellStyle style = UITableViewCellStyle::Default,
        std::optional<std::string> reuseIdentifier = std::nullopt);
    ~UITableViewCell() override;

    UITableViewCellStyle style() const { return _style; }
    const std::optional<std::string>& reuseIdentifier() const { return _reuseIdentifier; }
    const std::shared_ptr<UIView>& contentView() const { return _contentView; }

    std::shared_ptr<UIView> backgroundView() const { return _backgroundView; }
    void setBackgroundView(std::shared_ptr<UIView> view);
    // Made on first use (a plain coloured view) unless one was set.
    std::shared_ptr<UIView> selectedBackgroundView();
    UITableViewCellSelectionStyle selectionStyle() const { return _selectionStyle; }
    void setSelectionStyle(UITableViewCellSelectionStyle style);
    std::shared_ptr<UILabel> textLabel();
    // None in the default style.
    std::shared_ptr<UILabel> detailTextLabel();
    std::shared_ptr<UIImageView> imageView();

    // The accessory sits at the right edge and the content view ends before
    // it; an accessory view, when set, stands in for the standard ones.
    UITableViewCellAccessoryType accessoryType() const { return _accessoryType; }
    void setAccessoryType(UITableViewCellAccessoryType type);
    std::shared_ptr<UIView> accessoryView() const { return _accessoryView; }
    void setAccessoryView(std::shared_ptr<UIView> view);

    bool isSelected() const { return _selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return _highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // Back to a clean state before the table hands the row out again: not
    // selected, not highlighted.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void willMoveToSuperview(UIView* newSuperview) override;

private:
    friend class UITableView;
    void applySeparator(UITableViewCellSeparatorStyle style, UIColor color, UIEdgeInsets inset);
    void attachContentView(); // and the background, accessory and separator views
    void updateSelectionBackground(bool animated);
    void placeBackgrounds();
    // The view shown at the right edge now, made for a standard accessory.
    std::shared_ptr<UIView> shownAccessory();
    void layoutStandardViews();

    UITableViewCellStyle _style;
    std::optional<std::string> _reuseIdentifier;
    std::shared_ptr<UIView> _contentView;
    std::shared_ptr<UIView> _backgroundView;
    std::shared_ptr<UIView> _selectedBackgroundView;
    std::shared_ptr<UIView> _separatorView;
    std::shared_ptr<UILabel> _textLabel, _detailTextLabel;
    std::shared_ptr<UIImageView> _imageView;
    std::shared_ptr<UIView> _accessoryView;
    std::shared_ptr<UILabel> _standardAccessory;
    UIEdgeInsets _separatorInset;
    UITableViewCellSelectionStyle _selectionStyle = UITableViewCellSelectionStyle::Blue;
    UITableViewCellAccessoryType _accessoryType = UITableViewCellAccessoryType::None;
    bool _selected = false;
    bool _highlighted = false;
    bool _selectedBackgroundIsOwn = false;
};
