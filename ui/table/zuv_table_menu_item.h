#pragma once

#include "platform/zuv_scoped_override.h"
#include "ui/table/zuv_table_popup.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zuv {

class ZuvTableMenu;

// One entry of the grid's pop-up menus with the keys of the legacy text-mode menus: digits jump to
// the numbered entry a second after the last digit (confirm mode), a letter takes its choice at
// once, in confirm mode a click only focuses and a double click or Enter takes the entry, Page Up
// and Page Down move by pages, and a long description opens beside the focused entry after a
// second.
class ZuvTableMenuItem : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QVariant value;
        QString text;
        bool enabled = true;
        int height = 24;
        QList<QPair<QString, QVariant>> shortcuts;
        bool confirmOnDoubleTap = false;
        bool focusOnOpen = false;
        std::function<void()> onKeyboardConfirm;
        std::optional<int> order;
        std::optional<QString> description;
        QString tooltip;
    };

    ZuvTableMenuItem(Options options, ZuvTableMenu* menu);
    ~ZuvTableMenuItem() override;

    const Options& options() const { return m_options; }
    bool isEntryEnabled() const { return m_options.enabled; }
    QString typedDigits() const { return m_digits; }
    bool descriptionShown() const { return m_description != nullptr; }
    // How far the current entry's colour has come in, 0 to 1.
    double highlightShown() const;
    void accept();

    // The second after the last digit (and before a description opens); tests shorten it until the
    // returned override goes.
    static ZuvScopedOverride setDelay(int milliseconds);
    static int delay();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void jumpToTypedNumber();
    void clearDigits();
    void showDescription();
    void hideDescription();
    bool move(int key, Qt::KeyboardModifiers modifiers);
    void fadeHighlight(bool in);

    Options m_options;
    QPointer<ZuvTableMenu> m_menu;
    QString m_digits;
    QTimer m_digitTimer;
    QTimer m_descriptionTimer;
    QVariantAnimation m_highlight;
    QPointer<QWidget> m_description;
    QPoint m_lastMouse;
};

// One entry of a drop-down menu; a divider stands above it with dividerBefore. Its entry in the
// menu carries `value`, or its place in the list when none is given.
struct ZuvDropDownEntry
{
    QString text;
    bool enabled = true;
    bool dividerBefore = false;
    QVariant value;
};
struct ZuvDropDownFit
{
    int minimumWidth = 200; // the width follows the longest entry between these
    int maximumWidth = QWIDGETSIZE_MAX;
    int maximumHeight = 600;
    bool dividerAfter = false;
};
// How a drop-down ended: `closed` once the menu was shown and closed while its button still
// stands; `index` the entry taken, -1 for none or for one that could not be taken.
struct ZuvDropDownChoice
{
    bool closed = false;
    int index = -1;
};

// The pop-up that holds menu entries; it closes with the chosen value or with nothing.
class ZuvTableMenu : public ZuvTablePopup
{
    Q_OBJECT
public:
    explicit ZuvTableMenu(QWidget* parent);

    ZuvTableMenuItem* addItem(ZuvTableMenuItem::Options options);
    // A plain entry of 24 pixels: its value, its text and whether it may be taken.
    ZuvTableMenuItem* addEntry(const QVariant& value, const QString& text, bool enabled);
    void addDivider();
    void setMenuWidth(int width) { m_width = width; }
    void setMaxMenuHeight(int height) { m_maxHeight = height; }
    // As wide as the longest entry needs between the entries' paddings, kept between the bounds.
    void fitMenuWidth(int minimum, int maximum);
    // A heading above the entries; none when empty.
    void setTitle(const QString& title);
    QString title() const;

    // Shows the menu with its top left at the global position and waits until it closes.
    QCoro::Task<std::optional<QVariant>> exec(QPoint globalTopLeft, std::optional<QVariant> initialValue = std::nullopt);
    // Shows the menu dropped down from a button: under it and left-aligned with it, moved in from
    // the screen's right edge, and above it where the screen ends below.
    QCoro::Task<std::optional<QVariant>> execBelow(QWidget* anchor);

    using DropDownEntry = ZuvDropDownEntry;
    using DropDownFit = ZuvDropDownFit;
    using DropDownChoice = ZuvDropDownChoice;
    // The menu of a panel's button: nothing when `open` says one of its menus is up already; else
    // `open` holds while the entries drop down from `anchor` and is cleared when they close (left
    // alone when the button went meanwhile, its owner with it).
    static QCoro::Task<DropDownChoice> dropDown(QWidget* anchor, bool& open, QList<DropDownEntry> entries, DropDownFit fit = {});

    QList<ZuvTableMenuItem*> items() const { return m_items; }
    QScrollArea* scrollArea() const { return m_area; }
    // The menu open now, if any (menus do not stack).
    static ZuvTableMenu* active();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int shownHeight() const { return qMin(m_contentHeight + 16 + 4, m_maxHeight); }

    QScrollArea* m_area = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_title = nullptr;
    QList<ZuvTableMenuItem*> m_items;
    int m_width = 200;
    int m_maxHeight = 600;
    int m_contentHeight = 0;
};

// The keyboard list of a cell's input modes: Down and Up wrap, Home and End jump, Enter takes the
// highlighted code, Escape closes without one.
class ZuvInputModeMenu : public ZuvTablePopup
{
    Q_OBJECT
public:
    ZuvInputModeMenu(ZuvOrderedTexts modes, QString current, QWidget* parent);

    QCoro::Task<std::optional<QString>> exec(QPoint globalTopLeft);
    int selected() const { return m_selected; }
    int modeCount() const { return int(m_modes.size()); }
    QString modeText(int row) const { return m_modes.value(row).second; }
    QRect modeRect(int row) const { return {0, 2 + row * 24, width(), 24}; }
    static ZuvInputModeMenu* active();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ZuvOrderedTexts m_modes;
    int m_selected = 0;
};

} // namespace zuv
