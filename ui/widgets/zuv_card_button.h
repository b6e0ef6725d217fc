#pragma once

#include <QPushButton>

namespace zuv {

// A navigation card that is a button: icon, bold title, subtitle and chevron (ZuvCardLook), taking
// the focus and Enter or Space as any button does. text() stays the title, so the card is found and
// read by it.
class ZuvCardButton : public QPushButton
{
    Q_OBJECT

public:
    ZuvCardButton(const QIcon& icon, const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    QString subtitle() const { return m_subtitle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_subtitle;
};

} // namespace zuv
