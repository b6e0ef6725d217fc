/*
 * Groups stored mail item rows into the messages the intake list shows, and holds the rules for
 * filtering, choosing and recognising them. Rows with the same mailbox, validity and uid become
 * one message, whose kind, firms, years, status and detail are gathered from those rows. Grouping
 * and filtering exist twice, over QVariantMap rows and over typed EmailItem rows. Both groupings
 * share the status and detail helpers, but each has its own counting loop, and each filter its own
 * tests, so such a change has to be made in pairs. The combined run at the end downloads, reloads
 * and then checks the messages visible by that time.
 */
#include "mail/email_messages.h"

#include "mail/email_operation.h"
#include "mail/email_reading_store.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace zuv::mail {
namespace {

// A missing column reads as an empty text, so callers treat absent and empty alike.
QString text(const QVariantMap& row, const char* field) { return row.value(QLatin1String(field)).toString(); }

// Takes the number 1, the text "1" even with spaces around it, and a bool, whose text form is
// "true". An absent value counts as false.
bool isOne(const QVariant& v) { return v.toString().trimmed() == u"1" || v.toString() == u"true"; }

// Stored texts carry no zone; a bare date counts as its midnight.
QDateTime parseIso(const QString& value)
{
    const QString trimmed = value.trimmed();
    QDateTime moment = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!moment.isValid()) {
        // The length test keeps a date with an unreadable time after it from passing as midnight:
        // "2025-01-15Tabc" stays invalid. Callers have to test isValid before they use the result.
        const QDate day = QDate::fromString(trimmed.left(10), Qt::ISODate);
        if (day.isValid() && trimmed.size() == 10)
            moment = QDateTime(day, QTime(0, 0));
    }
    return moment;
}

// Keeps the order first seen, which becomes the order of the joined texts. Empty values are
// dropped, so a row without a firm leaves no stray comma in the message.
void appendOnce(QStringList& list, const QString& value)
{
    if (!value.isEmpty() && !list.contains(value))
        list.append(value);
}

// The year a row's document belongs to and whether it is in the container; none without one.
struct YearBasis
{
    // Held as text because the JSON may give it as a number or a string, and it is only compared
    // and shown.
    QString year;
    bool inContainer = false;
};

// The source of the year depends on where the row stands. In the container it is the target year,
// then the posting year, then the document's own date. Elsewhere a BANK row takes its document
// date and a FISK row the session year, whatever its receipt says: a 2023 receipt in session 2024
// gives 2024.
std::optional<YearBasis> businessYearBasis(const QString& kind, const QString& documentJson, const QString& status, const QString& sessionYear)
{
    // An empty text ends here while "{}" goes on, so an unchecked FISK row holding "{}" still gets
    // the session year.
    if ((kind != u"BANK" && kind != u"FISK") || documentJson.isEmpty())
        return std::nullopt;
    QJsonObject document;
    // The column's default, the document of every row not yet checked: nothing in it to read.
    if (documentJson != u"{}") {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(documentJson.toUtf8(), &error);
        // A valid array such as [1] parses without an error, so the object test is needed as well.
        // A broken document gives no year even to a FISK row that would take the session year.
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return std::nullopt;
        document = doc.object();
    }
    // A missing or wrongly typed value becomes an empty object here, so the look-ups below give an
    // empty year and fall through to the next source.
    const QJsonObject target = document.value("email_target").toObject();
    const QJsonObject acceptance = document.value("email_acceptance").toObject();
    // A duplicate counts as being in the container, as it does in the counts of both emailMessages
    // overloads; the three places have to agree.
    const bool inContainer = status == u"CONTAINER" || status == u"DUPLICATE";
    const auto dated = [&] {
        // BANK documents carry a plain date, FISK ones an iso text inside pfr_vreme, so
        // "2023-05-01T10:00:00" gives 2023. An unreadable date gives an empty year.
        const QString dateText =
            kind == u"BANK" ? document.value("date").toString() : document.value("pfr_vreme").toObject().value("iso").toString();
        const QDateTime date = parseIso(dateText);
        return date.isValid() ? QString::number(date.date().year()) : QString();
    };
    // Both 2023 and "2023" become the same text. A missing value becomes an empty one, which the
    // isEmpty tests below take as a sign to try the next source.
    auto yearOf = [](const QJsonValue& v) { return v.isDouble() ? QString::number(v.toInteger()) : v.toString(); };
    QString year;
    if (inContainer) {
        year = yearOf(target.value("year"));
        if (year.isEmpty())
            year = yearOf(acceptance.value("posting_year"));
        if (year.isEmpty())
            year = dated();
    } else if (kind == u"BANK") {
        year = dated();
    } else {
        year = sessionYear;
    }
    // Without a year there is no basis at all, so the caller shows an empty text and not a suffix
    // standing alone.
    if (year.isEmpty())
        return std::nullopt;
    return YearBasis{year, inContainer};
}

