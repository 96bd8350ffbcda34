#pragma once

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <string>
#include <vector>

class UIButton;
class UIImageView;
class UITextField;

// What the new-list and rename screens share: a name field, a strip with one
// 65-pt button per list kind in 80-pt cells, and an arrow under the strip
// marking the chosen kind (always the one under the arrow). The screens
// store nothing; they hand the name and kind to their delegate.
class ListFormViewController : public UIViewController, public UIScrollViewDelegate {
public:
    ~ListFormViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    void onClose(NSObject* sender);
    // Escape closes the editor as its close button does.
    bool accessibilityPerformEscape() override
    {
        onClose(nullptr);
        return true;
    }
    // A kind button (its tag is the kind's row).
    void onSelectList(NSObject* sender);
    void keyboardWillShow(const NSNotification& notification);
    // The row of the kind under the arrow.
    long selectedKindIndex() const;
    long indexArrow() const { return _indexArrow; }

    void scrollViewWillEndDragging(UIScrollView* scrollView, CGPoint velocity, CGPoint* targetContentOffset) override;
    void scrollViewDidEndScrollingAnimation(UIScrollView* scrollView) override;

    const std::shared_ptr<UIImageView>& iv_bg() const { return _iv_bg; }
    const std::shared_ptr<UITextField>& tf_name() const { return _tf_name; }
    const std::shared_ptr<UIScrollView>& sv_list() const { return _sv_list; }
    const std::shared_ptr<UIImageView>& iv_arrow() const { return _iv_arrow; }
    const std::shared_ptr<UIButton>& btn_close() const { return _btn_close; }
    const std::shared_ptr<UIButton>& btn_confirm() const { return _btn_confirm; }
    // The strip's kind buttons, in table order (button k has tag k).
    const std::vector<std::shared_ptr<UIButton>>& kindButtons() const { return _kindButtons; }

protected:
    ListFormViewController();
    // The confirm button's report: name and type of the kind under the arrow.
    virtual void confirm(const std::string& name, const std::string& type) = 0;
    virtual void close() = 0;
    // Runs once the strip is filled and before the name field takes the
    // keyboard: where a screen fills the form from what it edits.
    virtual void presetForm() { }
    void onConfirm(NSObject* sender);

private:
    static constexpr double kCellWidth = 80;
    static constexpr double kArrowX = 26;

    friend class ListFormRootView;
    void fillStrip();
    // The field cannot take the keyboard before the view is in a window; the
    // request made while loading is kept until then.
    void viewDidMoveToWindow();

    long _indexArrow = 0;
    bool _wantsKeyboardInWindow = false;
    std::shared_ptr<UIImageView> _iv_bg;
    std::shared_ptr<UIImageView> _iv_field;
    std::shared_ptr<UITextField> _tf_name;
    std::shared_ptr<UIScrollView> _sv_list;
    std::shared_ptr<UIImageView> _iv_arrow;
    std::shared_ptr<UIButton> _btn_close;
    std::shared_ptr<UIButton> _btn_confirm;
    std::vector<std::shared_ptr<UIButton>> _kindButtons;
};
