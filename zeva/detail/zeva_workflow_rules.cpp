/*
 * Turns a loosely typed detail map and the status of a list row into yes/no answers about which
 * workflow steps are open. Values pass through the static readers first (text, truth, asMap,
 * asList), then through lookups in three places: the detail itself, its "workflow" map and its
 * "zeva" map. Status texts from those places are reduced by statusCodeFromText() to a digit code,
 * with a search for word fragments where no code is found. The can... methods combine box code,
 * status, flags and documents, and actions() collects their results. The members are filled in the
 * constructor and the methods that read them are const, so the order of calls does not matter.
 */
#include "zeva/detail/zeva_workflow_rules.h"

#include <QHash>
#include <cmath>
#include <QRegularExpression>

#include <utility>

namespace zuv {

namespace {

using Texts = std::initializer_list<QString>;

// Priority is the order of the arguments. All of them are evaluated before the call, so a later
// candidate costs its lookup even when the first one wins. Only empty text is skipped, not blanks,
// which is why candidates should come from readers that trim, such as text().
QString firstNonEmpty(Texts texts)
{
    for (const QString& t : texts) {
        if (!t.isEmpty())
            return t;
    }
    return {};
}

bool containsAny(const QString& text, Texts words)
{
    for (const QString& w : words) {
        if (text.contains(w))
            return true;
    }
    return false;
}

QString lastPathSegment(const QString& path)
{
    // Splits on both slash kinds, and runs of them count as one, so "C:\docs\prijem.pdf" and
    // "docs//prijem.pdf/" both give "prijem.pdf".
    static const QRegularExpression separators(QStringLiteral("[\\\\/]+"));
    const QStringList parts = path.split(separators, Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last().trimmed();
}

// Expects text that already went through normalizeStatusText(); "Fizički prijem" with its capital
// and diacritics would not match here. It also takes "physical receive", which
// looksLikePhysicalReceive() does not.
bool isPhysicalHistoryText(const QString& normalized)
{
    return containsAny(normalized, {QStringLiteral("fizicki prijem"), QStringLiteral("physical receive"),
                                    QStringLiteral("deliveryconfirmed")});
}

// One status: its code, the name shown to the user and the words that mean it. The words are
// compared as Latin-1 with normalized text, so they must be lower-case ASCII with diacritics
// already replaced ("uskladjeno", not "usklađeno"). The display name is read as UTF-8 and may keep
// them.
struct StatusWord
{
    const char* code;
    const char* display;
    std::initializer_list<const char*> words;
};

// Serves both directions, from word to code and from code to name. Each display name also
// normalizes to a word of its own row, and canCreateReceipt() depends on that when it turns a
// shown status back into a code.
const std::initializer_list<StatusWord>& statusWords()
{
    static const std::initializer_list<StatusWord> table = {
        {"1", "Poslato", {"p", "poslato", "sent"}},
        {"2", "Uspešno", {"uspesno", "successful", "success"}},
        {"3", "Prihvaćeno", {"prihvaceno", "accepted", "accept"}},
        {"4", "Primljeno", {"primljeno", "received", "receive"}},
        {"5", "Otkazano", {"otkazano", "stornirano", "cancelled", "canceled"}},
        {"6", "Odbijeno", {"odbijeno", "rejected", "reject"}},
        {"7", "Isporučeno", {"isporuceno", "delivered"}},
        {"8", "Realizovano", {"realizovano", "realized", "realised"}},
        {"9", "Usaglašeno",
         {"usaglaseno", "uskladjeno", "harmonized", "harmonised", "agreed", "aligned", "reconciled", "matched"}},
    };
    return table;
}

} // namespace

ZevaWorkflowRules::ZevaWorkflowRules(QVariantMap detail, QString listStatusRaw, QString listStatusText,
                                     bool loading)
    : m_detail(std::move(detail))
    , m_listStatusRaw(std::move(listStatusRaw))
    , m_listStatusText(std::move(listStatusText))
    , m_loading(loading)
{
    // Read from the member, because the parameter was moved from in the initializer list. Both
    // maps are copies taken once, so the detail has to be complete when the object is built.
    m_workflow = asMap(m_detail.value(QStringLiteral("workflow")));
    m_zeva = asMap(m_detail.value(QStringLiteral("zeva")));
}

// Numbers become their digits, so a status stored as the integer 4 reads "4" and can be used as a
// code. Maps and lists give empty text, which lets a search through several keys pass over them.
QString ZevaWorkflowRules::text(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return {};
    default:
        return value.toString().trimmed();
    }
}

// Numbers are true when not zero. Other values are compared as text with a fixed set of words, so
// "Da" and " YES " are true, while "no", "0", an empty text, a map or any unknown word is false.
bool ZevaWorkflowRules::truth(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble() != 0.0;
    default: {
        const QString t = text(value).toLower();
        return t == u"true" || t == u"1" || t == u"yes" || t == u"y" || t == u"da" || t == u"d";
    }
    }
}

