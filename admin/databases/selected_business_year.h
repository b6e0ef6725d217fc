#pragma once

// The rules of the firm database panel that need no screen: which business years are offered and
// proposed, the ranges of an opening-balance transfer, the refusal text of a code-list copy, and
// which requests a choice of deletions sends.

#include "app/server/admin_requests.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <utility>

namespace zuv::admin {

// Exactly four decimal digits; blanks around make a year invalid.
bool validBusinessYear(const QString& year);

// Why the year cannot be opened, or nothing when it may.
std::optional<QString> selectedBusinessYearProblem(const QString& year, const QStringList& existing);
// The first year from `year` on that does not exist yet (up to 9999), empty when every one does;
// an invalid year comes back unchanged.
QString proposedBusinessYear(const QString& year, const QStringList& existing);
// The latest existing year before `year`, compared as numbers.
std::optional<QString> previousBusinessYear(const QString& year, const QStringList& existing);
// The year a panel starts on: the latest year up to the current one, else the earliest.
QString initialBusinessYear(const QStringList& years, int currentYear);
// The reply's `years` as four-digit texts, in the server's order (numbers become text, blanks
// around are trimmed, anything else is dropped).
QStringList businessYearsOfReply(const QJsonValue& years);

// The target years an opening balance may go to: the existing years after the source, ascending.
QStringList openingBalanceTargetYears(const QStringList& years, const QString& sourceYear);
// The source and target year of an opening balance started on the selected year: into the next
// year when there is one; else into the selected year from the latest one before it (the panel
// stands on a year just opened); none when the firm has neither.
std::optional<std::pair<QString, QString>> openingBalanceYears(const QString& selected, const QStringList& years);
// The order kind an opening balance proposes among the target year's kinds (code, name): the
// preferred code, else the kind named "Početno stanje", else the first; empty without kinds.
QString openingBalanceOrderKind(const QList<std::pair<QString, QString>>& kinds, const QString& preferred);
// A range whose start lies after its end: "Pocetak opsega je veci od kraja.". Codes of digits
// compare as numbers ("9" to "10" is a range), others as text; an empty side is open.
std::optional<QString> openingBalanceRangeProblem(const QString& from, const QString& to);

// A refused code-list copy: the tables after the cause, six to a line; the text as it came when no
// cause or list is in it.
QString copyRefusalText(const QString& text);

// What stopped a code-list copy, by the failure's kind: the server's reason, or no reply in time.
enum class CopyRefusal { Other, YearNotEmpty, TablesMissing, TablesDiffer, TimedOut };
CopyRefusal copyRefusalOf(std::exception_ptr failure);

// The first line of "Kopiranje obustavljeno": what happened, by the refusal's kind.
QString copyRefusalHeadline(CopyRefusal refusal, const QString& year);

// The error's text without a leading "Exception:", trimmed.
QString databaseErrorText(const QString& text);

// The nine deletion choices of the panel.
struct DatabaseDeleteChoices
{
    bool wholeYear = false;
    bool allData = false;
    bool financial = false;
    bool goods = false;
    bool pcCash = false;
    bool erac = false;
    bool zeva = false;
    bool fisk = false;
    bool dictionaries = false;

    bool any() const { return wholeYear || allData || financial || goods || pcCash || erac || zeva || fisk || dictionaries; }
};

enum class DatabaseDeleteChoice { WholeYear, AllData, Financial, Goods, PcCash, Erac, Zeva, Fisk, Dictionaries };

// Ticking the whole year clears the other eight, ticking all data the seven detailed groups.
DatabaseDeleteChoices withDeleteChoice(DatabaseDeleteChoices choices, DatabaseDeleteChoice which, bool on);

// What one run of the deletion sends and says.
struct DatabaseDeletePlan
{
    std::optional<server::BusinessYearDeletion> yearData;
    std::optional<server::FirmWebDataDeletion> webData;
    QStringList labels; // the chosen choices in the confirmation's words
    QString warning;
};

DatabaseDeletePlan databaseDeletePlan(const DatabaseDeleteChoices& choices, bool hasYearDatabase);

} // namespace zuv::admin
