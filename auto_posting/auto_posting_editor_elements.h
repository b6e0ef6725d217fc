#pragma once

// The small views the posting dialogs share: a keyboard-friendly drop-down for a short fixed list
// of codes, a titled frame, the arrangement of one document type's posting settings and the
// order-kind line of its financial section. They hold no state of their own: the dialogs pass the
// contents and the callbacks, and build a new view when a value changes.

#include <QFrame>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QPushButton;
class QLabel;

namespace zuv {

// Menu items on the menu colour; on the selected menu colour while hovered, focused, pressed or
// selected; text in the readable foreground of its background.
QString autoPostingMenuItemStyle();

class AutoPostingChoiceMenu : public QWidget
{
    Q_OBJECT
public:
    using Choices = QList<QPair<QString, QString>>; // code, label, in order
    // No change callback makes the menu read-only.
    AutoPostingChoiceMenu(std::optional<QString> value, Choices choices, std::function<void(const QString& code)> onChange,
                          QWidget* parent = nullptr);

    const std::optional<QString>& value() const { return m_value; }
    // The label of the current value; empty when there is none or it is not among the choices.
    QString currentLabel() const;
    QPushButton* button() const { return m_button; }
    // The drop-down arrow drawn on the button.
    QLabel* arrow() const { return m_arrow; }
    // The open menu, or null.
    QMenu* openMenu() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    void toggleMenu();
    void showElided();

    std::optional<QString> m_value;
    Choices m_choices;
    std::function<void(const QString&)> m_onChange;
    QPushButton* m_button = nullptr;
    QLabel* m_arrow = nullptr; // the drop-down arrow at the button's right end
    QPointer<QMenu> m_menu;
};

// A thin rounded frame with its title on the top border line.
class AutoPostingSectionBox : public QFrame
{
    Q_OBJECT
public:
    AutoPostingSectionBox(const QString& title, QWidget* child, QWidget* parent = nullptr);
    const QString& title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

// One document type's posting settings: the header, then "Kontiranje u finansijskom:" around the
// financial section (of its own height) and "Knjiženje u robnom:" around the goods section.
class AutoPostingDocumentLayout : public QWidget
{
    Q_OBJECT
public:
    AutoPostingDocumentLayout(QWidget* header, QWidget* financial, QWidget* goods, int financialHeight = 360, QWidget* parent = nullptr);
};

// "Vrsta naloga: " with the order-kind choice and the balance-check button: one row from 700
// logical pixels up while the operator's text stays at most 18 points, else two lines with the
// button on the right of the second.
class AutoPostingFinancialHeader : public QWidget
{
    Q_OBJECT
public:
    AutoPostingFinancialHeader(QWidget* orderChoice, QPushButton* checkButton, QWidget* parent = nullptr);
    bool isOneRow() const { return oneRowAt(width()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool oneRowAt(int width) const;
    int lineHeight() const;
    void place(int width);

    QLabel* m_label = nullptr;
    QWidget* m_choice = nullptr;
    QPushButton* m_check = nullptr;
};

} // namespace zuv