// Gives the form that the word table and the fragment searches are written in. Lower-casing comes
// first, since only the lower-case letters are replaced below: "USKLAĐENO" becomes "usklađeno" and
// then "uskladjeno".
QString ZevaWorkflowRules::normalizeStatusText(const QString& text)
{
    QString t = text.trimmed().toLower();
    t.replace(QStringLiteral("š"), QStringLiteral("s"));
    t.replace(QStringLiteral("đ"), QStringLiteral("dj"));
    t.replace(QStringLiteral("č"), QStringLiteral("c"));
    t.replace(QStringLiteral("ć"), QStringLiteral("c"));
    t.replace(QStringLiteral("ž"), QStringLiteral("z"));
    return t;
}

QString ZevaWorkflowRules::formatQuantity(double value)
{
    // Catches tiny remainders of either sign, so that a result such as -0.00000001 is written "0"
    // without a sign.
    if (std::abs(value) < 0.0000001)
        return QStringLiteral("0");
    const double whole = std::round(value);
    if (std::abs(value - whole) < 0.0000001)
        return QString::number(qint64(whole));
    // Six decimals are always written, so the text has a point and the loop cannot eat zeros of
    // the whole part: "10.500000" becomes "10.5". A value such as 0.0000004 passes the tests
    // above, rounds to "0.000000" and is cut to "0." and then "0".
    QString t = QString::number(value, 'f', 6);
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u'.'))
        t.chop(1);
    return t;
}

double ZevaWorkflowRules::quantity(const QString& input)
{
    QString t = input.trimmed();
    if (t.isEmpty())
        return 0.0;
    const qsizetype lastComma = t.lastIndexOf(u',');
    const qsizetype lastPoint = t.lastIndexOf(u'.');
    // Stays a null character when no separator counts as decimal. The loop below then drops each
    // comma and point, because none of them equals it.
    QChar decimal;
    // With both kinds present the later one is decimal: in "1.234,5" the comma stands behind the
    // point, so the point is dropped and "1234.5" is parsed. A single separator alone is decimal
    // too, so "1.234" reads as 1.234 and not as a thousand.
    if (lastComma >= 0 && lastPoint >= 0)
        decimal = lastComma > lastPoint ? QChar(u',') : QChar(u'.');
    else if (lastComma >= 0)
        decimal = t.count(u',') == 1 ? QChar(u',') : QChar();
    else if (lastPoint >= 0)
        decimal = t.count(u'.') == 1 ? QChar(u'.') : QChar();
    QString plain;
    plain.reserve(t.size());
    for (const QChar c : t) {
        if (c == u',' || c == u'.') {
            if (c == decimal)
                plain.append(u'.');
        } else {
            plain.append(c);
        }
    }
    // The conversion must accept the whole text. Letters, inner spaces or a decimal separator that
    // occurs twice, as in "1,2.3,4" (rebuilt as "1.23.4"), make it fail and give 0.
    bool ok = false;
    const double value = plain.toDouble(&ok);
    return ok ? value : 0.0;
}

QVariantMap ZevaWorkflowRules::asMap(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    // A hash is copied into a map so that callers handle one type and walk the keys in sorted
    // order.
    if (value.typeId() == QMetaType::QVariantHash) {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return {};
}

QVariantList ZevaWorkflowRules::asList(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList)
        return value.toList();
    if (value.typeId() == QMetaType::QStringList) {
        QVariantList list;
        for (const QString& s : value.toStringList())
            list.append(s);
        return list;
    }
    return {};
}

