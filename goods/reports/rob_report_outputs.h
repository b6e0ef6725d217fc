#pragma once

// The documents of the stock card and the stock list: a PDF (A4 landscape, the firm's header on
// every page, "Datum izrade" and "Strana n/m" in the footer) and a one-sheet workbook. Both cover
// every loaded row in the server's order, whatever the screen filters or sorts. Pure work on
// copies of the rows, so a page may build them on a worker thread.

#include "goods/rob_records.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace zuv {

struct AppSession;

// The firm lines of a PDF header.
struct RobFirmHeader
{
    QString name, pib, adresa, mesto;
    static RobFirmHeader of(const AppSession& session);
};

// "dd.MM.yyyy HH:mm".
QString robOutputDateTime(const QDateTime& moment);

// The officialization time of a card row: "dd.MM.yyyy\nHH:mm:ss" from the first 14 digits of
// the text (yyyyMMddHHmmss); a text with fewer digits unchanged.
QString robFormatDtLast(const QString& text);

struct RobKarticaOutput
{
    RobFirmHeader firm;
    QString sifra, naziv, jm;
    QString context;       // the caption captured at load time
    QDate datumOd, datumDo; // as the parameters stand now
    bool kolonaDatumaPromene = false;
    bool rucRabat = false;
    QList<RobKarticaRow> rows;
    QDateTime madeAt = QDateTime::currentDateTime();
};

// The column titles and one row's texts, as in both documents.
QStringList robKarticaOutputHeaders(bool kolonaDatumaPromene, bool rucRabat);
QStringList robKarticaOutputCells(const RobKarticaRow& row, bool kolonaDatumaPromene, bool rucRabat);
// "Kartica_robe_" + code + "_" + business year.
QString robKarticaBaseName(const QString& sifra, const QString& posGod);

QByteArray robKarticaPdf(const RobKarticaOutput& card);
QByteArray robKarticaXlsx(const RobKarticaOutput& card);

struct RobLagerOutput
{
    RobFirmHeader firm;
    bool assets = false;
    bool counter = false;
    QString context;    // the caption captured at load time
    QString periodText; // the period as set now: "dd.MM.yyyy - dd.MM.yyyy"
    QList<RobLagerRow> rows;
    QDateTime madeAt = QDateTime::currentDateTime();
};

// "LISTA OSNOVNIH SREDSTAVA" or "LAGER LISTA".
QString robLagerTitle(bool assets);
QString robLagerBaseName(const QString& posGod);
// The PDF body: one row of texts per loaded row, then the totals row.
QList<QStringList> robLagerPdfRows(const RobLagerOutput& list);

QByteArray robLagerPdf(const RobLagerOutput& list);
// Amounts and quantities as number cells ("#,##0.00" and "#,##0.000"), the totals row last.
QByteArray robLagerXlsx(bool assets, bool counter, const QString& firmName, const QString& periodText, const QList<RobLagerRow>& rows);

} // namespace zuv
