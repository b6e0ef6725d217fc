#pragma once

#include <QString>
#include <stdexcept>

namespace zuv {

// The failure of everything outside the legacy runtime. It carries the user-facing Serbian text
// exactly as the screen shows it in the "Greška" dialog.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}

    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace zuv