// Only whole texts match: "Poslato" gives "1", but a longer text such as "Poslato kupcu" gives
// nothing, and callers that want to accept it search for fragments themselves.
QString ZevaWorkflowRules::statusCodeFromText(const QString& input)
{
    const QString t = normalizeStatusText(input);
    if (t.isEmpty())
        return {};
    // Digits are returned unchanged and are not checked against the table, so "12" comes back as
    // "12" and "01" does not equal "1".
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (digits.match(t).hasMatch())
        return t;
    for (const StatusWord& row : statusWords()) {
        for (const char* word : row.words) {
            if (t == QLatin1String(word))
                return QString::fromLatin1(row.code);
        }
    }
    return {};
}

bool ZevaWorkflowRules::looksLikePhysicalReceive(const QString& input)
{
    const QString trimmed = input.trimmed();
    // The single letter must be the whole text. Searching for it inside a text would match nearly
    // any status that contains an f.
    if (trimmed.compare(QStringLiteral("F"), Qt::CaseInsensitive) == 0)
        return true;
    const QString t = normalizeStatusText(trimmed);
    return t.contains(QStringLiteral("fizicki prijem")) || t.contains(QStringLiteral("deliveryconfirmed"));
}

// The physical receipt is tested first because it has no row in the table; "F" would otherwise be
// shown as a bare letter. Codes and words from the table get the row's name, so "sent" and "1"
// both show "Poslato", and anything else, such as "12", comes back trimmed.
QString ZevaWorkflowRules::statusDisplay(const QString& input)
{
    const QString trimmed = input.trimmed();
    if (looksLikePhysicalReceive(trimmed))
        return QStringLiteral("Fizički prijem");
    const QString code = statusCodeFromText(trimmed);
    for (const StatusWord& row : statusWords()) {
        if (code == QLatin1String(row.code))
            return QString::fromUtf8(row.display);
    }
    return trimmed;
}

// Wider than the status test: one word in any of these fields is enough, so a file called
// "prijem_robe.pdf" qualifies without "fizicki" in it.
bool ZevaWorkflowRules::prilogLooksLikePhysicalReceive(const QVariantMap& attachment)
{
    QStringList parts;
    for (const char* key : {"naziv", "filename", "file_name", "name", "opis", "description", "source", "tip", "uri"}) {
        const QString t = text(attachment.value(QLatin1String(key)));
        if (!t.isEmpty())
            parts.append(t);
    }
    const QString joined = normalizeStatusText(parts.join(u' '));
    return containsAny(joined, {QStringLiteral("fizicki"), QStringLiteral("prijem"), QStringLiteral("physical"),
                                QStringLiteral("receive")});
}

// Upper-cased here, so comparisons with box codes elsewhere can use plain equality.
QString ZevaWorkflowRules::boxCode() const
{
    return detailText(QStringLiteral("box")).toUpper();
}

// One sign is enough, so a document outside the boxes IP and UP still counts when its kind or type
// says so. isDespatchDocument() is the plain opposite, which makes a document with none of these
// signs a despatch.
bool ZevaWorkflowRules::isReceiptDocument() const
{
    const QString box = boxCode();
    return box == u"IP" || box == u"UP" || detailText(QStringLiteral("kind")).toLower() == u"receipt"
           || detailText(QStringLiteral("doc_type")).toLower().contains(QStringLiteral("receiptadvice"));
}

namespace {

// Hashes are converted as well, so each entry of the result can be read with toMap(). Dropped
// entries close the gap: an index into the result can differ from the index in the list that came
// in.
QVariantList mapsOnly(const QVariantList& list)
{
    QVariantList maps;
    for (const QVariant& v : list) {
        if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash)
            maps.append(ZevaWorkflowRules::asMap(v));
    }
    return maps;
}

} // namespace

QVariantList ZevaWorkflowRules::attachments() const
{
    return mapsOnly(asList(m_detail.value(QStringLiteral("prilozi"))));
}

QVariantList ZevaWorkflowRules::goods() const
{
    return mapsOnly(asList(m_detail.value(QStringLiteral("roba"))));
}

QString ZevaWorkflowRules::workflowText(const QStringList& keys) const
{
    for (const QString& key : keys) {
        const QString t = text(m_workflow.value(key));
        if (!t.isEmpty())
            return t;
    }
    return {};
}

// Tries the keys in turn and takes the first that reads as a whole number. Text like "3" works; an
// empty value or "3.5" moves on to the next key. The optional keeps a stored 0 apart from no
// value.
std::optional<int> ZevaWorkflowRules::workflowInt(const QStringList& keys) const
{
    for (const QString& key : keys) {
        const QVariant v = m_workflow.value(key);
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            return v.toInt();
        const QString t = text(v);
        bool ok = false;
        const int n = t.toInt(&ok);
        if (!t.isEmpty() && ok)
            return n;
    }
    return std::nullopt;
}

