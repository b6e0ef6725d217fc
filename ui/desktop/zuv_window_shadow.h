#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace zuv {

// The soft shadow an inner window casts on the desktop: a sibling drawn just under the window
// that follows it, so the window's own content is never painted off-screen for it. The depth
// (elevation, in px) changes over 200 ms; a hidden or maximised window casts none.
class ZuvWindowShadow : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvWindowShadow(QWidget* window);

    // Moves to this depth over 200 ms (at once when `animate` is false).
    void setElevation(double elevation, bool animate = true);
    double elevation() const { return m_elevation; }
    // A maximised window fills the area: it casts no shadow.
    void setSuppressed(bool suppressed);

    static constexpr int kAnimationMs = 200;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    // How far the shadow reaches beyond the window, and how far it falls below it.
    int reach() const;
    int drop() const;

    QPointer<QWidget> m_window;
    double m_elevation = 0;
    bool m_suppressed = false;
    QVariantAnimation* m_animation = nullptr;
};

} // namespace zuv
