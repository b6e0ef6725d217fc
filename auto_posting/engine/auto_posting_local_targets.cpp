/*
 * Decides into which posting order each document of a batch goes: an existing order of the same
 * kind, or a new one with the next free number. Documents are taken in the given order and share
 * one state, so an order made for one document can be chosen for those after it. A document that
 * cannot be placed gets an error entry and the batch goes on. Days are first brought to ISO text,
 * which lets them be compared as plain strings. The labels shown to the operator are worked out
 * afterwards from the finished list of targets.
 */
#include "auto_posting/engine/auto_posting_local_targets.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <map>

namespace zuv {

namespace {

using Engine = AutoPostingLocalEngine;

// Throws the one type that localPostingTargets catches, so a call here ends the current document
// and not the batch.
[[noreturn]] void fail(const QString& message)
{
    throw AutoPostingError(message);
}

// An order a document could go into, read from a header or made during the batch. The day is ISO
// text where it could be read, and a blank status means that the order is still open.
struct Candidate
{
    QString nalog;
    QString day;
    QString status;
};

// Brings a number to the five-character form in which orders are compared, so "12" and "   12" are
// the same order. A longer number is not cut.
QString padded(const QString& number)
{
    return number.trimmed().rightJustified(5, u' ');
}

// Gives an invalid date for text that is not ISO, so callers have to check isValid().
QDate dateOf(const QString& day)
{
    return QDate::fromString(day, Qt::ISODate);
}

// One more than the largest number, counting closed orders too and skipping those that are not
// numeric. Gaps are not filled: 3 and 7 give "    8", and an empty list gives "    1".
QString nextNumber(const std::vector<Candidate>& candidates)
{
    qint64 largest = 0;
    for (const Candidate& candidate : candidates) {
        bool ok = false;
        const qint64 number = candidate.nalog.trimmed().toLongLong(&ok);
        if (ok)
            largest = std::max(largest, number);
    }
    // The order number has five characters: a sixth digit would not fit any order list.
    if (largest + 1 > kMaxPostingOrderNumber)
        fail(QStringLiteral("Nema slobodnog broja naloga: sledeći broj bi bio veći od %1.").arg(kMaxPostingOrderNumber));
    return padded(QString::number(largest + 1));
}

// Lives for one call of localPostingTargets. An order made for a document is added here, and so
// the next number moves on within the batch.
struct BatchState
{
    // Keyed by destination and order kind.
    std::map<std::pair<QString, QString>, std::vector<Candidate>> candidates;
    // Padded numbers of the orders that have entries or were given to a document of this batch.
    // The "empty" method passes over them.
    std::map<std::pair<QString, QString>, QSet<QString>> taken;
};

// Places one document. A bank statement goes by its own number, a "selected" document by the
// operator's number, and the rest by the order method. The state changes only after the last
// check, so a document that fails leaves no order behind.
ZuvRecord resolve(const ZuvRecord& document, BatchState& state,
                  const QHash<QString, std::vector<PostingOrderHeader>>& headers)
{
    const QString destination = Engine::s(apGet(document, u"destination"));
    const QString source = Engine::s(apGet(document, u"source"));
    const bool bank = source == QLatin1String("BANK");
    // A bank statement is never treated as selected, since its number has to be that of the
    // statement.
    const bool selected = Engine::s(apGet(document, u"mode")) == QLatin1String("selected") && !bank;
    const QString kind = Engine::s(apGet(document, selected ? u"target_vnal" : u"vnal"));
    const QString day = postingDay(apGet(document, u"datum"));
    const QString documentDay = postingDay(apGet(document, u"document_date"));
    // Any destination other than "F" counts as goods and shares the orders under "R", while the
    // result keeps the destination as it was given.
    const bool goods = destination != QLatin1String("F");
    const std::pair<QString, QString> key{goods ? QStringLiteral("R") : QStringLiteral("F"), kind};
    // Filled once for each destination and kind. Reading the headers again would lose the orders
    // added for earlier documents.
    if (!state.candidates.count(key)) {
        std::vector<Candidate>& list = state.candidates[key];
        QSet<QString>& taken = state.taken[key];
        for (const PostingOrderHeader& header : headers.value(key.first)) {
            if (header.vnal.trimmed() != kind.trimmed())
                continue;
            list.push_back({header.nalog, postingDay(ZuvValue(header.datum)), header.status});
            if (header.filled)
                taken.insert(padded(header.nalog));
        }
        // Highest number first, which the search below relies on. As text this works for
        // right-aligned numbers, because a blank sorts before a digit: "   12" comes before "
        // 9".
        std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.nalog > b.nalog; });
    }
    std::vector<Candidate>& candidates = state.candidates[key];
    QSet<QString>& taken = state.taken[key];