bool ZevaWorkflowRules::workflowBool(const QString& key) const
{
    return truth(m_workflow.value(key));
}

// Presence of the key decides between an answer and none. A key that is there with a null or
// unreadable value counts as a set false, so in the can... methods it forbids the step instead of
// leaving the choice to the next rule.
std::optional<bool> ZevaWorkflowRules::workflowBoolOrNull(const QString& key) const
{
    if (!m_workflow.contains(key))
        return std::nullopt;
    return truth(m_workflow.value(key));
}

std::optional<bool> ZevaWorkflowRules::dataBoolOrNull(const QString& key) const
{
    if (!m_detail.contains(key))
        return std::nullopt;
    return truth(m_detail.value(key));
}

QString ZevaWorkflowRules::registerText(const QString& key) const
{
    // An exact key wins even when its value is empty; the scan in any letter case runs only when
    // that key is absent. If several spellings exist, the first in key order is taken.
    const auto exact = m_zeva.constFind(key);
    if (exact != m_zeva.cend())
        return text(exact.value());
    const QString lower = key.toLower();
    for (auto it = m_zeva.cbegin(); it != m_zeva.cend(); ++it) {
        if (it.key().toLower() == lower)
            return text(it.value());
    }
    return {};
}

QString ZevaWorkflowRules::listStatusForWorkflow() const
{
    const QString raw = m_listStatusRaw.trimmed();
    return raw.isEmpty() ? m_listStatusText.trimmed() : raw;
}

// The status the rules work with. The list row's status goes before anything in the detail, and
// after that the box decides which fields are asked and in what order.
QString ZevaWorkflowRules::statusTextForWorkflow() const
{
    const QString list = listStatusForWorkflow();
    if (!list.isEmpty())
        return list;
    const QString box = boxCode();
    if (box == u"UO") {
        // Once a receipt is linked, its p_stat takes the place of the document's own status. If it
        // is empty the code falls through to the document's fields, so the link alone never blanks
        // the status.
        if (hasLinkedReceiptDocument()) {
            const QString receipt = firstNonEmpty({registerText(QStringLiteral("p_stat")),
                                                   detailText(QStringLiteral("p_stat_code")),
                                                   detailText(QStringLiteral("p_stat"))});
            if (!receipt.isEmpty())
                return receipt;
        }
        return firstNonEmpty({registerText(QStringLiteral("o_stat")), registerText(QStringLiteral("status")),
                              detailText(QStringLiteral("status_text")), detailText(QStringLiteral("status")),
                              workflowText({QStringLiteral("o_stat")})});
    }
    if (box == u"IP" || box == u"UP") {
        return firstNonEmpty({registerText(QStringLiteral("p_stat")), workflowText({QStringLiteral("p_stat_code")}),
                              workflowText({QStringLiteral("p_stat")}), registerText(QStringLiteral("status"))});
    }
    return firstNonEmpty({registerText(QStringLiteral("o_stat")), workflowText({QStringLiteral("o_stat")}),
                          registerText(QStringLiteral("status")), registerText(QStringLiteral("p_stat"))});
}

// Can differ from statusTextForWorkflow(): for these boxes p_stat is shown first, without asking
// whether a receipt is linked. For UO with no list status, p_stat "3", o_stat "1" and no linked
// receipt, the screen shows "Prihvaćeno" while the rules work with "1".
QString ZevaWorkflowRules::displayStatusText() const
{
    QStringList candidates{m_listStatusRaw.trimmed(), m_listStatusText.trimmed()};
    const QString box = boxCode();
    if (box == u"UO" || box == u"IP" || box == u"UP") {
        candidates << registerText(QStringLiteral("p_stat")) << workflowText({QStringLiteral("p_stat_code")})
                   << workflowText({QStringLiteral("p_stat")});
    }
    candidates << statusTextForWorkflow() << detailText(QStringLiteral("status_text"))
               << detailText(QStringLiteral("status")) << registerText(QStringLiteral("o_stat"))
               << registerText(QStringLiteral("p_stat")) << registerText(QStringLiteral("status"))
               << workflowText({QStringLiteral("o_stat")}) << workflowText({QStringLiteral("p_stat")});
    for (const QString& c : std::as_const(candidates)) {
        if (!c.isEmpty())
            return statusDisplay(c);
    }
    return {};
}

