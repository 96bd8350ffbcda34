#pragma once

#include "Platform/Foundation/NSObject.h"

#include <memory>
#include <optional>
#include <string>

// Where the general pasteboard keeps its text. The desktop host connects
// the desktop's clipboard; otherwise (headless, tests) the text lives in the
// application's memory.
class UIPasteboardStore {
public:
    virtual ~UIPasteboardStore() = default;
    virtual std::optional<std::string> read() = 0;
    virtual void write(const std::string& text) = 0;
};

// The system-wide pasteboard, for text. Text from outside the application
// that is not valid UTF-8 reads as no text.
class UIPasteboard : public NSObject {
public:
    static std::shared_ptr<UIPasteboard> generalPasteboard();

    std::optional<std::string> string() const;
    void setString(const std::string& text);

    // Connects the desktop's clipboard; nullptr goes back to memory.
    static void setSystemStore(std::shared_ptr<UIPasteboardStore> store);

private:
    std::optional<std::string> _string;
};

// The edit commands a responder may answer to; each does nothing unless the
// responder implements it. The hosts send them to the first responder
// (Ctrl+A, C, X, V).
class UIResponderStandardEditActions {
public:
    virtual ~UIResponderStandardEditActions() = default;
    virtual void copy(NSObject* sender) { }
    virtual void cut(NSObject* sender) { }
    virtual void paste(NSObject* sender) { }
    virtual void selectAll(NSObject* sender) { }
};
