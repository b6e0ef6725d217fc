#pragma once

#include <QPointer>
#include <QToolButton>

namespace zuv {

// The clickable line "Parametri izveštaja" over a report's parameter panel: its arrow points up
// while the panel is unfolded and down while it is folded, and a click (or Space/Enter on it)
// flips the panel.
class ZuvReportParametersToggle : public QToolButton
{
    Q_OBJECT

public:
    ZuvReportParametersToggle(QWidget* panel, QWidget* parent = nullptr);

    bool isOpen() const;
    void setOpen(bool open);

signals:
    void openChanged(bool open);

private:
    QPointer<QWidget> m_panel;
};

} // namespace zuv