bool ZevaWorkflowRules::isSentStatus() const
{
    const QString status = statusTextForWorkflow();
    const QString code = statusCodeFromText(status);
    // A recognized code settles the matter, so "4" is false without any word search. The fragments
    // below are for longer texts only, for example "Početak vožnje".
    if (!code.isEmpty())
        return code == u"1" || code == u"2";
    return containsAny(normalizeStatusText(status),
                       {QStringLiteral("poslat"), QStringLiteral("uspe"), QStringLiteral("pocetak")});
}

// Does not look at the list row's status. The search goes on until a text yields a code, so an
// unknown wording in the register does not hide a usable code further down.
QString ZevaWorkflowRules::receiptStatusCode() const
{
    for (const QString& t : {registerText(QStringLiteral("p_stat")), registerText(QStringLiteral("status")),
                             workflowText({QStringLiteral("p_stat_code")}), workflowText({QStringLiteral("p_stat")}),
                             detailText(QStringLiteral("p_stat_code")), detailText(QStringLiteral("p_stat")),
                             detailText(QStringLiteral("status"))}) {
        const QString code = statusCodeFromText(t);
        if (!code.isEmpty())
            return code;
    }
    return {};
}

bool ZevaWorkflowRules::isReceiptFinalStatus() const
{
    // By the table these are accepted, rejected, realized and harmonized. When the code is another
    // one or missing, a single true flag in the workflow map still makes the receipt final.
    const QString code = receiptStatusCode();
    if (code == u"3" || code == u"6" || code == u"8" || code == u"9")
        return true;
    for (const char* key : {"receipt_final", "receipt_accepted", "receipt_rejected", "accepted", "rejected"}) {
        if (workflowBool(QLatin1String(key)))
            return true;
    }
    return false;
}

bool ZevaWorkflowRules::isPhysicalReceiveStatus() const
{
    if (workflowBool(QStringLiteral("physical_received")))
        return true;
    // The other fields are asked as well because statusTextForWorkflow() returns just one text: a
    // list status "1" would hide an o_stat of "F".
    for (const QString& t : {statusTextForWorkflow(), registerText(QStringLiteral("o_stat")),
                             registerText(QStringLiteral("status")), detailText(QStringLiteral("status")),
                             detailText(QStringLiteral("status_text")), detailText(QStringLiteral("o_stat")),
                             workflowText({QStringLiteral("o_stat")}),
                             workflowText({QStringLiteral("physical_receive_status")})}) {
        if (!t.isEmpty() && looksLikePhysicalReceive(t))
            return true;
    }
    return false;
}

// The flags count in the workflow map and at the top of the detail, and the status texts are the
// last resort. canPhysicalReceive() closes on this result and canCreateReceipt() opens on it, so
// the two are never allowed together.
bool ZevaWorkflowRules::physicalReceiveConfirmed() const
{
    for (const char* key : {"physical_received", "physical_receive_confirmed", "physical_received_confirmed"}) {
        const QString k = QLatin1String(key);
        if (workflowBool(k) || truth(m_detail.value(k)))
            return true;
    }
    return isPhysicalReceiveStatus();
}

bool ZevaWorkflowRules::hasPhysicalReceiveHistory() const
{
    if (isPhysicalReceiveStatus())
        return true;
    for (const char* key : {"physical_received", "physical_receive_confirmed", "physical_received_confirmed"}) {
        if (workflowBool(QLatin1String(key)))
            return true;
    }
    const QString statusText = firstNonEmpty({workflowText({QStringLiteral("physical_receive_status")}),
                                              workflowText({QStringLiteral("physical_received_status")}),
                                              detailText(QStringLiteral("physical_receive_status")),
                                              detailText(QStringLiteral("physical_received_status"))});
    if (isPhysicalHistoryText(normalizeStatusText(statusText)))
        return true;
    // The history may be stored under any of these keys. asList() gives an empty list for a
    // missing one, so the loop needs no check.
    const QVariantList lists[] = {
        asList(m_detail.value(QStringLiteral("workflow_history"))),
        asList(m_detail.value(QStringLiteral("status_history"))),
        asList(m_detail.value(QStringLiteral("history"))),
        asList(m_workflow.value(QStringLiteral("history"))),
        asList(m_workflow.value(QStringLiteral("status_history"))),
    };
    for (const QVariantList& list : lists) {
        for (const QVariant& entry : list) {
            QString joined;
            if (entry.typeId() == QMetaType::QVariantMap || entry.typeId() == QMetaType::QVariantHash) {
                QStringList parts;
                const QVariantMap map = asMap(entry);
                // Searches the values of an entry and ignores its key names, so the phrase is
                // found in whichever field it was stored. Joining them with a space keeps the end
                // of one value from running into the start of the next.
                for (auto it = map.cbegin(); it != map.cend(); ++it) {
                    const QString t = text(it.value());
                    if (!t.isEmpty())
                        parts.append(t);
                }
                joined = parts.join(u' ');
            } else {
                joined = text(entry);
            }
            if (isPhysicalHistoryText(normalizeStatusText(joined)))
                return true;
        }
    }
    return false;
}

