#pragma once

#include <QPointer>
#include <QToolButton>

namespace zuv {

// The clickable line "Parametri izveštaja" over a report's parameter panel: its arrow points up
// while the panel is unfolded and down while it is folded, and a click (or Space/Enter on it)
// flips the panel. The arrow stands `kIconTextGap` before the text; under the pointer, pressed or
// holding the keyboard the line shows a highlight with corners of radius `kHighlightRadius`.
class ZuvReportParametersToggle : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int kIconTextGap = 4;
    static constexpr int kHighlightRadius = 8;
    static constexpr int kSidePadding = 8;

    ZuvReportParametersToggle(QWidget* panel, QWidget* parent = nullptr);

    bool isOpen() const;
    void setOpen(bool open);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void openChanged(bool open);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_panel;
};

} // namespace zuv
