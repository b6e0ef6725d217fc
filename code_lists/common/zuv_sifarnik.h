#pragma once

#include "app/local_db/sifarnik_repository.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zuv {

class ZuvCodeListField;
struct ZuvCodeListFieldOptions;

// Whether the subanalytic codes of a ledger account are business partners (blank AMG code) or
// rows of the subanalytics list of the account's AMG kind.
struct ZuvAccountSubanalytic
{
    QString amgCode;

    // The account row's amg, else AMG, as text.
    static ZuvAccountSubanalytic fromAccount(const QVariantMap& account);
    bool usesPartners() const;
    // s_pp for partners, else s_sub.
    QString table() const;
    // The row is the subanalytic with this code for the account (values compared as stored).
    bool accepts(const QVariantMap& row, const QString& code) const;
};

// A further text per row (a price) that the picker shows, widening itself for it.
using ZuvPriceLoader = std::function<QString(const QVariantMap& row)>;

struct ZuvSifarnikOpenOptions
{
    QString accountCode;
    std::optional<QSet<QString>> allowedCodes;
    QString initialCode;
    ZuvPriceLoader priceLoader;
};

// Every screen's way from a legacy code-list table name (s_roba, s_pp, s_kp ...) to a lookup:
// resolving a typed code to its stored form, and opening the right picker. Static operations
// only; the rows come from the repository's memory (or the shared dictionary view), except for
// salespeople (s_kom), which are searched on the server every time.
class ZuvSifarnik
{
public:
    // The entity of a table ("s_roba" -> "roba"), by the table name lower-cased; none for others.
    static std::optional<QString> entityFor(const QString& table);
    // The picker title of an entity; the entity itself when it has no title of its own.
    static QString titleFor(const QString& entity);
    // Lists that keep master rows (blank tip) and detail rows in one table: only master rows are
    // codes a user can type.
    static bool isMasterRowTable(const QString& table);
    // The row's sifra, else SIFRA, as text.
    static QString rowCode(const QVariantMap& row);

    // The code among the rows that the typed text stands for: the exact code, else the code in
    // the table's typed-code format, else the only code that pads to that format. A format failure
    // (no width, too long, failed modulo-11 digit) is thrown.
    static std::optional<QString> resolveRows(const SifarnikRepository& repository, const QString& table,
                                              const QList<QVariantMap>& rows, const QString& typed);
    // The same over memory rows, optionally only over the rows a filter keeps.
    static std::optional<QString> resolveRam(const SifarnikRepository& repository, const QString& table,
                                             const SifarnikRamTable& rows, const QString& typed,
                                             const std::function<bool(qsizetype row)>& keep = {});
    // The same over a whole loaded table: answered from a count of its codes, made once per
    // loaded table, so that no typed code scans the rows.
    static std::optional<QString> resolveRam(const SifarnikRepository& repository, const QString& table,
                                             const std::shared_ptr<const SifarnikRamTable>& rows, const QString& typed);

    // The stored code the typed text stands for, or none. An empty text is the empty code.
    static QCoro::Task<std::optional<QString>> resolve(SifarnikRepository repository, QString table, QString typed,
                                                       QString accountCode = {});
    // resolve, limited to the subanalytic codes of an account.
    static QCoro::Task<std::optional<QString>> resolveSubanalytic(SifarnikRepository repository, QString accountCode,
                                                                  QString typed);
    // All rows of a table: from the shared view when it holds the table, else from memory after
    // the table was made ready for lookups.
    static QCoro::Task<std::shared_ptr<const SifarnikRamTable>> subanalyticRows(SifarnikRepository repository,
                                                                              QString table);
    // Fails with "Konto ne postoji u kontnom planu." when the account is not in the chart.
    static QCoro::Task<ZuvAccountSubanalytic> subanalyticTarget(SifarnikRepository repository, QString accountCode);

    // Opens the right picker for the table and returns the chosen row; none when cancelled,
    // refused or when the calling screen went away meanwhile.
    static QCoro::Task<std::optional<QVariantMap>> open(QWidget* context, SifarnikRepository repository, QString table,
                                                        ZuvSifarnikOpenOptions options = {});

    // The code field: F2 and its search button run the pick action; Enter checks the typed code
    // (through resolve, or the caller's own check) and moves on, or opens the picker.
    static ZuvCodeListField* field(const QString& label, std::function<void()> pick, const ZuvCodeListFieldOptions& options,
                                   QWidget* parent = nullptr);
};

} // namespace zuv
