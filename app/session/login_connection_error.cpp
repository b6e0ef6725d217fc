#include "app/session/login_connection_error.h"

#include "app/session/app_session.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {
namespace {

QString reducedUrl(const QUrl& url)
{
    QUrl reduced;
    reduced.setScheme(url.scheme());
    reduced.setHost(url.host());
    if (url.port() != -1)
        reduced.setPort(url.port());
    reduced.setPath(url.path());
    return reduced.toString();
}

QString explanationFor(LoginConnectionFailure kind)
{
    switch (kind) {
    case LoginConnectionFailure::Dns: return QStringLiteral("Adresa servera trenutno ne može da se pronađe.");
    case LoginConnectionFailure::Timeout: return QStringLiteral("Server nije odgovorio na vreme.");
    case LoginConnectionFailure::Tls: return QStringLiteral("Nije moguće uspostaviti bezbednu vezu sa serverom.");
    case LoginConnectionFailure::Connection: break;
    }
    return QStringLiteral("Veza sa serverom nije uspostavljena ili je prekinuta.");
}

bool centralHost(const QUrl& url)
{
    return url.host().toLower() == QUrl(centralServerUrl()).host().toLower();
}

QString guidanceFor(const QUrl& url)
{
    return centralHost(url) ? QStringLiteral("Proverite internet vezu i pokušajte ponovo.")
                            : QStringLiteral("Proverite da li je lokalni server pokrenut i da li postoji mrežna veza.");
}

} // namespace

LoginConnectionError::LoginConnectionError(QUrl url, Cause cause, QString causeType, QString causeText)
    : AppError(plainText(url, LoginConnectionFailure::Connection))
    , m_url(std::move(url))
    , m_cause(cause)
    , m_causeType(std::move(causeType))
    , m_causeText(std::move(causeText))
{
    static_cast<AppError&>(*this) = AppError(plainText(m_url, kind()));
}

LoginConnectionFailure LoginConnectionError::kind() const
{
    if (m_cause == Cause::Timeout)
        return LoginConnectionFailure::Timeout;
    if (m_cause == Cause::Tls)
        return LoginConnectionFailure::Tls;
    const QString text = m_causeText.toLower();
    if (text.contains(QLatin1String("handshakeexception")) || text.contains(QLatin1String("certificate_verify_failed")))
        return LoginConnectionFailure::Tls;
    for (const char* dns : {"failed host lookup", "name or service not known", "nodename nor servname", "could not resolve host", "host not found"}) {
        if (text.contains(QLatin1String(dns)))
            return LoginConnectionFailure::Dns;
    }
    return LoginConnectionFailure::Connection;
}

bool LoginConnectionError::isCentral() const { return centralHost(m_url); }
QString LoginConnectionError::explanation() const { return explanationFor(kind()); }
QString LoginConnectionError::guidance() const { return guidanceFor(m_url); }

QString LoginConnectionError::plainText(const QUrl& url, LoginConnectionFailure kind)
{
    return QStringLiteral("Server nije dostupan. ") + guidanceFor(url) + QLatin1Char(' ') + explanationFor(kind);
}

QString LoginConnectionError::details() const
{
    QStringList lines = {QStringLiteral("URL: ") + reducedUrl(m_url), QStringLiteral("Platforma: windows"),
                         QStringLiteral("Tip greške: ") + m_causeType};
    if (m_cause == Cause::Timeout)
        lines.append(QStringLiteral("Poruka: isteklo je vreme čekanja odgovora servera."));
    else
        lines.append(QStringLiteral("Poruka: ") + m_causeText);
    QString text = lines.join(QLatin1Char('\n'));
    // The full request URL may carry a query with a token; only the reduced form is ever shown.
    text.replace(m_url.toString(), reducedUrl(m_url));
    text.replace(QString::fromUtf8(m_url.toEncoded()), reducedUrl(m_url));
    return text;
}

LoginConnectionErrorPanel::LoginConnectionErrorPanel(QWidget* parent)
    : QWidget(parent)
    , m_guidance(new QLabel(this))
    , m_explanation(new QLabel(this))
    , m_toggle(new QPushButton(QStringLiteral("Detalji"), this))
    , m_details(new QLabel(this))
{
    setObjectName(QStringLiteral("loginConnectionErrorPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#loginConnectionErrorPanel { background: #fdecea; border: 1px solid #c62828; border-radius: 4px; }"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Server nije dostupan."), this);
    title->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold;"));
    m_guidance->setWordWrap(true);
    m_explanation->setWordWrap(true);
    m_toggle->setFlat(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_details->setWordWrap(true);
    m_details->hide();
    layout->addWidget(title);
    layout->addWidget(m_guidance);
    layout->addWidget(m_explanation);
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    layout->addWidget(m_details);
    connect(m_toggle, &QPushButton::clicked, this, [this] {
        m_details->setVisible(!m_details->isVisible());
        m_toggle->setText(m_details->isVisible() ? QStringLiteral("Sakrij detalje") : QStringLiteral("Detalji"));
    });
}

void LoginConnectionErrorPanel::closeDetails()
{
    m_details->hide();
    m_toggle->setText(QStringLiteral("Detalji"));
}

void LoginConnectionErrorPanel::setError(const LoginConnectionError& error)
{
    const QString details = error.details();
    if (details != m_shownDetails)
        closeDetails();
    m_shownDetails = details;
    m_guidance->setText(error.guidance());
    m_explanation->setText(error.explanation());
    m_details->setText(details);
}

bool LoginConnectionErrorPanel::detailsOpen() const { return !m_details->isHidden(); }

} // namespace zuv
