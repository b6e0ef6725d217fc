// A receipt advice's lines against the note's: the state system takes a receipt advice only when
// what it says was received and returned fits what the note sent, so the server checks it here
// rather than on the workstation's word.

#include "appserver/zeva/zeva_receipt_lines.h"

#include "appserver/http/request_context.h"
#include "appserver/zeva/zeva_schema.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/sef_units.h"
#include "platform/zuv_json_number.h"

#include <QHash>
#include <QJsonObject>

#include <optional>

namespace zuv::appserver {
namespace {

QString lineText(const QJsonValue& value)
{
    if (value.isDouble())
        return zuv::zuvJsonNumberText(value.toDouble());
    return value.toString().trimmed();
}

// The line number a row carries (`rb` of the note and of a goods row, `rbr` of the editor's items),
// else its place.
QString lineNumber(const QJsonObject& row, qsizetype index)
{
    for (const char* key : {"rb", "rbr"}) {
        const QString n = lineText(row.value(QLatin1String(key)));
        if (!n.isEmpty())
            return n;
    }
    return QString::number(index + 1);
}

std::optional<ZuvNumber> quantity(const QJsonObject& row, const char* key)
{
    const QString typed = lineText(row.value(QLatin1String(key)));
    if (typed.isEmpty())
        return std::nullopt;
    const std::optional<QString> plain = zevaUblDecimal(typed);
    if (!plain)
        return std::nullopt; // refused before this by the figure check; a note's own odd figure counts as none
    return ZuvNumber::parse(*plain);
}

QString shown(const ZuvNumber& value)
{
    return value.toString();
}

[[noreturn]] void refuse(const QString& line, const QString& what)
{
    throw HttpError(400, QStringLiteral("Stavka %1: %2").arg(line, what));
}

// A unit as the state system reads it; a line without one counts in its note line's unit.
QString unitCode(const QJsonObject& row)
{
    const QString unit = lineText(row.value(QStringLiteral("jm")));
    return unit.isEmpty() ? QString() : zuv::sefUnitCode(unit);
}

void checkLine(const QString& line, const QJsonObject& row, const QJsonObject& noted)
{
    const QString noteUnit = unitCode(noted).isEmpty() ? QStringLiteral("H87") : unitCode(noted);
    if (const QString unit = unitCode(row); !unit.isEmpty() && unit != noteUnit)
        refuse(line, QStringLiteral("jedinica mere (%1) nije ista kao na otpremnici (%2).").arg(unit, noteUnit));
    const ZuvNumber sent = quantity(noted, "kolicina").value_or(ZuvNumber::fromInt(0));
    if (const auto stated = quantity(row, "kolicina"); stated && stated->compareTo(sent) != 0)
        refuse(line, QStringLiteral("količina sa otpremnice (%1) nije ista kao na otpremnici (%2).").arg(shown(*stated), shown(sent)));
    const std::optional<ZuvNumber> received = quantity(row, "primljena_kolicina");
    const std::optional<ZuvNumber> arrived = quantity(row, "pristigla_kolicina");
    // Nothing arrives or is received beyond what the note sent: what the editor's "Prihvati u
    // celosti" gives is the most a line can say.
    if (arrived && arrived->compareTo(sent) > 0)
        refuse(line, QStringLiteral("pristigla količina (%1) je veća od poslate (%2).").arg(shown(*arrived), shown(sent)));
    if (received && received->compareTo(sent) > 0)
        refuse(line, QStringLiteral("primljena količina (%1) je veća od poslate (%2).").arg(shown(*received), shown(sent)));
    if (received && arrived && received->compareTo(*arrived) > 0)
        refuse(line, QStringLiteral("primljena količina (%1) je veća od pristigle (%2).").arg(shown(*received), shown(*arrived)));
    const std::optional<ZuvNumber> returned = quantity(row, "vraceno");
    if (!returned)
        return;
    // As the receipt editor reckons it: an empty field counts as nothing.
    ZuvNumber due = arrived.value_or(ZuvNumber::fromInt(0)) - received.value_or(ZuvNumber::fromInt(0));
    if (due.sign() < 0)
        due = ZuvNumber::fromInt(0);
    if (returned->compareTo(due) != 0)
        refuse(line, QStringLiteral("vraćena količina (%1) mora biti pristigla umanjena za primljenu (%2).").arg(shown(*returned), shown(due)));
}

ZuvNumber orZero(const std::optional<ZuvNumber>& n)
{
    return n.value_or(ZuvNumber::fromInt(0));
}

} // namespace

void zevaTakeNoteUnitsAndQuantities(QJsonArray& goods, const QJsonArray& noteGoods)
{
    QHash<QString, QJsonObject> noted;
    for (qsizetype k = 0; k < noteGoods.size(); ++k)
        noted.insert(lineNumber(noteGoods[k].toObject(), k), noteGoods[k].toObject());
    for (qsizetype i = 0; i < goods.size(); ++i) {
        QJsonObject row = goods[i].toObject();
        const QJsonObject note = noted.value(lineNumber(row, i));
        row.insert(QStringLiteral("jm"), lineText(note.value(QStringLiteral("jm"))));
        if (lineText(row.value(QStringLiteral("kolicina"))).isEmpty())
            row.insert(QStringLiteral("kolicina"), lineText(note.value(QStringLiteral("kolicina"))));
        goods[i] = row;
    }
}

ZevaReceiptFigures zevaReceiptFigures(const QJsonObject& row)
{
    const std::optional<ZuvNumber> sent = quantity(row, "kolicina");
    const std::optional<ZuvNumber> arrived = quantity(row, "pristigla_kolicina");
    const ZuvNumber received = orZero(quantity(row, "primljena_kolicina"));
    ZevaReceiptFigures figures{received.toString(), {}, {}};
    if (sent && arrived && sent->compareTo(*arrived) > 0)
        figures.shortage = (*sent - *arrived).toString();
    if (const ZuvNumber returned = orZero(quantity(row, "vraceno")); returned.sign() > 0)
        figures.rejected = returned.toString();
    return figures;
}

void zevaCheckReceiptAgainstNote(const QJsonArray& goods, const QJsonArray& noteGoods)
{
    QHash<QString, QJsonObject> noted;
    for (qsizetype k = 0; k < noteGoods.size(); ++k) {
        const QJsonObject row = noteGoods[k].toObject();
        noted.insert(lineNumber(row, k), row);
    }
    QHash<QString, bool> seen;
    for (qsizetype i = 0; i < goods.size(); ++i) {
        const QJsonObject row = goods[i].toObject();
        const QString line = lineNumber(row, i);
        const auto note = noted.constFind(line);
        if (note == noted.constEnd())
            throw HttpError(400, QStringLiteral("Stavka %1 nije na otpremnici.").arg(line));
        if (seen.value(line))
            throw HttpError(400, QStringLiteral("Stavka %1 je navedena više puta.").arg(line));
        seen.insert(line, true);
        checkLine(line, row, *note);
    }
}

} // namespace zuv::appserver