QString businessYearText(const YearBasis& basis)
{
    return basis.year + (basis.inContainer ? QStringLiteral(" (u kontejneru)") : QStringLiteral(" (predlog)"));
}

QString businessYearOf(const QString& kind, const QString& documentJson, const QString& status, const QString& sessionYear)
{
    const std::optional<YearBasis> basis = businessYearBasis(kind, documentJson, status, sessionYear);
    return basis ? businessYearText(*basis) : QString();
}

// The first test that holds wins, so their order is the rule. One waiting, one failed and one row
// in the container give REVIEW; without the waiting row they give PARTIAL, and without the one in
// the container FAILED.
QString messageStatus(int waiting, int failed, int inContainer, bool noKind, bool anyDownloaded)
{
    if (waiting >= 1)
        return QStringLiteral("REVIEW");
    if (failed >= 1)
        return inContainer >= 1 ? QStringLiteral("PARTIAL") : QStringLiteral("FAILED");
    if (inContainer >= 1)
        return QStringLiteral("CONTAINER");
    // Reached only when no row waits, has failed or is in the container. A single downloaded row
    // is enough for DOWNLOADED, even beside companion rows.
    if (noKind)
        return anyDownloaded ? QStringLiteral("DOWNLOADED") : QStringLiteral("UNRECOGNIZED");
    return QStringLiteral("CHECKED");
}

// The counts overlap and need not add up to the number of rows: a single recognised document in
// the container counts under recognized, inContainer and candidates.
QString messageDetail(int recognized, int inContainer, int waiting, int failed, int candidates)
{
    // One pass over the text: a reload forms this for every message.
    return QStringLiteral("Prepoznato: %1 · U kontejneru/već postoji: %2 · Čeka potvrdu: %3 · Greške: %4 · Kandidati: %5")
        .arg(QString::number(recognized), QString::number(inContainer), QString::number(waiting), QString::number(failed),
             QString::number(candidates));
}

} // namespace

// Works on a message too, because emailMessages starts each message as a copy of its first row and
// leaves these three columns alone. The typed overload builds the same text from fields, so the
// format has to change in both places.
QString emailMessageKey(const QVariantMap& row)
{
    return text(row, "mailbox_key") + u'|' + text(row, "uid_validity") + u'|' + QString::number(row.value("uid").toLongLong());
}

// An unknown code gives an empty text, which the gathering of kinds drops. A recognised row of
// kind OTHER therefore raises the recognized count but leaves its message without a kind.
QString emailKind(const QVariant& code)
{
    static const QHash<QString, QString> names{{"BANK", "Izvod"}, {"FISK", "Fiskalni"}, {"RIZUZ", "RI-ZUZ"}};
    return names.value(code.toString());
}

// Unlike emailKind, this hands back an unknown code as it is, so a status without a text here
// still shows in the list.
QString emailStatus(const QVariant& code)
{
    static const QHash<QString, QString> texts{
        {"DOWNLOADED", "Preuzeto"},        {"CONTAINER", "U kontejneru"}, {"FAILED", "Greška obrade"},
        {"DOWNLOAD_ERROR", "Greška preuzimanja"}, {"UNRECOGNIZED", "Neprepoznato"}, {"COMPANION", "Prateći fajl"},
        {"DUPLICATE", "Već postoji"},      {"RESOLVED", "Otklonjeno"},    {"CHECKED", "Prepoznato"},
        {"REVIEW", "Čeka potvrdu"},        {"PARTIAL", "Delimično obrađeno"},
    };
    const QString c = code.toString();
    return texts.value(c, c);
}

