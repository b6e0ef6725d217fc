#pragma once

// The approval's own run of the firm's VAT calculation: the snapshot this server made of the
// period (the rows exactly as they were fingerprinted), the firm's programs, VAT parameter file,
// POPDV.INI and PPPDV.INI from the served tree, the options and answers the workstation ran
// with; what it would write into the ledger is compared with the changes the workstation sent, and
// its table with the DBF the workstation would seal.

#include "vat/engine/pdv_calculation_result.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zuv::appserver::pdv {

struct Recalculation
{
    // The snapshot's closing data, its order headers and its ledger rows as sent.
    QJsonObject data;
    QJsonArray headers;
    std::vector<QByteArray> ledger;
    QStringList fingerprints;
    // The served tree (with APL and SYS) and the firm's and user's ids in it.
    QString assets;
    QString firmId;
    QString userId;
    QString posGod;
    QString configFile;
    QString configText;
    // "options": the four options as sent (missing ones at the page's defaults); "answers": each
    // question the workstation's run asked, {question, answer}, in order.
    QJsonObject options;
    QJsonArray answers;
};

// What the server's own run made: what it would write into the ledger, as the workstation sends
// it (pdvLedgerChanges), its table as the DBF the period is sealed with, and the whole result the
// sealed prints are made from.
struct Recalculated
{
    QJsonArray changes;
    QByteArray dbf;
    std::shared_ptr<const PdvCalculationResult> result;
};

// Throws HttpError 409 with the calculation's own failure.
Recalculated recalculate(const Recalculation& run);

// The first row where the run's changes and `sent` differ, as a text naming the row, the field and
// both values, or none when they agree.
std::optional<QString> changesDifference(const QJsonArray& made, const QJsonArray& sent);

} // namespace zuv::appserver::pdv