// The position counts within attachments(), where entries that are not maps are already gone, and
// not within the raw "prilozi" list. The first match wins.
std::optional<int> ZevaWorkflowRules::physicalReceivePrilogIndex() const
{
    const QVariantList list = attachments();
    for (int i = 0; i < list.size(); ++i) {
        if (prilogLooksLikePhysicalReceive(list.at(i).toMap()))
            return i;
    }
    return std::nullopt;
}

std::optional<QVariantMap> ZevaWorkflowRules::physicalReceivePrilog() const
{
    // attachments() builds the same list on each call, as m_detail does not change in between, so
    // the index found fits the list fetched next.
    const auto index = physicalReceivePrilogIndex();
    const QVariantList list = attachments();
    if (!index || *index < 0 || *index >= list.size())
        return std::nullopt;
    return list.at(*index).toMap();
}

QString ZevaWorkflowRules::physicalReceivePdfName() const
{
    // Names stored in the workflow map come first, then the last part of a stored path, and only
    // then the attachment found by its wording.
    const QString fromWorkflow = firstNonEmpty(
        {workflowText({QStringLiteral("physical_receive_pdf_name"), QStringLiteral("physical_received_pdf_name"),
                       QStringLiteral("physical_receive_attachment_name"),
                       QStringLiteral("physical_received_attachment_name"), QStringLiteral("physical_receive_file_name"),
                       QStringLiteral("physical_received_file_name")}),
         lastPathSegment(workflowText({QStringLiteral("physical_receive_pdf_path")})),
         lastPathSegment(workflowText({QStringLiteral("physical_received_pdf_path")}))});
    if (!fromWorkflow.isEmpty())
        return fromWorkflow;
    const auto prilog = physicalReceivePrilog();
    if (!prilog)
        return {};
    return firstNonEmpty({text(prilog->value(QStringLiteral("naziv"))), text(prilog->value(QStringLiteral("filename"))),
                          text(prilog->value(QStringLiteral("file_name"))), text(prilog->value(QStringLiteral("name"))),
                          lastPathSegment(text(prilog->value(QStringLiteral("uri"))))});
}

bool ZevaWorkflowRules::hasPhysicalReceiveDocument() const
{
    const QString source = workflowText({QStringLiteral("physical_receive_pdf_source"),
                                         QStringLiteral("physical_received_pdf_source")})
                               .toLower();
    // The optional is tested for presence, so attachment index 0 counts as a document.
    if (source == u"xml_attachment"
        && workflowInt({QStringLiteral("physical_receive_attachment_index"),
                        QStringLiteral("physical_received_attachment_index")}))
        return true;
    if (!physicalReceivePdfName().isEmpty()
        || !workflowText({QStringLiteral("physical_receive_pdf_path")}).isEmpty()
        || !workflowText({QStringLiteral("physical_received_pdf_path")}).isEmpty())
        return true;
    // Still needed after the name test: an attachment recognized only by a field such as "opis"
    // has no name to return, yet it is a document.
    return physicalReceivePrilogIndex().has_value();
}

