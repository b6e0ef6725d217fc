#pragma once

#include "platform/app_error.h"

namespace zuv::mail {

// A failure of the mail connection itself (IMAP or SMTP), told apart by what went wrong so that
// the screens can give the right advice. The message carries the server's own reply where there
// was one (a refused login keeps its "[AUTHENTICATIONFAILED]").
class MailError : public AppError
{
public:
    // NotConfigured: this device has no mailbox set up to read (no server, user or password).
    enum class Kind { Timeout, Connection, Tls, Login, Refused, Protocol, TooLarge, Aborted, InsecureLogin, NotConfigured };
    MailError(Kind kind, const QString& message)
        : AppError(message)
        , m_kind(kind)
    {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace zuv::mail
