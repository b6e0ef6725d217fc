#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QStringList>
#include <QPointer>
#include <QVariant>
#include <functional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zuv {

class ZuvFlowLayout;

// The alert dialog of the whole program: title, content and a row of actions that the keyboard
// works with keyboardActions on: Left and Right cycle through the enabled actions, Home and End jump
// to the ends, Enter presses the focused one, D and N press the "Da" and "Ne" (or "Odustani")
// actions, Escape closes the dialog (or runs onEscape). Ctrl, Alt or Meta held leaves every key
// alone; while a text field has focus only Escape with onEscape is taken.
//
// Show it through showZuvDialog; an action made with addCloseAction closes the dialog with its result.
class ZuvConfirmDialog : public QFrame
{
    Q_OBJECT

public:
    // Text: the label alone; Filled: the main action; Outlined: a framed secondary action.
    enum class ActionStyle { Text, Filled, Outlined };

    explicit ZuvConfirmDialog(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // A widget in place of the title text (the resizable alert dialog's move handle).
    void setTitleWidget(QWidget* title);
    QWidget* titleWidget() const { return m_titleWidget; }
    void setText(const QString& text);
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    void setContentMargins(const QMargins& margins);
    // The content scrolls vertically when it is taller than the dialog's area.
    void setScrollable(bool scrollable);
    // A scrollable content of a fixed least width scrolls sideways too where the dialog's area is
    // narrower than that (a small window): it is reached whole instead of being cut at the box.
    void setScrollsSideways(bool on);
    void setMaximumDialogWidth(int width);
    void setActionsAlignment(Qt::Alignment alignment);
    // The actions flow onto further lines where the dialog's width runs out instead of widening it
    // (the framework's wrapping row), each line at the right, or where setActionsAlignment puts them.
    // Their order, and so the keys' order, stays as they were added.
    void setActionsWrap(bool wrap);
    bool actionsWrap() const { return m_actionsFlow != nullptr; }

    // An action whose press the caller connects. `autofocus` asks for the first focus.
    QPushButton* addAction(const QString& text, ActionStyle style = ActionStyle::Text, bool autofocus = false);
    // An action that closes the enclosing dialog with `result`.
    QPushButton* addCloseAction(const QString& text, const QVariant& result, ActionStyle style = ActionStyle::Text,
                                bool autofocus = false);
    // An action at the start of a right-aligned row, apart from the others ("Podrazumevano").
    QPushButton* addLeadingAction(const QString& text, ActionStyle style = ActionStyle::Text);
    void addActionButton(QAbstractButton* button, bool autofocus = false);
    // A caller's own button taken into the row in the given style (a filled main action).
    void addActionButton(QAbstractButton* button, ActionStyle style, bool autofocus = false);
    QList<QAbstractButton*> actions() const { return m_actions; }

    // The widget of the content or the action that takes the keys when the dialog shows, in place
    // of the rule above (zuvSetInitialFocus).
    void setInitialFocus(QWidget* widget);

    void setOnEscape(std::function<void()> onEscape) { m_onEscape = std::move(onEscape); }
    void setKeyboardActions(bool on);
    bool keyboardActions() const { return m_keyboardActions; }

    // Closes the enclosing dialog with a result.
    void closeWith(const QVariant& result);

    // "Da" / "Ne": true only for "Da"; "Ne", Escape and every other way out give false.
    static QCoro::Task<bool> ask(QWidget* context, QString text, bool defaultYes = true);
    // A titled question answered by keys: "Ne", then "Da", which has the first focus unless
    // `yesFocused` is false (a question whose "Da" changes much); true only for "Da".
    static QCoro::Task<bool> askTitled(QWidget* context, QString objectName, QString title, QString text, bool yesFocused = true);
    // One entry of `entries` chosen from a list by the arrows and Enter (or a click): its index;
    // -1 when the dialog was left by Esc or a press beside it.
    static QCoro::Task<int> choose(QWidget* context, QString objectName, QString title, QStringList entries);
    // A message, selectable and scrolled, with the single action `button` ("U redu" unless the
    // caller names its own) in a dialog at most `maximumWidth` wide.
    static QCoro::Task<void> inform(QWidget* context, QString text, QString title = {}, QString button = {},
                                    int maximumWidth = 640);

    // The colour that marks the focused action, from the appearance settings.
    static QColor selectedButtonColor();
    // The appearance settings of the shell supply the colour; until they do, the stored ARGB value.
    static void setSelectedButtonColorProvider(std::function<QColor()> provider);
    static QColor readableForeground(const QColor& color);
    // The look of a dialog action on a button of a window of its own: a filled main action, an
    // outlined or a text one, its focus marked as in a dialog without the action keys.
    static void styleButton(QAbstractButton* button, ActionStyle style);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    QList<int> enabledActions() const;
    int focusedAction() const;
    bool focusInTextEditor() const;
    bool hasTextEditor() const;
    QString label(int index) const;
    void focusAction(int index);
    void applyActionStyle(QAbstractButton* button, ActionStyle style);
    void placeFirstFocus();
    // The wrapping row holds the actions in their order anew.
    void refillActionsFlow();
    // The plain row holds the actions in their order anew, the room where the alignment puts it.
    void arrangeActionsRow();
    // The message's text asks for the width of its longest line, up to the dialog's maximum.
    void widenTextToItsLines();

    QVBoxLayout* m_layout = nullptr;
    QLabel* m_title = nullptr;
    QPointer<QWidget> m_titleWidget;
    QScrollArea* m_scroll = nullptr;
    bool m_scrollsSideways = false;
    QPointer<QWidget> m_content;
    QBoxLayout* m_actionsRow = nullptr;
    ZuvFlowLayout* m_actionsFlow = nullptr;
    QList<QAbstractButton*> m_actions;
    std::function<void()> m_onEscape;
    bool m_keyboardActions = false;
    bool m_firstFocusDone = false;
    bool m_firstFocusPlaced = false;
    int m_maximumWidth = QWIDGETSIZE_MAX;
    Qt::Alignment m_actionsAlignment = Qt::AlignRight;
};

// "Promena poslovne godine": true only for "Da"; "Ne" has the first focus.
QCoro::Task<bool> showZuvYearChangeConfirmation(QWidget* context, QString year);

} // namespace zuv
