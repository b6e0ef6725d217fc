#pragma once

#include "app/export/zuv_export_rows.h"
#include "legacy/layout/zuv_pdf_face.h"
#include "legacy/layout/zuv_pdf_text.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zuv {

// One table of a dictionary report.
struct DictionaryReportSection
{
    int partSize = 0;                              // rows per part; 0: not split
    std::optional<QMap<int, qreal>> columnWidths;  // relative widths by column index
    std::optional<QMap<int, ZuvAlign>> alignments; // by column index
    QString title;
    QStringList headers;
    QList<QStringList> rows;
};

// One block of a dictionary report: a title (in the page header when it differs from the report
// title) and its tables.
struct DictionaryReportGroup
{
    QString title;
    QList<DictionaryReportSection> sections;
};

// The title of the work-order section, whose last two columns get the common heading "Količina".
inline QString dictionaryReportWorkOrderTitle()
{
    return QStringLiteral("Gotovi proizvodi i sirovine");
}

// Told (step, text) as a renderer advances: group index and title, then the closing step.
using DictionaryReportOnGroup = std::function<void(int completed, const QString& text)>;

// A4 landscape, margins 28: every group (or every part of a group's one section cut at partSize)
// starts on a new page under the report title and the group's title; "Strana N" at the bottom right.
QByteArray buildDictionaryReportPdf(const QString& title, const QList<DictionaryReportGroup>& groups,
                                    const ZuvPdfFace& font, const DictionaryReportOnGroup& onGroup = {},
                                    const ZuvExportControl& control = {});
// One sheet: an empty frozen header row, then every group's title line, its sections (title line,
// headers, rows, an empty line), as wide as the widest section.
QByteArray buildDictionaryReportXlsx(const QList<DictionaryReportGroup>& groups, const DictionaryReportOnGroup& onGroup = {},
                                     const ZuvExportControl& control = {});

// The parts a group is printed in: a one-section group with a part size is cut into runs of that
// many rows; any other group (and one without rows) is a single part.
QList<QList<DictionaryReportSection>> dictionaryReportParts(const DictionaryReportGroup& group);

} // namespace zuv
