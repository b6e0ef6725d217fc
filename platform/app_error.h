#pragma once

#include <QString>
#include <stdexcept>

namespace zuv {

// The failure of everything outside the legacy runtime. It carries the user-facing Serbian text
// exactly as the screen shows it in the "Greška" dialog. A failure that reports the server's
// refusal also carries the reply's status and the server's word for why (server_reason.h):
// callers act on those, never on the text.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    AppError(const QString& message, int status, QString reason)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_status(status)
        , m_reason(std::move(reason))
    {}

    const QString& message() const { return m_message; }
    // The HTTP status of the server's refusal; 0 when the failure is not one.
    int status() const { return m_status; }
    // The server's reason (kReason… in server_reason.h); empty when it gave none.
    const QString& reason() const { return m_reason; }
    bool hasReason(const char* reason) const { return m_reason == QLatin1String(reason); }

private:
    QString m_message;
    int m_status = 0;
    QString m_reason;
};

} // namespace zuv
