#include "pos/pos_settings.h"

#include <QRegularExpression>

namespace zuv::pos {

std::optional<QString> posCashCode(const QString& typed)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
    const QString text = typed.trimmed();
    if (!digits.match(text).hasMatch() || text.toInt() <= 0)
        return std::nullopt;
    return QStringLiteral("%1").arg(text.toInt(), 4, 10, QChar(u'0'));
}

std::optional<QString> posDeviceTimeoutError(const QString& typed)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    const QString text = typed.trimmed();
    if (digits.match(text).hasMatch() && text.toInt() >= 15 && text.toInt() <= 120)
        return std::nullopt;
    return QStringLiteral("Dozvoljeno: 15–120.");
}

} // namespace zuv::pos
