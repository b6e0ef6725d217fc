#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace zuv {

// Offers of external access to a firm, made to the logged-in user's operator, shown wherever the
// user is in the program: every 3 s, at most once per 15 s and only while the program is quiet (no
// input for 3 s, no text field, dialog, menu, grid edit or long operation), the central server is
// asked; a pending offer opens "Ponuda za pristup firmi" with Kasnije, Ne and Da. The checks are
// silent; only a failed answer is shown.
class ExternalOfferNotifications : public QObject
{
    Q_OBJECT
public:
    // content: the pages whose input counts and over whose window the dialogs open.
    explicit ExternalOfferNotifications(QWidget* content, QObject* parent = nullptr);
    ~ExternalOfferNotifications() override;

    // One check (the timer's tick).
    QCoro::Task<> check();
    // The program is quiet enough to ask and to show an offer.
    bool safe() const;
    bool busy() const { return m_busy; }
    // Tests: the last input as if it came at this moment.
    void setLastActivity(const QDateTime& when) { m_lastActivity = when; }

    // The user and operator named by a token's payload (a leading "Bearer" and its blanks removed);
    // none for a token without a readable payload.
    struct Claims
    {
        QString userId;
        QString operId;
    };
    static std::optional<Claims> claimsOf(const QString& token);
    // The list address: the central server without trailing "/", then "/user/external-links".
    static QString listUrl(const QString& centralServerUrl);

    static constexpr int kTickMs = 3000;
    static constexpr qint64 kRequestSpacingMs = 15000;
    static constexpr qint64 kQuietMs = 3000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_content;
    QTimer m_timer;
    bool m_busy = false;
    bool m_foreground = true;
    QString m_lastToken;
    QDateTime m_lastActivity;
    QDateTime m_nextRequestAt;
    QSet<QString> m_shownOfferIds;
};

} // namespace zuv
