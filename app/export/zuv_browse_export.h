#pragma once

#include "app/export/zuv_export_rows.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zuv {

// A browse (column headers and rows of cell texts) as a file. The functions run on any thread;
// they touch no server, session or screen.
//
//     const QByteArray xlsx = buildZuvBrowseXlsx(headers, rows);
//     const QByteArray pdf = buildZuvBrowsePdf(title, headers, ZuvExportListRows(rows), {}, control);
//     writeZuvExportFile(zuvExportTargetPath(path, true), xlsx);

// The spreadsheet of the browse: header row 1, data from row 2 (see zuv_xlsx_writer.h).
QByteArray buildZuvBrowseXlsx(const QStringList& headers, const QList<QStringList>& rows);
QByteArray buildZuvBrowseXlsx(const QStringList& headers, const ZuvExportRows& rows, const ZuvExportControl& control);

// A4 landscape, margins 24: column 0 is repeated on every page as the key, the others follow in
// groups of six, each group its own run of pages headed title + " — kolone a–b"; "Strana N" at
// the bottom right of every page. `columnWidths`: one positive weight per header (AppError
// "Neispravne širine kolona" otherwise), else the table sizes its columns by their texts.
QByteArray buildZuvBrowsePdf(const QString& title, const QStringList& headers, const ZuvExportRows& rows,
                             const std::optional<QList<qreal>>& columnWidths = std::nullopt,
                             const ZuvExportControl& control = {});

// The column groups of the browse PDF: each the column indexes it shows, key column first.
QList<QList<int>> zuvBrowsePdfColumnGroups(int headerCount);
// The page header of one group.
QString zuvBrowsePdfGroupTitle(const QString& title, const QList<int>& group);

// The file name offered for a browse: every character outside A-Z, a-z, 0-9, "_" and "-" becomes
// "_", then the extension ("Kupci 2025/1" gives Kupci_2025_1.xlsx).
QString zuvExportSuggestedName(const QString& title, bool xlsx);
// The chosen path with the extension added unless it already ends with it (in any case).
QString zuvExportTargetPath(const QString& chosen, bool xlsx);
// Writes through a temporary file that then replaces the target; AppError when it cannot.
void writeZuvExportFile(const QString& path, const QByteArray& bytes);

} // namespace zuv