QList<QVariantMap> emailMessages(const QList<QVariantMap>& rows)
{
    // A QHash keeps no order, so the keys are noted separately as they first appear. The rows of
    // one message may lie apart in the input.
    QStringList order;
    QHash<QString, QList<QVariantMap>> groups;
    for (const QVariantMap& row : rows) {
        const QString key = emailMessageKey(row);
        if (!groups.contains(key))
            order.append(key);
        groups[key].append(row);
    }
    QList<QVariantMap> messages;
    messages.reserve(order.size());
    for (const QString& key : order) {
        const QList<QVariantMap>& children = groups[key];
        // The message begins as a copy of its first row, so subject, sender and arrival time come
        // from there. The inserts below replace the columns that sum up the group; the row's own
        // id survives only in children.
        QVariantMap message = children.first();
        QStringList kinds, firms, years;
        int recognized = 0, inContainer = 0, waiting = 0, failed = 0, candidates = 0;
        bool anyDownloaded = false;
        QVariantList list;
        for (const QVariantMap& row : children) {
            list.append(row);
            const QString status = text(row, "status");
            if (isOne(row.value("recognized"))) {
                ++recognized;
                appendOnce(kinds, emailKind(row.value("kind")));
            }
            if (status == u"CONTAINER" || status == u"DUPLICATE")
                ++inContainer;
            if (status == u"REVIEW")
                ++waiting;
            if (status == u"FAILED" || status == u"DOWNLOAD_ERROR")
                ++failed;
            if (isOne(row.value("is_document")))
                ++candidates;
            anyDownloaded = anyDownloaded || status == u"DOWNLOADED";
            appendOnce(firms, text(row, "firm_id"));
            // The year is read from the row and not worked out here, so a caller that wants it has
            // to insert business_year before grouping.
            appendOnce(years, text(row, "business_year"));
        }
        message.insert("id", key);
        message.insert("children", list);
        message.insert("kind", kinds.join(QStringLiteral(", ")));
        message.insert("firm_id", firms.join(QStringLiteral(", ")));
        message.insert("business_year", years.join(QStringLiteral(", ")));
        // Follows the named kinds and not the recognized count, the same rule as
        // EmailMessage::recognized().
        message.insert("recognized", !kinds.isEmpty());
        message.insert("status", messageStatus(waiting, failed, inContainer, kinds.isEmpty(), anyDownloaded));
        message.insert("detail", messageDetail(recognized, inContainer, waiting, failed, candidates));
        messages.append(message);
    }
    return messages;
}

namespace {

// The distinct non-empty texts of a message's rows in the order first seen. Nearly every message
// has one, which is handed back shared rather than joined into a new string.
struct FewTexts
{
    // Empty until the first value arrives. The typed emailMessages also tests it to learn whether
    // any kind was named.
    QString first;
    QStringList more;

    // Adding "5", "5", "4" leaves "5" in first and "4" in more, which joined() gives as "5, 4".
    void add(const QString& value)
    {
        if (value.isEmpty() || value == first)
            return;
        if (first.isEmpty())
            first = value;
        else if (!more.contains(value))
            more.append(value);
    }
    QString joined() const { return more.isEmpty() ? first : (QStringList{first} + more).join(QStringLiteral(", ")); }
};

// The same few texts made again for thousands of rows (a year and its basis, a message's summary
// of counts), made once per reload and then shared.
class ReloadTexts
{
public:
    explicit ReloadTexts(QString sessionYear)
        : m_sessionYear(std::move(sessionYear))
    {}

    QString businessYear(const EmailItem& row)
    {
        const std::optional<YearBasis> basis = businessYearBasis(row.kind, row.documentJson, row.status, m_sessionYear);
        if (!basis)
            return {};
        // Year and place together pick the text, since 2024 as a proposal and 2024 in the
        // container read differently. A plain search is enough for the few pairs that occur.
        for (const Year& seen : m_years) {
            if (seen.inContainer == basis->inContainer && seen.year == basis->year)
                return seen.text;
        }
        m_years.append({basis->year, basis->inContainer, businessYearText(*basis)});
        return m_years.last().text;
    }

