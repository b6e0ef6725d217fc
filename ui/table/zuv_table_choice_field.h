#pragma once

#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

namespace zuv {

// A field that takes one code of a small fixed set: it shows the label and stores the code.
class ZuvTableChoiceField : public QWidget
{
    Q_OBJECT
public:
    ZuvTableChoiceField(QString label, ZuvOrderedTexts choices, QWidget* parent = nullptr);

    void setValue(const QString& code);
    QString value() const { return m_value; }
    // Without it the field is disabled and does not open.
    void setOnChanged(std::function<void(const QString&)> onChanged);
    void setMenuWidth(std::optional<int> width) { m_menuWidth = width; }
    void setConfirmOnDoubleTap(bool on) { m_confirmOnDoubleTap = on; }
    void setKeyShortcuts(bool on) { m_keyShortcuts = on; }
    void setMenuTitle(QString title) { m_menuTitle = std::move(title); }
    void setAfterKeyboardConfirm(std::function<void()> callback) { m_afterKeyboardConfirm = std::move(callback); }
    bool isOpen() const { return m_open; }
    QString caption() const { return m_label; }
    // Where the drop-down arrow stands, at the right of the frame, and where the caption stands, in
    // the frame's top edge (empty without one).
    QRect arrowRect() const;
    QRect captionRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The keyboard choice list beside a field; gives the chosen code, or nothing when dismissed.
    static QCoro::Task<std::optional<QString>> pick(QWidget* context, ZuvOrderedTexts choices, std::optional<int> width,
                                                    QString current, bool confirmOnDoubleTap = true,
                                                    QList<QPair<QString, QString>> keyAliases = {},
                                                    bool keyShortcuts = false,
                                                    std::function<void()> onKeyboardConfirm = {}, QString title = {});

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QCoro::Task<void> open();
    QString labelOf(const QString& code) const;
    QFont captionFont() const;
    QRect frameRect() const;

    QString m_label;
    ZuvOrderedTexts m_choices;
    QString m_value;
    std::function<void(const QString&)> m_onChanged;
    std::optional<int> m_menuWidth;
    QString m_menuTitle;
    bool m_confirmOnDoubleTap = false;
    bool m_keyShortcuts = false;
    std::function<void()> m_afterKeyboardConfirm;
    bool m_open = false;
};

} // namespace zuv
