#pragma once

#include "Platform/UIKit/UIView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class AddDueView;

// Reports of the due dial. Each method is optional. Levels and positions are
// level numbers (0 = first entry); a position may lie between two levels.
class AddDueViewDelegate {
public:
    virtual ~AddDueViewDelegate() = default;
    // A touch began; `level` is the nearest level of the new position.
    virtual void OnAddDueViewBeginTouch(AddDueView* view, bool beginTouch, float level) { }
    // The touch ended; `position` is the knob's position, not rounded.
    virtual void OnAddDueViewEndTouch(AddDueView* view, bool endTouch, float position) { }
    // The knob moved off the position it stood at; `level` is the nearest level.
    virtual void OnAddDueViewChangedRate(AddDueView* view, float level) { }
};

// One level of the dial: the text drawn on the knob and an optional image
// drawn beside it.
struct AddDueLevel {
    std::string name;
    std::optional<std::string> image;
};

// The horizontal slider on which a task's due horizon is picked: a bar, a
// knob that follows the finger and the name of the nearest level on the
// knob. It knows nothing of tasks; its owner maps levels to hours.
class AddDueView : public UIView {
public:
    AddDueView();
    explicit AddDueView(CGRect frame);

    void setDelegate(std::weak_ptr<AddDueViewDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<AddDueViewDelegate> delegate() const { return _delegate.lock(); }
    const std::vector<AddDueLevel>& rateLevel() const { return _rateLevel; }
    void setRateLevel(std::vector<AddDueLevel> levels) { _rateLevel = std::move(levels); }
    // 0 (first level, far left) to 1 (last level, far right). Setting it
    // does not redraw.
    float rate() const { return _rate; }
    void setRate(float rate) { _rate = rate; }

    // Takes a level number (despite the name), places the knob on it and
    // redraws.
    void updateWithRate(float level);

    // What a redraw puts where, in the view's coordinates: the bar, the
    // knob and the text on it, with the level's image beside the text when
    // it has one. A name without an image is one line centred in textRect
    // and cut at its edges: textLine is where that line lies, textClip what
    // its drawing is cut to (none while it fits).
    struct Drawing {
        CGRect bar;
        CGRect knob;
        std::string text;
        CGRect textRect;
        CGRect textLine;
        std::optional<CGRect> textClip;
        bool centred = true;
        std::optional<std::string> image;
        CGRect imageRect;
    };
    Drawing drawing() const;

    static constexpr const char* kKnobImage = "due_slide_bar";

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    // A cancelled touch sends nothing: no end of touch either.
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override { }
    bool overridesDrawRect() const override { return true; }
    void drawRect(CGRect rect) override;

private:
    friend class AddDueViewTestAccess;
    // The position rounded half away from zero, or the rate itself without
    // levels.
    float levelOfRate(float rate) const;

    // rate × (n − 1), or the rate itself without levels.
    float positionOfRate(float rate) const;
    static constexpr const char* kBarImage = "due_bar_bg";
    static constexpr const char* kFontName = "Futura-CondensedExtraBold";
    static constexpr double kFontSize = 14;
    static UIColor textColor() { return UIColor::colorWithRed(164 / 255.0, 164 / 255.0, 156 / 255.0, 1); }

    enum class TouchPhase { Began, Moved };
    void trackTouch(const UITouchSet& touches, TouchPhase phase);
    // The knob image's width (0 without the image).
    static CGFloat knobWidth();

    std::weak_ptr<AddDueViewDelegate> _delegate;
    std::vector<AddDueLevel> _rateLevel;
    float _rate = 0;
};