    QString detail(int recognized, int inContainer, int waiting, int failed, int candidates)
    {
        // Each count gets twelve bits of the key, so it has to lie between 0 and 4095. A larger
        // one would spill into its neighbour and fetch another message's text, so such counts have
        // their text made without the table.
        const auto fits = [](int n) { return n >= 0 && n < 0x1000; };
        if (!fits(recognized) || !fits(inContainer) || !fits(waiting) || !fits(failed) || !fits(candidates))
            return messageDetail(recognized, inContainer, waiting, failed, candidates);
        // The counts 1, 1, 0, 0, 1 give 2^48 + 2^36 + 1. The five fields take sixty bits and do
        // not overlap, so different counts within the range have different keys.
        const quint64 key = quint64(recognized) << 48 | quint64(inContainer) << 36 | quint64(waiting) << 24 | quint64(failed) << 12
                            | quint64(candidates);
        auto found = m_details.constFind(key);
        if (found == m_details.cend())
            found = m_details.insert(key, messageDetail(recognized, inContainer, waiting, failed, candidates));
        return *found;
    }

private:
    struct Year
    {
        QString year;
        bool inContainer;
        QString text;
    };
    QString m_sessionYear;
    QList<Year> m_years;
    QHash<quint64, QString> m_details;
};

// Compares the parts of the message key without building its text. The uid is a number and comes
// first, so differing uids settle the matter before any text is compared.
bool sameMessage(const EmailItem& a, const EmailItem& b)
{
    return a.uid == b.uid && a.uidValidity == b.uidValidity && a.mailboxKey == b.mailboxKey;
}

} // namespace

// The rows come by value so that each can be moved into its message. A caller that moves its list
// in spares the copy; a list still shared is copied when the loop below starts to change it.
QList<EmailMessage> emailMessages(QList<EmailItem> rows, const QString& sessionYear)
{
    // One pass over typed rows: the counts come from the fields, and no map is built.
    struct Counts
    {
        FewTexts kinds, firms, years;
        int recognized = 0, inContainer = 0, waiting = 0, failed = 0, candidates = 0;
        bool anyDownloaded = false;
    };
    QList<EmailMessage> messages;
    // counts[i] belongs to messages[i]. The two lists grow together, so one position serves both.
    QList<Counts> counts;
    // Holds positions and not pointers, because appending to messages may move its elements.
    QHash<QString, qsizetype> index;
    index.reserve(rows.size());
    ReloadTexts texts(sessionYear);
    qsizetype last = -1;
    for (EmailItem& source : rows) {
        // The rows of a message come together (one arrival time): the key is looked up only when
        // the message changes.
        qsizetype at = last >= 0 && sameMessage(messages[last].children.last(), source) ? last : -1;
        // Also catches rows of a message that do not come together: with uids 2, 1, 2 the third
        // row finds position 0 here and joins the first message.
        if (at < 0) {
            QString key = source.mailboxKey + u'|' + source.uidValidity + u'|' + QString::number(source.uid);
            at = index.value(key, -1);
            if (at < 0) {
                at = messages.size();
                // The index takes its copy of the key before the key is moved into the id; the
                // other way round it would store a moved-from text.
                index.insert(key, at);
                messages.append(EmailMessage{});
                messages.last().id = std::move(key);
                counts.append(Counts{});
            }
        }
        last = at;
        // These references are taken after the appends above, which could have left earlier ones
        // dangling.
        EmailMessage& m = messages[at];
        Counts& g = counts[at];
        // From here on source is moved from, so everything below reads row. The shortcut above
        // compares with children.last() for the same reason.
        m.children.append(std::move(source));
        EmailItem& row = m.children.last();
        // Has to come before the years are gathered further down, as they are read from this
        // field.
        row.businessYear = texts.businessYear(row);
        if (row.recognized) {
            ++g.recognized;
            g.kinds.add(emailKind(row.kind));
        }
        if (row.status == u"CONTAINER" || row.status == u"DUPLICATE")
            ++g.inContainer;
        if (row.status == u"REVIEW")
            ++g.waiting;
        if (row.status == u"FAILED" || row.status == u"DOWNLOAD_ERROR")
            ++g.failed;
        if (row.isDocument)
            ++g.candidates;
        g.anyDownloaded = g.anyDownloaded || row.status == u"DOWNLOADED";
        g.firms.add(row.firmId);
        g.years.add(row.businessYear);
    }
    // The summaries wait until all rows are in, since a later row can still change the status or
    // add a firm.
    for (qsizetype i = 0; i < messages.size(); ++i) {
        EmailMessage& m = messages[i];
        const Counts& g = counts[i];
        m.kind = g.kinds.joined();
        m.firmId = g.firms.joined();
        m.businessYear = g.years.joined();
        m.status = messageStatus(g.waiting, g.failed, g.inContainer, g.kinds.first.isEmpty(), g.anyDownloaded);
        m.detail = texts.detail(g.recognized, g.inContainer, g.waiting, g.failed, g.candidates);
    }
    return messages;
}

