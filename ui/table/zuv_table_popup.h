#pragma once

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QVariant>
#include <optional>

namespace zuv {

// A pop-up list of the grid (menus, choice lists, input modes) that the caller awaits: it closes
// once, with a value or with nothing (Escape, a click outside), and deletes itself afterwards.
class ZuvTablePopup : public QFrame
{
    Q_OBJECT
public:
    explicit ZuvTablePopup(QWidget* parent);

    void closeWith(std::optional<QVariant> value);
    bool isClosed() const { return m_closed; }

signals:
    void closedWith();

protected:
    // Shows the pop-up with its top left at the global position, gives it the focus and waits.
    QCoro::Task<std::optional<QVariant>> run(QPoint globalTopLeft);
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<QVariant> m_result;
    bool m_closed = false;
};

} // namespace zuv
