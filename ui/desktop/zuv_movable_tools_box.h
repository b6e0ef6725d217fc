#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QWidget>
#include <optional>

class QLabel;
class QTimer;

namespace zuv {

// The floating tools box along the top edge of the main window. The operator drags it left or
// right; its place (0 left edge, 1 right edge, 0.5 centred) is remembered per server, user,
// operator and device.
class ZuvMovableToolsBox : public QWidget
{
    Q_OBJECT

public:
    ZuvMovableToolsBox(std::optional<ZuvDesktopSession> session, QWidget* content, QWidget* parent = nullptr);

    static std::optional<QString> positionKey(const std::optional<ZuvDesktopSession>& session);
    double position() const { return m_position; }
    QWidget* content() const { return m_content; }
    QString notice() const { return m_notice; }
    // The line under the tools: the hint on moving the box, or for a while a notice.
    QLabel* hintLabel() const { return m_hint; }

    static inline const QString kHint = QStringLiteral("Prevucite levo ili desno da pomerite BOX.");
    static constexpr int kNoticeMs = 4000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place();
    void save();
    // A drag finished or cut short: the place it reached is stored.
    void endDrag();
    void showNotice(const QString& text);

    std::optional<ZuvDesktopSession> m_session;
    QWidget* m_content = nullptr;
    double m_position = 0.5;
    bool m_moved = false;
    std::optional<double> m_dragX;
    // How far the pointer has carried the box since the press: past the drag distance the press
    // was a move, not a press of the tool under it.
    double m_travel = 0;
    QString m_notice;
    QLabel* m_hint = nullptr;
    QTimer* m_noticeTimer = nullptr;
};

} // namespace zuv