// Needs at least one row, because the first one lends its columns to the message. Each message
// formed by emailMessages has one.
QVariantMap EmailMessage::toMap() const
{
    QVariantList list;
    list.reserve(children.size());
    for (const EmailItem& row : children) {
        QVariantMap child = row.toMap();
        // Gives the child the year worked out while grouping, which is where the map overload
        // expects it too.
        child.insert(QStringLiteral("business_year"), row.businessYear);
        list.append(child);
    }
    QVariantMap message = list.first().toMap();
    // Replaces the id of the first row by the message key. The children were turned into maps
    // before this and keep their own values.
    message.insert("id", id);
    message.insert("children", list);
    message.insert("kind", kind);
    message.insert("firm_id", firmId);
    message.insert("business_year", businessYear);
    message.insert("recognized", recognized());
    message.insert("status", status);
    message.insert("detail", detail);
    return message;
}

QList<QVariantMap> emailMessageMaps(const QList<EmailMessage>& messages)
{
    QList<QVariantMap> out;
    out.reserve(messages.size());
    for (const EmailMessage& m : messages)
        out.append(m.toMap());
    return out;
}

// A row without a kind or a document has no year. One without a status is treated as not in the
// container.
QString emailBusinessYear(const QVariantMap& row, const QString& sessionYear)
{
    return businessYearOf(text(row, "kind"), text(row, "document_json"), text(row, "status"), sessionYear);
}

QString emailBusinessYear(const EmailItem& row, const QString& sessionYear)
{
    return businessYearOf(row.kind, row.documentJson, row.status, sessionYear);
}

