#pragma once

// AlatiKalkulator: the desk calculator as a popup over the current screen. Opened from a number
// field (F8) it hands its result to that field: "OK – prenesi u polje (Ctrl+Enter)", Ctrl+Enter, or
// a Shift+click on "Odustani" or the close icon.

#include "tools/alati_edit_target.h"
#include "tools/engine/alati_kalkulator_state.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QVariant>

#include <functional>
#include <optional>

class QLabel;
class QKeyEvent;

namespace zuv {

class AlatiKalkulator : public QFrame
{
    Q_OBJECT
public:
    explicit AlatiKalkulator(std::optional<AlatiEditTarget> target, QWidget* parent = nullptr);

    const AlatiKalkulatorState& state() const { return m_state; }
    QString displayText() const;
    // The form inside the desktop's inner window: no title row, the window's width, and the
    // content's size reported after each layout so the window fits it.
    void usePageForm(std::function<void(const QSizeF&)> onContentSize);

signals:
    // The display text handed over, or an invalid value when closed without a result.
    void closed(const QVariant& result);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    void press(const QString& key);
    void closeWith(bool accept);
    void redraw();

    std::optional<AlatiEditTarget> m_target;
    AlatiKalkulatorState m_state;
    QLabel* m_display = nullptr;
    QWidget* m_caption = nullptr;
    QWidget* m_closeIcon = nullptr;
    std::function<void(const QSizeF&)> m_onContentSize;
    bool m_closed = false;
};

// The popup over context; a result is written into the target when it is still available.
QCoro::Task<void> showAlatiKalkulator(QWidget* context, std::optional<AlatiEditTarget> target);

} // namespace zuv