    const Candidate* chosen = nullptr;
    Candidate made;
    if (bank) {
        static const QRegularExpression kStatement(QStringLiteral("^[0-9]{1,5}$"));
        const QString statement = Engine::s(apGet(document, u"statement_number"));
        if (goods || !kStatement.match(statement).hasMatch())
            fail(QStringLiteral("Izvod nema ispravan broj finansijskog naloga."));
        if (document->find(u"target_vnal") && Engine::s(apGet(document, u"target_vnal")) != kind)
            fail(QStringLiteral("Vrsta naloga izvoda mora odgovarati računu banke."));
        const QString number = padded(statement);
        if (!dateOf(documentDay).isValid())
            fail(QStringLiteral("Izvod nema ispravan datum."));
        if (document->find(u"nalog") && padded(Engine::s(apGet(document, u"nalog"))) != number)
            fail(QStringLiteral("Broj naloga mora biti jednak broju izvoda."));
        std::vector<const Candidate*> same;
        for (const Candidate& candidate : candidates) {
            if (padded(candidate.nalog) == number)
                same.push_back(&candidate);
        }
        // An existing order can take the statement only if it is the single one with that number,
        // still open and of the statement's date.
        if (same.size() > 1 || (same.size() == 1 && (!same.front()->status.trimmed().isEmpty() || same.front()->day != documentDay)))
            fail(QStringLiteral("Postojeći nalog izvoda je ozvaničen ili ima drugi datum."));
        if (same.empty() && taken.contains(number))
            fail(QStringLiteral("Nalog izvoda ima stavke bez zaglavlja."));
        if (same.size() == 1)
            chosen = same.front();
        else
            made = {number, documentDay, QString()};
    } else if (selected) {
        const QString number = Engine::s(apGet(document, u"nalog"));
        std::vector<const Candidate*> same;
        for (const Candidate& candidate : candidates) {
            if (candidate.nalog.trimmed() == number.trimmed())
                same.push_back(&candidate);
        }
        if (same.size() > 1 || (same.size() == 1 && !same.front()->status.trimmed().isEmpty()))
            fail(QStringLiteral("Izabrani nalog nije dostupan u lokalnoj kopiji."));
        // A number without an order here is not an error: the order is then made with that number,
        // dated by the document or, if that date is empty, by the posting day.
        if (same.size() == 1)
            chosen = same.front();
        else
            made = {padded(number), documentDay.isEmpty() ? day : documentDay, QString()};
    } else {
        const QString method = Engine::s(apGet(document, u"order_method"));
        if (method != QLatin1String("last") && method != QLatin1String("date") && method != QLatin1String("empty"))
            fail(QStringLiteral("Nepoznat metod izbora naloga."));
        // Runs from the highest number down and stops at the first closed order. With 12 open but
        // too early, 11 closed and 10 open, order 10 is not considered and a new one is made.
        for (const Candidate& candidate : candidates) {
            if (!candidate.status.trimmed().isEmpty())
                break;
            // An order may be later than the posting day but not earlier. "last" takes the first
            // that passes, "date" also wants the same day, and "empty" one without entries.
            if (candidate.day < day)
                continue;
            if (goods && candidate.day < documentDay)
                continue;
            if (method == QLatin1String("date") && candidate.day != day)
                continue;
            if (method == QLatin1String("empty") && taken.contains(padded(candidate.nalog)))
                continue;
            chosen = &candidate;
            break;
        }
        // A new goods order takes the later of the two days: posting on 10 July a document of 12
        // July gives an order of 12 July.
        if (!chosen)
            made = {nextNumber(candidates), goods && documentDay > day ? documentDay : day, QString()};
    }
    const Candidate target = chosen ? *chosen : made;
    if (goods && !bank) {
        const QDate documentDate = dateOf(documentDay);
        const QDate orderDate = dateOf(target.day);
        if (!documentDate.isValid() || !orderDate.isValid())
            fail(QStringLiteral("Neispravan datum robnog dokumenta ili naloga."));
        // The year must match as well, so a document of 31 December cannot go into an order of 2
        // January although it is the earlier one.
        if (documentDate > orderDate || documentDate.year() != orderDate.year())
            fail(QStringLiteral("Datum robnog dokumenta je posle datuma predloženog naloga."));
    }
    // Placed in front, so the next document of the same kind meets the new order first.
    if (!chosen)
        candidates.insert(candidates.begin(), made);
    taken.insert(padded(target.nalog));
    ZuvRecord result = zuvNewRecord();
    result->set(QStringLiteral("destination"), destination);
    result->set(QStringLiteral("vnal"), kind);
    result->set(QStringLiteral("nalog"), target.nalog);
    result->set(QStringLiteral("datum"), postingDay(ZuvValue(target.day)));
    result->set(QStringLiteral("operation"), chosen ? QStringLiteral("append") : QStringLiteral("new"));
    return result;
}

} // namespace

