#pragma once

// The VAT export tree of a firm: the export root (the preference "pdv-export-root:" + firm id,
// else ZUVWEB in the user's documents), a period's calculation folder (PDF_BOOK/<firm>/<year>/M03 or
// K1), files written only when they changed with their earlier content kept in
// "prethodne_verzije", and the prepared reports of an unapproved calculation in "pripremljeni".

#include "platform/zuv_ordered_json.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

namespace zuv {

QString pdvExportRoot(const QString& firmId);
// Created with its parents.
QString pdvCalculationFolder(const QString& firmId, QDate from, QDate to);
// "M" + month for a whole month, "K" + quarter for a whole quarter, else "P" + its two dates (yyyyMMdd-yyyyMMdd).
QString pdvPeriodFolderName(QDate from, QDate to);
// Nothing written when the bytes are the same; a changed file's earlier content moves to
// "prethodne_verzije" under "<microseconds>_<name>"; the new bytes go through a temporary file.
void pdvWriteVersionedFile(const QString& target, const QByteArray& bytes);
// The PDF in "pripremljeni" of the period's folder, with its side file (calculation_sha256,
// sha256, source_sha256, source_documents, and for the recapitulation what it ran with) when a
// calculation hash is given.
void pdvStorePreparedReport(const QString& firmId, QDate from, QDate to, const QString& name, const QByteArray& pdf,
                            const std::optional<QString>& calculationHash, const std::optional<QString>& sourceHash = {},
                            const std::optional<ZuvJsonValue>& sourceDocuments = {},
                            const std::optional<ZuvJsonMap>& recapitulation = {});

class PdvWorkflowRuntime;

// The recapitulation dialog's filing of a run's report: a prepared report of the period, tied to
// the run's calculation, sources and documents.
void pdvStoreWorkflowReport(const QString& firmId, QDate from, QDate to, const QString& name, const QByteArray& pdf,
                            PdvWorkflowRuntime& run);

} // namespace zuv