// No conversion between zones takes place: the clock time written in the text is the one shown.
QString emailDisplayDate(const QString& value)
{
    const QDateTime moment = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
    if (!moment.isValid())
        return value;
    return moment.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QList<QVariantMap> filterEmailMessages(const QList<QVariantMap>& messages, const std::optional<QString>& firmId, const QDateTime& start,
                                       const QString& search, bool recognizedOnly, bool unrecognizedOnly, const QDateTime& end)
{
    // The needle is one phrase and not a set of words: "banca intesa" finds BANCA INTESA, "intesa
    // banca" does not.
    const QString needle = search.trimmed().toLower();
    QList<QVariantMap> passed;
    for (const QVariantMap& message : messages) {
        const QDateTime received = parseIso(text(message, "received_at"));
        // A message without a readable arrival time passes no period. With an end of 1 February
        // 00:00, 31 January 23:59 passes and midnight itself does not, so periods that adjoin
        // share no message.
        if (!received.isValid() || received < start || received >= end)
            continue;
        const bool hasKind = !text(message, "kind").isEmpty();
        // With both flags set nothing passes.
        if ((recognizedOnly && !hasKind) || (unrecognizedOnly && hasKind))
            continue;
        const QVariantList children = message.value("children").toList();
        // Each row's firm is compared, since the message's own firm_id may be a joined text such
        // as "5, 4". An empty text is still a filter, for messages with a row that has no firm;
        // only nullopt turns the test off.
        if (firmId) {
            bool found = false;
            for (const QVariant& child : children)
                found = found || child.toMap().value("firm_id").toString() == *firmId;
            if (!found)
                continue;
        }
        if (!needle.isEmpty()) {
            QStringList parts{text(message, "subject"), text(message, "sender"), text(message, "detail"), text(message, "firm_id"),
                              text(message, "kind")};
            // The rows are searched as well, so a file name or document number finds the message
            // that holds it.
            for (const QVariant& child : children) {
                const QVariantMap row = child.toMap();
                parts << text(row, "detail") << text(row, "filename") << text(row, "bank_name") << text(row, "document_number")
                      << text(row, "fiscal_type");
            }
            if (!parts.join(u' ').toLower().contains(needle))
                continue;
        }
        passed.append(message);
    }
    return passed;
}

// Makes the same tests as the map overload, in the same order. A field added to the search in one
// has to be added to the other, or the two lists part ways.
QList<EmailMessage> filterEmailMessages(const QList<EmailMessage>& messages, const std::optional<QString>& firmId, const QDateTime& start,
                                        const QString& search, bool recognizedOnly, bool unrecognizedOnly, const QDateTime& end)
{
    const QString needle = search.trimmed().toLower();
    QList<EmailMessage> passed;
    for (const EmailMessage& message : messages) {
        const QDateTime received = parseIso(message.first().receivedAt);
        if (!received.isValid() || received < start || received >= end)
            continue;
        if ((recognizedOnly && !message.recognized()) || (unrecognizedOnly && message.recognized()))
            continue;
        if (firmId && std::none_of(message.children.begin(), message.children.end(), [&](const EmailItem& r) { return r.firmId == *firmId; }))
            continue;
        if (!needle.isEmpty()) {
            QStringList parts{message.first().subject, message.first().sender, message.detail, message.firmId, message.kind};
            for (const EmailItem& row : message.children)
                parts << row.detail << row.filename << row.bankName << row.documentNumber << row.fiscalType;
            if (!parts.join(u' ').toLower().contains(needle))
                continue;
        }
        passed.append(message);
    }
    return passed;
}

// Only an empty selection stands for everything. If the selected messages are all hidden by the
// filter, the result is empty and nothing is processed.
QList<QVariantMap> emailMessagesForProcessing(const QList<QVariantMap>& visible, const QSet<QString>& selected)
{
    if (selected.isEmpty())
        return visible;
    QList<QVariantMap> chosen;
    for (const QVariantMap& message : visible)
        if (selected.contains(text(message, "id")))
            chosen.append(message);
    return chosen;
}

QString emailBankName(const QVariant& parserId)
{
    // The first key found anywhere in the id wins, so the order of entries matters: "erste_otp"
    // gives OTP BANKA because otp stands before erste. The names go through fromUtf8, as one of
    // them holds letters outside Latin-1.
    static const std::pair<const char*, const char*> banks[] = {
        {"addiko", "ADDIKO BANK"},   {"intesa", "BANCA INTESA"},       {"aik", "AIK BANKA"},
        {"eik", "EIK BANKA"},        {"raiffeisen", "RAIFFEISEN BANKA"}, {"otp", "OTP BANKA"},
        {"unicredit", "UNICREDIT BANK"}, {"posta", "POŠTANSKA ŠTEDIONICA"}, {"erste", "ERSTE BANK"},
        {"eurobank", "EUROBANK DIREKTNA"}, {"nlb", "NLB KOMERCIJALNA BANKA"}, {"adriatic", "ADRIATIC BANK"},
        {"procredit", "PROCREDIT BANK"},
    };
    const QString id = parserId.toString().toLower();
    for (const auto& [key, name] : banks)
        if (id.contains(QLatin1String(key)))
            return QString::fromUtf8(name);
    return {};
}

QString emailFiscalType(const QVariantMap& receipt)
{
    static const QHash<QString, QString> kinds{
        {"PP", "PROMET PRODAJA"},    {"PR", "PROMET REFUNDACIJA"},    {"AP", "AVANS PRODAJA"},  {"AR", "AVANS REFUNDACIJA"},
        {"KP", "KOPIJA PRODAJA"},    {"KR", "KOPIJA REFUNDACIJA"},    {"RP", "PREDRAČUN PRODAJA"}, {"RR", "PREDRAČUN REFUNDACIJA"},
        {"OP", "OBUKA PRODAJA"},     {"OR", "OBUKA REFUNDACIJA"},
    };
    // The presence of tip decides, not its content: an empty tip still keeps vrsta_racuna from
    // being read.
    const QString raw = receipt.contains("tip") ? receipt.value("tip").toString()
                        : receipt.contains("vrsta_racuna") ? receipt.value("vrsta_racuna").toString()
                                                           : QString();
    // Trimming and upper case serve the look-up alone, so " pp " finds PROMET PRODAJA while an
    // unknown text is returned at the end just as it came.
    if (const auto it = kinds.constFind(raw.trimmed().toUpper()); it != kinds.constEnd())
        return *it;
    // Spaces, hyphens, an en dash or nothing at all may stand between the two words. The spelling
    // found is kept, so "Predracun – prodaja" gives PREDRACUN PRODAJA without the Č of the table.
    static const QRegularExpression words(QStringLiteral("(PROMET|AVANS|KOPIJA|PREDRAČUN|PREDRACUN|OBUKA)[\\s\\-–]*(PRODAJA|REFUNDACIJA)"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // The type text stands before the journal, and the leftmost match wins, so the journal decides
    // only when the type text has no match.
    const QRegularExpressionMatch match = words.match(raw + u' ' + receipt.value("journal").toString());
    if (match.hasMatch())
        return match.captured(1).toUpper() + u' ' + match.captured(2).toUpper();
    return raw;
}

bool isBankStatementEvidence(const QString& value)
{
    static const QRegularExpression word(QStringLiteral("(izvod|извод|statement)"));
    // Takes an account with dashes, such as 160-0000000012345-67, or eighteen digits in a row. The
    // word boundaries keep a piece of a longer number from counting as the latter.
    static const QRegularExpression account(QStringLiteral("\\d{3}-\\d{1,13}-\\d{2}|\\b\\d{18}\\b"));
    static const QRegularExpression number(QStringLiteral("broj\\s+izvoda|izvod\\s+(broj|br\\.)|statement\\s+no"));
    const QString lower = value.toLower();
    // The word and an account are both required; neither is enough even beside a statement number
    // or balance words.
    if (!word.match(lower).hasMatch() || !account.match(lower).hasMatch())
        return false;
    if (number.match(lower).hasMatch())
        return true;
    // Without a statement number the text has to speak of a balance and of turnover or debit, so a
    // mere mention of an account beside the word does not pass.
    return lower.contains(QLatin1String("stanje")) && (lower.contains(QLatin1String("promet")) || lower.contains(QLatin1String("duguje")));
}

void EmailRangeSelection::select(const QStringList& ids, int index, bool extend)
{
    if (index < 0 || index >= ids.size())
        return;
    // The anchor is an id and not a position, so it holds when the list is sorted or filtered
    // anew. If it has left the list, the click sets a new anchor and marks nothing.
    const qsizetype from = anchor ? ids.indexOf(*anchor) : -1;
    if (!extend || from < 0) {
        anchor = ids[index];
        return;
    }
    // Runs from the upper to the lower end whichever way the range was drawn. The anchor stays
    // put, so the next Shift move starts from the same row.
    for (qsizetype i = std::min<qsizetype>(from, index); i <= std::max<qsizetype>(from, index); ++i)
        mark(ids[i]);
}

// The set answers look-ups and the list keeps the order of marking. They have to hold the same
// ids, so every change goes to both.
void EmailRangeSelection::mark(const QString& id)
{
    if (!m_index.contains(id)) {
        m_index.insert(id);
        m_marked.append(id);
    }
}

void EmailRangeSelection::unmark(const QString& id)
{
    // The set tells whether the id was marked, so the list is searched only when there is
    // something to remove.
    if (m_index.remove(id))
        m_marked.removeOne(id);
}

void EmailRangeSelection::toggle(const QString& id)
{
    if (m_index.contains(id))
        unmark(id);
    else
        mark(id);
}

// The remaining marks keep their order, and the set is rebuilt from the list so that the two
// agree. The anchor is left alone, since select copes with one that is gone.
void EmailRangeSelection::keepOnly(const QStringList& ids)
{
    const QSet<QString> present(ids.begin(), ids.end());
    m_marked.removeIf([&present](const QString& id) { return !present.contains(id); });
    m_index = QSet<QString>(m_marked.begin(), m_marked.end());
}

// The steps come by value, so their function objects live in the coroutine frame while it is
// suspended; a step that is itself a coroutine lambda reads its captures from there. The operation
// is a reference and has to outlive the task.
QCoro::Task<int> emailDownloadAndProcess(EmailOperation& operation, EmailCombinedSteps steps)
{
    operation.check();
    QCoro::Task<int> downloading = steps.download();
    const int taken = co_await std::move(downloading);
    // A stop during the download ends the run here, before the reload, and the number downloaded
    // is not returned.
    operation.check();
    QCoro::Task<void> reloading = steps.reload();
    co_await std::move(reloading);
    operation.check();
    // The visible messages and the selection are asked for only now. Taken before the reload, they
    // would lack what the download has just brought in.
    QCoro::Task<void> checking = steps.check(emailMessagesForProcessing(steps.visible(), steps.selection()));
    co_await std::move(checking);
    co_return taken;
}

} // namespace zuv::mail
