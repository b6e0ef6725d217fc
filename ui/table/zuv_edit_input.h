#pragma once

#include "platform/zuv_date_display.h"

#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <optional>

namespace zuv {

// An input formatter: given the editor's value before an edit and the value the edit proposes,
// the value to keep.
using ZuvInputFormatter = std::function<ZuvEditValue(const ZuvEditValue& previous, const ZuvEditValue& proposed)>;

// Input formatters of a legacy picture: "!" upper-cases, "####" takes at most four digits;
// any other picture constrains nothing.
QList<ZuvInputFormatter> zuvTablePictureFormatters(const QString& picture);

// The text field of the grid's cell editor and of the one-row form, with the legacy input rules:
// focus by keyboard or program arms a replacement, so the first character typed replaces the old
// content, unless the caret is moved first or the focus came by a click; a date field takes only
// the overwrite date mask.
class ZuvEditInput : public QLineEdit
{
    Q_OBJECT
public:
    explicit ZuvEditInput(QWidget* parent = nullptr);

    void setReplaceOnTyping(bool on) { m_replaceOnTyping = on; }
    void setDateField(bool on) { m_dateField = on; }
    void setFormatters(QList<ZuvInputFormatter> formatters) { m_formatters = std::move(formatters); }
    bool replaceOnTyping() const { return m_replaceOnTyping; }
    bool isDateField() const { return m_dateField; }
    bool replaceArmed() const { return m_replaceArmed; }
    // Arms the replacement as a keyboard focus would (the grid gives the cell focus by program).
    void armReplace() { m_replaceArmed = true; }

    ZuvEditValue editValue() const;
    void setEditValue(const ZuvEditValue& value);

signals:
    // The operator changed the text; carries the text after the input rules were applied.
    void edited(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void applyFormatters(const ZuvEditValue& previous);
    ZuvEditValue replace(const ZuvEditValue& previous, const ZuvEditValue& proposed);

    bool m_replaceOnTyping = true;
    bool m_dateField = false;
    bool m_replaceArmed = true;
    QList<ZuvInputFormatter> m_formatters;
};

// Around the whole application: a text field that gains focus shows its caret at the start, and
// again after the next frame unless the operator acted in between.
class ZuvInitialCaretScope : public QObject
{
    Q_OBJECT
public:
    explicit ZuvInitialCaretScope(QWidget* root);
    ~ZuvInitialCaretScope() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);
    QLineEdit* editor(QWidget* focus) const;
    void schedule(QLineEdit* field);
    static void reset(QLineEdit* field);

    struct PointerStart
    {
        QPointer<QWidget> focus;
        QPoint position;
        bool moved = false;
    };

    QPointer<QWidget> m_root;
    QPointer<QWidget> m_lastPrimaryFocus;
    // Qt moves the focus of a click before the press reaches the application's filters; the focus
    // the press started from is kept here.
    std::optional<QPointer<QWidget>> m_focusBeforePress;
    quint64 m_generation = 0;
    std::optional<PointerStart> m_pointer;
};

} // namespace zuv
