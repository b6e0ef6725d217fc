#pragma once

// The Appendix 1 analytics of a preliminary return as SEF gives them: one CSV file or a ZIP of CSV
// files, read strictly (every deviation is a message; a file without a position column is never
// taken for an empty result).
//
//   const PdvPositionAnalytics a = PdvPositionAnalytics::decode(id, bytes);   // throws AppError
//   for (const ZuvJsonMap& row : a.forPosition(u"1.1"_s)) ...                  // _POS, C0, C1, ...

#include "platform/zuv_ordered_json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zuv {

class PdvPositionAnalytics
{
public:
    // At most this many bytes received, and at most this many inflated from a ZIP.
    static constexpr qint64 kLimit = 31457280;

    static PdvPositionAnalytics decode(const QString& id, const QByteArray& bytes);

    const QString& id() const { return m_id; }
    const QByteArray& source() const { return m_source; }
    // "zip" for a ZIP source, else "csv".
    QString sourceExtension() const;
    const QStringList& header() const { return m_header; }
    qsizetype rowCount() const { return m_header.isEmpty() ? 0 : qsizetype(m_ends.size()) / m_header.size(); }
    // Every row as a map (_POS, C0, C1, ...), made when asked.
    QList<ZuvJsonMap> rows() const;
    // The rows whose position cell is exactly the text; all rows without one.
    QList<ZuvJsonMap> forPosition(const std::optional<QString>& position) const;

private:
    QStringView cell(qsizetype row, qsizetype column) const;
    ZuvJsonMap rowMap(qsizetype row) const;

    QString m_id;
    QByteArray m_source;
    QStringList m_header;
    int m_position = -1;
    // The cells of every row one after another, and where each ends: millions of short rows fit
    // the size limit, and a map or a text of its own per cell would take a hundred times their size.
    QString m_cells;
    std::vector<qsizetype> m_ends;
};

// The CSV reader: the separator (comma, semicolon or tab) chosen by the first line, quoted fields
// with doubled quotes, CR, LF or CRLF ending a row, empty lines dropped. Throws AppError.
QList<QStringList> pdvAnalyticsCsv(const QString& text);
// The export: the header and the rows' C0... cells, each quoted, commas, CRLF between rows, UTF-8
// after a byte order mark.
QByteArray pdvAnalyticsCsvExport(const QStringList& header, const QList<ZuvJsonMap>& rows);
// Whether a column of the analytics holds amounts (osnovica, naknada, base, "pdv 20" ...).
bool pdvAnalyticsAmountColumn(const QString& title);

} // namespace zuv
