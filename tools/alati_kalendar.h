#pragma once

// AlatiKalendar: the month calendar as a popup. Opened from a date field (F7) it starts on the
// field's date and a Shift+click on "Zatvori" writes the selected day back as 05.03.2025.

#include "tools/alati_edit_target.h"
#include "tools/engine/alati_kalendar_state.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QVariant>

#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QToolButton;

namespace zuv {

class AlatiKalendar : public QFrame
{
    Q_OBJECT
public:
    AlatiKalendar(std::optional<AlatiEditTarget> target, QDate today, QWidget* parent = nullptr);

    const AlatiKalendarState& state() const { return m_state; }
    // The form inside the desktop's inner window: no header, the window's width, and the content's
    // size reported after each layout so the window fits it.
    void usePageForm(std::function<void(const QSizeF&)> onContentSize);

signals:
    void closed(const QVariant& result);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void closeCalendar();
    void redraw();

    std::optional<AlatiEditTarget> m_target;
    AlatiKalendarState m_state;
    QLabel* m_year = nullptr;
    QLabel* m_month = nullptr;
    QList<QToolButton*> m_days;
    QWidget* m_caption = nullptr;
    QWidget* m_closeIcon = nullptr;
    std::function<void(const QSizeF&)> m_onContentSize;
};

QCoro::Task<void> showAlatiKalendar(QWidget* context, std::optional<AlatiEditTarget> target);

} // namespace zuv
