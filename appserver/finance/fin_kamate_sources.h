#pragma once

// The ledger lines an interest calculation's entries were taken from. An entry keeps its line's
// own ID (`GLK#<id>`), which stays with the line through edits and moves; calculations stored
// before name the line by its place (`GLK:<vnal>/<nalog>/<rbr>`), which another line may hold
// once lines are deleted or inserted, so such an entry counts as its line only while that place
// still holds what the entry took.

#include "platform/decimal/zuv_decimal.h"
#include "platform/sql/sqlite_db.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv::appserver {

inline QString finInterestSource(qint64 ledgerId)
{
    return QStringLiteral("GLK#") + QString::number(ledgerId);
}

inline QString finInterestPlaceSource(const QString& vnal, const QString& nalog, const QString& rbr)
{
    return QStringLiteral("GLK:%1/%2/%3").arg(vnal, nalog, rbr);
}

// What an entry took from its line: {datdok, brdok, iznos}.
struct FinInterestTaken
{
    QString datdok;
    QString brdok;
    QString iznos;
};

// The columns of a ledger line an entry is taken from: date, document number, debit, credit.
inline QString finInterestLineColumns()
{
    return QStringLiteral("SUBSTR(datum, 1, 10), TRIM(brdok), dug, pot");
}

// A line as it was when its entries were taken (kept beside them as `izvor_stanje`): any change of
// its date, document number or amounts gives another text.
inline QString finInterestLineState(const QStringList& line)
{
    return line.mid(0, 4).join(QChar(0x1f));
}

// The line an entry's source names, in finInterestLineColumns; nothing when the source is no
// ledger line or the line is gone.
inline std::optional<QStringList> finInterestSourceLine(sql::Database& db, const QString& izvor)
{
    static const QRegularExpression byId(QStringLiteral("^GLK#([0-9]+)$"));
    static const QRegularExpression byPlace(QStringLiteral("^GLK:([^/]*)/([^/]*)/([0-9]+)$"));
    const QString select = QStringLiteral("SELECT ") + finInterestLineColumns() + QStringLiteral(" FROM fin_glk WHERE ");
    QList<QStringList> rows;
    if (const QRegularExpressionMatch m = byId.match(izvor); m.hasMatch())
        rows = db.query(select + QStringLiteral("id = ?"), {m.captured(1).toLongLong()});
    else if (const QRegularExpressionMatch p = byPlace.match(izvor); p.hasMatch())
        rows = db.query(select + QStringLiteral("TRIM(vnal) = ? AND TRIM(nalog) = ? AND rbr = ? ORDER BY id LIMIT 1"),
                        {p.captured(1), p.captured(2), p.captured(3).toLongLong()});
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0];
}

// Whether a line still holds what an entry stored before the lines' state was kept took: its
// date, its document number and, on one of its sides, the amount.
inline bool finInterestLineHolds(const QStringList& line, const FinInterestTaken& taken)
{
    const auto same = [](const QString& a, const QString& b) {
        try {
            return ZuvDecimal::parse(a.trimmed().isEmpty() ? QStringLiteral("0") : a.trimmed())
                       .compareTo(ZuvDecimal::parse(b.trimmed().isEmpty() ? QStringLiteral("0") : b.trimmed()))
                   == 0;
        } catch (const ZuvDecimalFormatError&) {
            return false; // an amount that reads as none holds nothing
        }
    };
    return line[0] == taken.datdok && line[1] == taken.brdok.trimmed() && (same(line[2], taken.iznos) || same(line[3], taken.iznos));
}

// The entries of the calculation whose ledger line is gone or has changed since they were taken.
// An entry edited by hand afterwards is still its line's as long as the line stays as it was.
inline QList<qint64> finInterestChangedEntries(sql::Database& db, const QString& broj)
{
    QList<qint64> changed;
    for (const QStringList& e : db.query(QStringLiteral("SELECT auto, izvor, izvor_stanje, datdok, brdok, iznos FROM fin_kamate_stavke "
                                                        "WHERE broj = ? AND izvor LIKE 'GLK%' ORDER BY auto"),
                                         {broj})) {
        const std::optional<QStringList> line = finInterestSourceLine(db, e[1]);
        const bool holds = line && (e[2].isEmpty() ? finInterestLineHolds(*line, {e[3], e[4], e[5]}) : finInterestLineState(*line) == e[2]);
        if (!holds)
            changed.append(e[0].toLongLong());
    }
    return changed;
}

} // namespace zuv::appserver
