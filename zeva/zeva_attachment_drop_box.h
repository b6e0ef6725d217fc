#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;

namespace zuv {

// Whether the hints that name dragging files from the Windows desktop belong on this system's
// screens; elsewhere they are left out.
bool zevaWindowsDragHints();

// A box that takes files dragged onto it from the desktop: while they are over it a hint stands
// over its content (clicks still reach the content); dropped, their local paths go to onDropped.
// Disabled, it is only its content.
class ZevaWindowsDropTarget : public QWidget
{
    Q_OBJECT
public:
    ZevaWindowsDropTarget(QWidget* content, const QString& hint, bool enabled = true, QWidget* parent = nullptr);

    std::function<void(const QStringList& paths)> onDropped;
    bool dragging() const { return m_dragging; }
    QLabel* hint() const { return m_hint; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setDragging(bool on);

    QWidget* m_overlay = nullptr;
    QLabel* m_hint = nullptr;
    bool m_dragging = false;
};

} // namespace zuv