// Returns text it cannot read as a date unchanged, so the caller's own check can refuse it.
// Besides ISO dates and times it takes the day at the start of a text such as "15.07.2026 10:30",
// giving "2026-07-15".
QString postingDay(const ZuvValue& value)
{
    if (value.isDate())
        return value.date().toString(Qt::ISODate);
    const QString text = Engine::s(value);
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid()) {
        const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
        if (time.isValid())
            date = time.date();
    }
    if (!date.isValid() && text.size() >= 10 && text.at(2) == u'.' && text.at(5) == u'.')
        date = QDate::fromString(text.left(10), QStringLiteral("dd.MM.yyyy"));
    return date.isValid() ? date.toString(Qt::ISODate) : text;
}

// Gives one entry for each document, in the same order. That order matters, as earlier documents
// decide which orders later ones find.
ZuvList localPostingTargets(const ZuvList& documents, const QHash<QString, std::vector<PostingOrderHeader>>& headers)
{
    BatchState state;
    ZuvList results;
    for (const ZuvValue& document : documents) {
        ZuvRecord entry = zuvNewRecord();
        try {
            const ZuvRecord target = resolve(document.isRecord() ? document.record() : apMap(), state, headers);
            entry->set(QStringLiteral("ok"), true);
            entry->set(QStringLiteral("target"), target);
        } catch (const AutoPostingError& e) {
            // One document's problem fails only that document; the state keeps what others added.
            entry->set(QStringLiteral("ok"), false);
            entry->set(QStringLiteral("error"), e.message());
        }
        results.emplace_back(std::move(entry));
    }
    return results;
}

// Labels an order and not the single step. If two documents go into a new order, the first target
// says "new" and the second "append", yet both are shown as "Novi". This is why the new orders are
// collected in a pass of their own.
QStringList postingOrderDisplayOperations(const ZuvList& targets)
{
    auto triple = [](const ZuvValue& target) {
        return QStringList{Engine::s(apGet(target, u"destination")), Engine::s(apGet(target, u"vnal")),
                           Engine::s(apGet(target, u"nalog"))}
            .join(QChar(0x1F));
    };
    QSet<QString> created;
    for (const ZuvValue& target : targets) {
        if (target.isRecord() && Engine::s(apGet(target, u"operation")) == QLatin1String("new"))
            created.insert(triple(target));
    }
    QStringList labels;
    // A value that is not a record still gets an empty label, so labels and targets stay matched
    // by position.
    for (const ZuvValue& target : targets) {
        if (!target.isRecord())
            labels << QString();
        else
            labels << (created.contains(triple(target)) ? QStringLiteral("Novi") : QStringLiteral("Dopuna"));
    }
    return labels;
}

} // namespace zuv