// Three independent proofs: an attachment with a name or index, a status of delivered or later (7,
// 8, 9), or a confirmed event together with a file name or path. A confirmed event alone is not
// enough.
bool ZevaWorkflowRules::hasStartDriveDocument() const
{
    const bool hasName = !workflowText({QStringLiteral("start_drive_pdf_name")}).isEmpty();
    if (workflowText({QStringLiteral("start_drive_pdf_source")}).toLower() == u"xml_attachment"
        && (hasName || !workflowText({QStringLiteral("start_drive_attachment_index")}).isEmpty()))
        return true;
    const QString code = statusCodeFromText(statusTextForWorkflow());
    if (code == u"7" || code == u"8" || code == u"9")
        return true;
    const bool confirmed = workflowBool(QStringLiteral("start_drive_event_confirmed"))
                           || workflowBool(QStringLiteral("drive_started"))
                           || workflowBool(QStringLiteral("start_drive_confirmed"));
    return confirmed && (hasName || !workflowText({QStringLiteral("start_drive_pdf_path")}).isEmpty());
}

// Any receipt id or number found in the three maps is enough, and the receipt_created flag counts
// even when no number is known yet. The result steers both the status chosen for UO and
// canCreateReceipt().
bool ZevaWorkflowRules::hasLinkedReceiptDocument() const
{
    const QString any = firstNonEmpty(
        {registerText(QStringLiteral("p_id")), registerText(QStringLiteral("p_brdok")), detailText(QStringLiteral("p_id")),
         detailText(QStringLiteral("p_brdok")), detailText(QStringLiteral("receipt_id")),
         detailText(QStringLiteral("receipt_no")),
         workflowText({QStringLiteral("receipt_id"), QStringLiteral("receipt_no"), QStringLiteral("linked_receipt_auto")})});
    return !any.isEmpty() || workflowBool(QStringLiteral("receipt_created"));
}

double ZevaWorkflowRules::returnedQuantity(const QVariantMap& item)
{
    for (const char* key : {"vraceno", "povrat", "odbijena_kolicina", "kratka_kolicina", "returned_quantity", "returned",
                            "rejected_quantity", "short_quantity"}) {
        // The first filled key ends the search even if it says zero: with "vraceno" "0" and
        // "povrat" "2" the result is 0.
        const QString t = text(item.value(QLatin1String(key)));
        if (!t.isEmpty())
            return quantity(t);
    }
    return 0.0;
}

bool ZevaWorkflowRules::hasReturnedReceiptItems() const
{
    if (!isReceiptDocument())
        return false;
    for (const QVariant& item : goods()) {
        if (returnedQuantity(item.toMap()) != 0.0)
            return true;
    }
    return false;
}

// A flag at the top of the detail beats the one in the workflow map, and if neither is there the
// answer is yes. The accept and reject variants follow the same order but fall back to this
// answer.
bool ZevaWorkflowRules::apiAllowsReceiptResponse() const
{
    if (const auto top = dataBoolOrNull(QStringLiteral("can_receipt_response")))
        return *top;
    if (const auto wf = workflowBoolOrNull(QStringLiteral("can_receipt_response")))
        return *wf;
    return true;
}

bool ZevaWorkflowRules::apiAllowsAcceptReceipt() const
{
    if (const auto top = dataBoolOrNull(QStringLiteral("can_accept_receipt")))
        return *top;
    if (const auto wf = workflowBoolOrNull(QStringLiteral("can_accept_receipt")))
        return *wf;
    return apiAllowsReceiptResponse();
}

bool ZevaWorkflowRules::apiAllowsRejectReceipt() const
{
    if (const auto top = dataBoolOrNull(QStringLiteral("can_reject_receipt")))
        return *top;
    if (const auto wf = workflowBoolOrNull(QStringLiteral("can_reject_receipt")))
        return *wf;
    return apiAllowsReceiptResponse();
}

bool ZevaWorkflowRules::canStartDrive() const
{
    if (m_loading || boxCode() != u"IO" || cancelled())
        return false;
    // Here the workflow map is asked before the detail, and only a refusal is final. A true flag
    // does not open the action by itself; the document and status tests below must still pass.
    if (const auto wf = workflowBoolOrNull(QStringLiteral("can_start_drive"))) {
        if (!*wf)
            return false;
    } else if (const auto top = dataBoolOrNull(QStringLiteral("can_start_drive"))) {
        if (!*top)
            return false;
    }
    if (hasStartDriveDocument())
        return false;
    // A plain "Isporučeno" gives code 7 and has already been stopped by hasStartDriveDocument().
    // The fragment is for longer texts without a code, such as "Delimično isporučeno".
    return isSentStatus() || normalizeStatusText(statusTextForWorkflow()).contains(QStringLiteral("isporuc"));
}

