#pragma once

#include <QLabel>

namespace zuv {

// A one-line label that cuts its text with an ellipsis where its width ends, instead of asking for
// the whole text's width; text() stays the whole text and the tooltip shows it while it is cut.
class ZuvElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ZuvElidedLabel(const QString& text, QWidget* parent = nullptr);

    // The text as it is drawn now.
    QString shownText() const;
    bool isCut() const { return shownText() != text(); }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();
};

} // namespace zuv
