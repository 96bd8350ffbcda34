#pragma once

#include "Classes/Core/BlockAlertView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIView;

// The alert kit's choice list: a panel that slides up from the bottom edge
// of the overlay window with an optional title and a column of full-width
// coloured buttons, each with the block that runs when it is tapped. The
// sheet keeps itself alive from showInView() until its dismissal ends.
class BlockActionSheet : public BlockOverlayContent {
    struct Token { };

public:
    static std::shared_ptr<BlockActionSheet> sheetWithTitle(std::optional<std::string> title);
    static std::shared_ptr<BlockActionSheet> initWithTitle(std::optional<std::string> title);
    BlockActionSheet(Token, const std::optional<std::string>& title);

    // Inserts an entry at `index`; a negative index (or one past the end)
    // appends.
    void addButtonWithTitle(const std::string& title, const std::string& color, Block block, long index);
    void addButtonWithTitle(const std::string& title, Block block);
    void setCancelButtonWithTitle(const std::string& title, Block block);
    void setDestructiveButtonWithTitle(const std::string& title, Block block);
    void addButtonWithTitle(const std::string& title, long index, Block block);
    void setCancelButtonWithTitle(const std::string& title, long index, Block block);
    void setDestructiveButtonWithTitle(const std::string& title, long index, Block block);

    // `view` is ignored: the sheet always goes to the overlay window.
    void showInView(const std::shared_ptr<UIView>& view);
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated) override;

    bool vignetteBackground() const { return _vignetteBackground; }
    void setVignetteBackground(bool v) { _vignetteBackground = v; }

private:
    friend class BlockActionSheetTestAccess;
    // The visible height once shown: 15, the title and 5, 55 per button.
    double height() const { return _height; }

    // At `index`; a negative index (or one past the end) appends.
    void insertEntry(Entry entry, long index);

    bool _vignetteBackground = false;
};
