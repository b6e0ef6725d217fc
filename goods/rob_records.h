#pragma once

// The typed values the goods client reads from the server's replies. Every reading takes a map
// whose keys are already in lower case (RobApi lowers them) and never fails on a missing or
// badly typed field: each field has its default. Amounts and quantities are exact decimals from
// the reply to the screen.

#include "legacy/interpreter/zuv_number.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace zuv {

// ---- reading rules ----

// The value's text; absent or null give "". Numbers in their shortest form.
QString robText(const QJsonValue& value);
// True only for the JSON truth value true.
bool robTruth(const QJsonValue& value);
// A JSON number's integer part; else its text (null read as "0") as a decimal integer; 0 when that fails.
qint64 robInteger(const QJsonValue& value);
// A JSON number as the shortest decimal that reads back as it; else its text with "," read as "."
// (null read as ""); 0 when that fails. "1.234,5" is no number and reads 0.
ZuvNumber robNumber(const QJsonValue& value);
// A row value as text; an invalid or null value gives "".
QString robVariantText(const QVariant& value);
// An amount of a row as the goods screens read it: a number as it is, a text with "," as the
// decimal mark; 0 for anything else (so "1.234,56" counts as 0).
ZuvNumber robAmount(const QVariant& value);
// The value of the first key present and not null, in the order given.
QJsonValue robFirst(const QJsonObject& row, std::initializer_list<const char*> keys);
// The object with every key in lower case.
QJsonObject robLowerKeys(const QJsonObject& object);

// The one truth rule of the goods check boxes stored as text: "1", "D", "T", "Y" in either case
// and the character with code 1 are true (blanks around them do not count); anything else is false.
bool robCheckboxTrue(const QString& text);
bool robCheckboxTrue(const QVariant& value);

// ---- records ----

struct RobVrstaNaloga
{
    QString vnal;
    QString naziv;
    QString vnalGlk;
    qint64 nalogCount = 0;
    static RobVrstaNaloga fromJson(const QJsonObject& row);
};

struct RobNalog
{
    QString vnal;
    QString nalog;
    QString datum;
    QString status;
    qint64 docCount = 0;
    qint64 ozvCount = 0;
    // The header's revision as the list read it: an edit sends it back (0 when the server named none).
    qint64 revision = 0;
    static RobNalog fromJson(const QJsonObject& row);
};


struct RobDokument
{
    QVariantMap links;
    QString eracMark;
    QString zevaMark;
    QString fiscalMark;
    QString fiscalNumber;
    bool sefLinked = false;
    QString fiscalSalesId;
    QString vnal;
    QString nalog;
    QString vrsta;
    QString sifoj;
    QString broj;
    QString status;
    bool canUnpost = false;
    QString dokument;
    QString sifpp;
    QString partnerNaziv;
    QString datum;
    QString brdok;

    // Throws ReplyFormatError for a `links` that is not an object.
    static RobDokument fromJson(const QJsonObject& row);
    // "code, name", or the one of them that is not empty.
    QString partnerDisplay() const;
    // The status and a blank when there is one, then the warehouse code without NUL characters.
    QString magacinDisplay() const;
    // Same kind, warehouse and number.
    bool sameKey(const QString& vrsta, const QString& sifoj, const QString& broj) const;
};

struct RobDokumentKey
{
    QString vrsta;
    QString sifoj;
    QString broj;
    static RobDokumentKey fromJson(const QJsonObject& reply);
    // The document of this key, to select it in a list (kind and number trimmed).
    RobDokument document() const;
};

struct RobMagacin
{
    QString sifra;
    QString naziv;
    static RobMagacin fromJson(const QJsonObject& row);
    QString displayText() const;
};

struct RobPartner
{
    QString sifra;
    QString naziv;
    static RobPartner fromJson(const QJsonObject& row);
};

struct RobInitInfo
{
    QList<RobMagacin> magacini;
    QList<RobPartner> partneri;
    static RobInitInfo fromJson(const QJsonObject& reply);
};

struct RobLookupRow
{
    QString sifra;
    QString naziv;
    QString jm;
    static RobLookupRow fromJson(const QJsonObject& row);
};
using RobArtikal = RobLookupRow;

struct RobDocumentType
{
    QString oznaka;
    QString naziv;
    static RobDocumentType fromJson(const QJsonObject& row);
    QString displayText() const;
};

struct RobKarticaRow
{
    QString sifra, vrsta, magacin, broj, dokument, datum, dtLast, brojDok, partner, nalog;
    QString eracInvoiceId, eracDirection, eracBrdok, eracPartner, eracPib, eracEserv, eracStatus;
    ZuvNumber ulaz, izlaz, stanje, cena, duguje, potrazuje, saldo, rucUlaz, rucIzlaz, rabatUlaz, rabatIzlaz;
    static RobKarticaRow fromJson(const QJsonObject& row);
    bool hasErac() const { return !eracInvoiceId.trimmed().isEmpty(); }
};

struct RobLagerRow
{
    QString sifra, naziv, jm;
    ZuvNumber ulaz, izlaz, stanje, cena, duguje, potrazuje, saldo;
    QString acquisitionDate, activationDate;
    ZuvNumber amortizationRate, taxRate;
    qint64 brojac = 0;
    static RobLagerRow fromJson(const QJsonObject& row);
};

struct RobLagerReport
{
    bool assets = false;
    QList<RobLagerRow> rows;
    static RobLagerReport fromJson(const QJsonObject& reply);
};

// One item column of a goods document as the server describes it.
struct RobDynamicColumn
{
    QString field;
    QString title;
    double width = 120; // pixels, not an amount
    bool numeric = false;
    int decimals = 2;
    QString tipField;
    QString tipModes;

    static RobDynamicColumn fromJson(const QJsonObject& row);
    static RobDynamicColumn make(const QString& field, const QString& title, double width, bool numeric, int decimals);
    // The display text of one value of the column.
    QString format(const QVariant& value) const;
    QString formatRow(const QVariantMap& row) const;
};

struct RobDocumentDetail
{
    QVariantMap header;
    QList<RobDynamicColumn> columns;
    QList<QVariantMap> rows;
    QMap<QString, QString> fieldLabels;
    QVariantMap totals;
    QMap<QString, QVariantMap> itemTotals;
    QList<QVariantMap> taxRates;
    QString defMag;
    QString defUs;

    // From the reply object with its top-level keys as sent.
    static RobDocumentDetail fromJson(const QJsonObject& reply);
    // The columns when the server sends none, from the items and the kind's and warehouse's settings.
    static QList<RobDynamicColumn> fallbackColumns(const QList<QVariantMap>& rows, const QString& defUs, const QString& defMag);
};

} // namespace zuv
