#include "pos/pos_numbers.h"

#include "fiscal/sales_money/fiscal_sales_money.h"
#include "legacy/interpreter/zuv_error.h"
#include "pos/pos_repository.h"

#include <QLocale>
#include <QRegularExpression>

namespace zuv::pos {

namespace {

bool pointAfterComma(const QString& text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    return comma >= 0 && text.indexOf(QLatin1Char('.'), comma) >= 0;
}

[[noreturn]] void unreadable(const QString& typed)
{
    throw ZuvNumberError(ZuvNumberError::Kind::Format, QStringLiteral("Neispravan broj: ") + typed.trimmed());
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
    // Digits with at most one decimal point: no exponent, and a comma still in the text is one the
    // normalisation refused to guess about. The decimal reader alone would take "1e400".
    static const QRegularExpression kShape(QStringLiteral("^[+-]?([0-9]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch shape = kShape.match(text);
    if (!shape.hasMatch() || shape.capturedLength(1) + shape.capturedLength(2) == 0)
        unreadable(typed);
    qsizetype whole = shape.capturedLength(1);
    for (qsizetype i = shape.capturedStart(1); whole > 0 && text[i] == u'0'; ++i)
        --whole;
    if (whole > kPosMaxWholeDigits || shape.capturedLength(2) > kPosMaxDecimals)
        throw ZuvNumberError(ZuvNumberError::Kind::Format, QStringLiteral("Broj je van granica kase: ") + typed.trimmed());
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
    // A JSON number in positional notation: its shortest text would take an exponent below 0.001.
    if (value.isDouble())
        return posParseNumber(QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest));
    return posParseNumber(posValueText(value));
}

} // namespace zuv::pos
