#include "pos/pos_numbers.h"

#include "fiscal/sales_money/fiscal_sales_money.h"
#include "legacy/interpreter/zuv_error.h"
#include "pos/pos_repository.h"

namespace zuv::pos {

namespace {

bool pointAfterComma(const QString& text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    return comma >= 0 && text.indexOf(QLatin1Char('.'), comma) >= 0;
}

} // namespace

QString posNumberText(const QString& typed)
{
    QString text = typed.trimmed();
    text.remove(QChar(0x20));
    text.remove(QChar(0xA0));
    if (text.isEmpty())
        return QStringLiteral("0");
    if (text.contains(QLatin1Char(',')) && !pointAfterComma(text)) {
        text.remove(QLatin1Char('.'));
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    return text;
}

QString posNumberText(const QJsonValue& value)
{
    return posNumberText(posValueText(value));
}

ZuvNumber posParseNumber(const QString& typed)
{
    const QString text = posNumberText(typed);
    // A comma still in the text is one the normalisation refused to guess about.
    if (text.contains(QLatin1Char(',')))
        throw ZuvNumberError(ZuvNumberError::Kind::Format, QStringLiteral("Neispravan broj: ") + typed.trimmed());
    try {
        return salesNumber(text);
    } catch (const ZuvNumberError& failure) {
        // The user is shown what was typed, not the normalised text.
        if (failure.kind() != ZuvNumberError::Kind::Format)
            throw;
        throw ZuvNumberError(ZuvNumberError::Kind::Format, QStringLiteral("Neispravan broj: ") + typed.trimmed());
    }
}

ZuvNumber posParseNumber(const QJsonValue& value)
{
    return posParseNumber(posValueText(value));
}

} // namespace zuv::pos
