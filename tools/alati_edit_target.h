#pragma once

// AlatiEditTarget: the text field focused when the calculator or the calendar was opened by its
// key, which receives the tool's result. It does not keep the field alive; a field that went away,
// or became read-only or a password field, simply stops being available.

#include "ui/widgets/zuv_icon.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <optional>

class QEvent;
class QFrame;
class QLineEdit;
class QSizeF;
class QWidget;

namespace zuv {

class AlatiEditTarget
{
public:
    // The focused editable text field (or the one of a focused spin box); none for a button, a
    // grid without an open cell editor, a read-only or a password field.
    static std::optional<AlatiEditTarget> capture();
    static std::optional<AlatiEditTarget> of(QWidget* widget);

    bool isAvailable() const;
    // Where the tool's popup opens: the field, while it is available.
    QWidget* context() const;
    bool acceptsCalculator() const;
    // A date field, or a field whose text looks like a date (1.2.25, 01-02-2025, 31.12.99.).
    bool isDate() const;
    QString text() const;
    // Replaces the whole value as typing would (select all, then insert), so the field's mask and
    // validator apply; the field gets the focus back.
    void writeText(const QString& text) const;

private:
    QPointer<QLineEdit> m_field;
    bool m_dateKind = false;
};

// Opens a tool's popup over context (not closed by a click beside it) and writes the text it closes
// with into the target, when the target is still available. build gets the popup's parent and the
// function that closes it with a result (an invalid value: none).
using AlatiToolBuilder = std::function<QWidget*(QWidget* parent, std::function<void(const QVariant&)> finish)>;
QCoro::Task<void> alatiRunToolPopup(QWidget* context, std::optional<AlatiEditTarget> target, AlatiToolBuilder build);

// Either Shift key held at the last input event (a Shift+click hands the result over).
bool alatiShiftPressed();

// The popup form's caption of the calculator or the calendar: the tool's icon, then its bold title.
QWidget* alatiToolCaption(QWidget* parent, ZuvIcon icon, const QString& title);

// The page form of the calculator or the calendar (the desktop's inner window): without the
// caption and close icon of its own, as wide as its window.
void alatiUsePageForm(QFrame* tool, std::initializer_list<QWidget*> ownChrome);
// After a layout or a show of a page-form tool: its content's size, once drawn, goes to the window.
void alatiReportContentSize(QWidget* tool, QEvent* event, const std::function<void(const QSizeF&)>& onContentSize);

} // namespace zuv
