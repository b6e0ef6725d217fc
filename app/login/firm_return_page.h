#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;

// "Izbor firme" of a return with the previous session: the wait while the firms load, then the
// failure with its retry and logout.
class FirmReturnPage : public QWidget
{
    Q_OBJECT
public:
    explicit FirmReturnPage(QWidget* parent);

    // `loading`: the firms are being loaded, the page's mark runs; else `failure`, when not empty,
    // with its retry and logout. True when the retry is offered anew: the way on is then one key
    // away as soon as the page shows.
    bool show(const QString& failure, bool loading);
    // The retry once the wait has ended, else nothing.
    QWidget* focusField() const;
    QPushButton* retryButton() const { return m_retry; }

signals:
    void retryRequested();
    void logoutRequested();

private:
    QLabel* m_text = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_logout = nullptr;
};

} // namespace zuv