bool ZevaWorkflowRules::canCancelDespatch() const
{
    return !m_loading && boxCode() == u"IO" && isSentStatus() && !cancelled();
}

bool ZevaWorkflowRules::canPhysicalReceive() const
{
    if (m_loading || boxCode() != u"UO" || physicalReceiveConfirmed())
        return false;
    // Unlike in canStartDrive(), a flag that is present decides in both directions, and the status
    // is looked at only when both places are silent.
    if (const auto wf = workflowBoolOrNull(QStringLiteral("can_physical_receive")))
        return *wf;
    if (const auto top = dataBoolOrNull(QStringLiteral("can_physical_receive")))
        return *top;
    const QString status = statusTextForWorkflow();
    const QString code = statusCodeFromText(status);
    if (code == u"1" || code == u"4" || code == u"7" || code == u"9")
        return true;
    // Reached when the code is missing or not in the list above. It picks up wordings the table
    // lacks, such as "Početak vožnje" or "TransportationStarted", which normalization turns into
    // the forms listed here.
    return containsAny(normalizeStatusText(status),
                       {QStringLiteral("poslato"), QStringLiteral("sent"), QStringLiteral("primljeno"),
                        QStringLiteral("received"), QStringLiteral("isporuc"), QStringLiteral("delivered"),
                        QStringLiteral("pocetak voznje"), QStringLiteral("transportationstarted")});
}

bool ZevaWorkflowRules::canCreateReceipt() const
{
    if (m_loading || boxCode() != u"UO" || !physicalReceiveConfirmed())
        return false;
    const QString display = displayStatusText();
    // The shown text is turned back into a code: a raw "8" shows as "Realizovano", which reads as
    // "8" again. The fragment test adds longer texts containing that word.
    if (statusCodeFromText(display) == u"8" || normalizeStatusText(display).contains(QStringLiteral("realizovano")))
        return false;
    // Stands before the flags, so a can_create_receipt of true cannot allow a second receipt for a
    // document that already has one linked.
    if (hasLinkedReceiptDocument())
        return false;
    if (const auto wf = workflowBoolOrNull(QStringLiteral("can_create_receipt")))
        return *wf;
    if (const auto top = dataBoolOrNull(QStringLiteral("can_create_receipt")))
        return *top;
    return true;
}

bool ZevaWorkflowRules::canRespondReceipt() const
{
    return !m_loading && boxCode() == u"UP" && !cancelled() && !isReceiptFinalStatus() && apiAllowsReceiptResponse();
}

bool ZevaWorkflowRules::canAcceptReceipt() const
{
    // canRespondReceipt() already includes the general can_receipt_response answer, so
    // can_accept_receipt can narrow it but not override it: a general false with a specific true
    // still gives false. Rejecting works the same way.
    return canRespondReceipt() && apiAllowsAcceptReceipt();
}

bool ZevaWorkflowRules::canRejectReceipt() const
{
    return canRespondReceipt() && apiAllowsRejectReceipt();
}

bool ZevaWorkflowRules::canCopyDespatch() const
{
    return !m_loading && boxCode() == u"IO" && isDespatchDocument();
}

bool ZevaWorkflowRules::canCreateOutgoingReceiptReturn() const
{
    return !m_loading && boxCode() == u"IP" && isReceiptDocument();
}

// The box alone is not enough: at least one goods item must have a returned quantity other than
// zero.
bool ZevaWorkflowRules::canCreateInternalReturn() const
{
    return !m_loading && boxCode() == u"UP" && hasReturnedReceiptItems();
}

ZevaWorkflowActions ZevaWorkflowRules::actions(bool firmReadOnly, bool fresh) const
{
    // The default-built result has each action switched off, so a read-only or stale view offers
    // nothing, whatever the rules would say.
    if (firmReadOnly || !fresh)
        return {};
    ZevaWorkflowActions a;
    a.startDrive = canStartDrive();
    a.cancelDespatch = canCancelDespatch();
    a.physicalReceive = canPhysicalReceive();
    a.createReceipt = canCreateReceipt();
    a.acceptReceipt = canAcceptReceipt();
    a.rejectReceipt = canRejectReceipt();
    a.copyDespatch = canCopyDespatch();
    a.outgoingReceiptReturn = canCreateOutgoingReceiptReturn();
    a.internalReturn = canCreateInternalReturn();
    return a;
}

} // namespace zuv
