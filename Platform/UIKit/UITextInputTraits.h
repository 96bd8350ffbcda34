#pragma once

// How the keyboard treats a text input: what it capitalises on its own,
// whether it corrects, which keys it shows.

enum class UITextAutocapitalizationType { None, Words, Sentences, AllCharacters };
enum class UITextAutocorrectionType { Default, No, Yes };
enum class UIKeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad,
    Twitter,
    WebSearch,
};
enum class UIReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };

// The traits a text input keeps for the keyboard. The keyboard applies the
// capitalisation; the correction flag, keyboard and return key types are
// kept for it but change nothing typed.
class UITextInputTraits {
public:
    UITextAutocapitalizationType autocapitalizationType() const { return _autocapitalizationType; }
    void setAutocapitalizationType(UITextAutocapitalizationType type) { _autocapitalizationType = type; }
    void setAutocorrectionType(UITextAutocorrectionType type) { _autocorrectionType = type; }
    UIKeyboardType keyboardType() const { return _keyboardType; }
    void setKeyboardType(UIKeyboardType type) { _keyboardType = type; }
    void setReturnKeyType(UIReturnKeyType type) { _returnKeyType = type; }

protected:
    ~UITextInputTraits() = default;

private:
    UITextAutocapitalizationType _autocapitalizationType = UITextAutocapitalizationType::Sentences;
    UITextAutocorrectionType _autocorrectionType = UITextAutocorrectionType::Default;
    UIKeyboardType _keyboardType = UIKeyboardType::Default;
    UIReturnKeyType _returnKeyType = UIReturnKeyType::Default;
};
