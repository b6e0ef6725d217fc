#pragma once

// The fixed-width mask of an AOP definition's "Konto / AOP" field: a kind letter, "-", six slots
// of code, a blank and a letter in brackets ("A-1001   (S)"). It only shapes the text; whether the
// reference is valid is for the calculation to say.

#include <QString>

namespace zuv {

struct ZuvMaskedText
{
    QString text;
    int caret = 0;
};

class ZuvAopReferenceInput
{
public:
    static constexpr int kLength = 12;
    static QString emptyMask() { return QStringLiteral(" -       ( )"); }
    // The 12 characters of any stored value.
    static QString display(const QString& value);
    // The text and caret to show after an edit: the field's previous text with its selection, the
    // proposed text with its caret (a negative selection or caret counts as none), and whether an
    // input method is still composing.
    static ZuvMaskedText formatEditUpdate(const QString& oldText, int oldStart, int oldEnd, const QString& newText, int newCaret,
                                          bool composing = false);
    static bool editable(int slot);
};

} // namespace zuv
