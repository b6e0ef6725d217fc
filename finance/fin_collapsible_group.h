#pragma once

#include <QWidget>

class QToolButton;

namespace zuv {

// A titled group that opens and closes under its title: a press (Space or a click) on the title
// shows or hides what it holds; the mark before the title says which.
class FinCollapsibleGroup : public QWidget
{
    Q_OBJECT
public:
    FinCollapsibleGroup(const QString& title, QWidget* content, bool open, QWidget* parent = nullptr);

    QString title() const;
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    QToolButton* toggle() const { return m_toggle; }
    QWidget* content() const { return m_content; }

signals:
    void openChanged(bool open);

private:
    QToolButton* m_toggle = nullptr;
    QWidget* m_content = nullptr;
    bool m_open = false;
};

} // namespace zuv
