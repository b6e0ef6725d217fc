/*
 * Reads admin rows into operator objects, applies the rules for application letters, builds the
 * row for a new link and words the validity of an activation code. The letter rules walk the one
 * list in supervisorApps(), so its order decides the order of managed letters in every result they
 * build. fromAdminRow() brings the parts together: it indexes a JSON row once, reads texts and
 * device slots through that index, filters the letters and sets the saved copies equal to the live
 * fields, so changed() starts out false. Later edits are measured against those copies, and the
 * methods here that alter a row finish by emitting `edited`.
 */
#include "admin/console/supervisor_apps_data.h"

#include "app/server/api_client.h"

#include <QHash>
#include <QRegularExpression>

namespace zuv::admin {

namespace {

// Null and missing read as empty: an admin row's absent value is no text.
QString valueText(const QJsonValue& value)
{
    return value.isNull() || value.isUndefined() ? QString() : server::ApiClient::valueText(value);
}

} // namespace

// Built once on first use and handed out by reference. Letters are compared with case, so `R` and
// `r` are two applications. Moving an entry changes the order of newly written letters, and with
// it whether two texts compare equal.
const QList<SupervisorAppDef>& supervisorApps()
{
    static const QList<SupervisorAppDef> apps{
        {u'R', QStringLiteral("Robno")},
        {u'F', QStringLiteral("Finansijsko")},
        {u'K', QStringLiteral("Kasa (POS)")},
        {u'Z', QStringLiteral("Zarade")},
        {u'r', QStringLiteral("Robni izveštaji")},
        {u'f', QStringLiteral("Finansijski izveštaji")},
        {u'e', QStringLiteral("eRačuni")},
        {u'o', QStringLiteral("eOtpremnice")},
        {u'x', QStringLiteral("Fiskalni računi")},
    };
    return apps;
}

// Derived from the list rather than typed again, so a new application needs only its entry there.
// The text comes out as "RFKZrfeox".
QString managedAplLetters()
{
    static const QString letters = [] {
        QString s;
        for (const SupervisorAppDef& a : supervisorApps())
            s += a.letter;
        return s;
    }();
    return letters;
}

// Walking the managed letters instead of the input is what sorts the result, drops repeats and
// ignores unknown characters in one pass: "xxR" gives "Rx".
QString normalizeApl(const QString& value)
{
    QString out;
    for (const QChar letter : managedAplLetters()) {
        if (value.contains(letter))
            out += letter;
    }
    return out;
}

QString normalizeApl(const QJsonValue& value) { return normalizeApl(valueText(value)); }

// The outer loop runs over managed letters only, so the `C` in the default allowed text can never
// come through, even when both arguments hold it.
QString filterAllowedApl(const QString& letters, const QString& allowed)
{
    QString out;
    for (const QChar letter : managedAplLetters()) {
        if (letters.contains(letter) && allowed.contains(letter))
            out += letter;
    }
    return out;
}

// With source "RFCq" and chosen "fR", the first loop leaves only "q", and the second adds `R` and
// `f` in list order, giving "qRf". A managed letter of the source survives only if it is chosen
// again.
QString mergeManagedApl(const QString& source, const QString& chosen)
{
    const QString managed = managedAplLetters();
    QString out;
    for (const QChar c : source) {
        // Managed letters are skipped here because `chosen` alone decides them; copying them would
        // make an unticked application impossible to remove.
        if (c == u'C' || managed.contains(c) || out.contains(c))
            continue;
        out += c;
    }
    for (const QChar letter : managed) {
        if (chosen.contains(letter) && !out.contains(letter))
            out += letter;
    }
    return out;
}

// Names follow the list, not the order of `allowed`. An unmanaged letter has no name, so a text
// such as "C" reads as no allowed applications.
QString allowedInfoText(const QString& allowed)
{
    QStringList names;
    for (const SupervisorAppDef& a : supervisorApps()) {
        if (allowed.contains(a.letter))
            names.append(a.name);
    }
    return QStringLiteral("Dozvoljene aplikacije na nivou operatera: ")
           + (names.isEmpty() ? QStringLiteral("nema dozvoljenih aplikacija") : names.join(QStringLiteral(", ")))
           + QStringLiteral(".");
}

QString toggledApl(const QString& letters, QChar letter, bool on, const QString& allowed)
{
    // A refused letter returns the text untouched, not even put in order, so the caller sees no
    // change at all.
    if (!allowed.contains(letter) || !managedAplLetters().contains(letter))
        return letters;
    // The letter is taken out first in both cases, so switching on one already present cannot
    // double it. The appended letter lands at the end and the filter moves it into place: "Fo"
    // with `R` becomes "FoR", then "RFo".
    QString next = letters;
    next.remove(letter);
    if (on)
        next += letter;
    return filterAllowedApl(next, allowed);
}

// A number is judged by its text, so 1 is true but 2 is false. linkBool() differs on both counts:
// it takes any nonzero number and refuses the texts "t" and "y".
bool boolFromValue(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    const QString t = valueText(value).trimmed().toLower();
    return t == u"1" || t == u"true" || t == u"t" || t == u"da" || t == u"yes" || t == u"y";
}

Qt::CheckState columnState(int having, int count)
{
    // Must come before the comparison below: with no operators, 0 >= 0 would show a full tick.
    if (count <= 0 || having <= 0)
        return Qt::Unchecked;
    return having >= count ? Qt::Checked : Qt::PartiallyChecked;
}

// Former "RFx", offered "RF", ticked "R": `letters` starts as "R", `F` was offered and not ticked
// so it goes, `x` was not offered so it is carried over, and the result is "Rx".
QString rightsDialogApl(const QString& former, const QString& offered, const QString& ticked)
{
    const QString managed = managedAplLetters();
    QString others;
    QString letters = filterAllowedApl(ticked, offered);
    for (const QChar c : former) {
        // An offered letter is settled by the ticks alone, so its former state is ignored. The
        // second test keeps each unmanaged character once.
        if (offered.contains(c) || others.contains(c))
            continue;
        if (managed.contains(c))
            letters += c;
        else
            others += c;
    }
    // The carried-over letters were appended in the order of `former`, possibly twice; normalizing
    // puts them in list order and removes the repeats. Unmanaged characters would be lost in that
    // step, so they are joined in front of it.
    return others + normalizeApl(letters);
}

bool linkBool(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    const QString t = valueText(value).trimmed().toLower();
    return t == u"1" || t == u"true" || t == u"da" || t == u"yes";
}

// `may` governs add, edit and delete together, while `active` depends only on the list's name. A
// list can therefore be active with all three rights false.
QString newLinkCodeListRights(bool may)
{
    static const char* const lists[] = {"s_mag", "s_mag_roba_pp", "s_roba", "s_pp",  "s_pp_posl", "s_pp_voz", "s_pp_roba_pp",
                                        "s_kom", "s_kp",          "s_gs",   "s_sub", "s_obj",     "s_sd",     "s_kl",
                                        "s_ks",  "s_zr",          "s_gr",   "s_tbr", "s_rn",      "s_amg",    "s_rvg",
                                        "popis", "s_s1",          "s_s2",   "s_s3",  "s_aop"};
    // Written by hand: the stored text keeps this order, which a JSON object would sort.
    const QString y = may ? QStringLiteral("true") : QStringLiteral("false");
    QStringList members;
    for (const char* list : lists) {
        const bool active = qstrcmp(list, "s_kp") != 0;
        // %3 stands three times and takes the same value each time. The three arguments go in with
        // one call, so text put in for one marker is not searched for the next.
        members.append(QStringLiteral("\"%1\":{\"active\":%2,\"add\":%3,\"edit\":%3,\"delete\":%3}")
                           .arg(QLatin1StringView(list), active ? QStringLiteral("true") : QStringLiteral("false"), y));
    }
    return u'{' + members.join(u',') + u'}';
}

QJsonObject newOperatorLinkRow(const QString& userId, const QString& firmId, const QString& operId, const QString& apl,
                               bool readonly, bool firmHasYear)
{
    // One value feeds the three sif_ flags and the rights text below, so the columns cannot
    // contradict each other. A firm without a year database gets "0" even for a writing operator.
    const QString codeLists = firmHasYear && !readonly ? QStringLiteral("1") : QStringLiteral("0");
    const QString erac = readonly ? QStringLiteral("0") : QStringLiteral("1");
    const QString mode = operId.trimmed() == u"00" ? QStringLiteral("A") : QStringLiteral("O");
    return {{"user_id", userId},
            {"firm_id", firmId.trimmed()},
            {"oper_id", operId.trimmed()},
            {"apl", apl},
            {"readonly", readonly ? QStringLiteral("1") : QStringLiteral("0")},
            {"komer", QString()},
            {"rob_dok", QString()},
            {"sif_dodavanje", codeLists},
            {"sif_izmena", codeLists},
            {"sif_brisanje", codeLists},
            {"sif_prava", newLinkCodeListRights(codeLists == u"1")},
            {"fin_unpost_mode", mode},
            {"rob_unpost_mode", mode},
            {"rob_post_gl_mode", mode},
            {"erac_accept_reject", erac},
            {"erac_storno", erac},
            {"erac_povezi_artikle", erac},
            {"erac_kontiraj", erac},
            {"erac_knjizi_robno", erac},
            {"erac_ulazni_pdv", erac},
            {"erac_saglasnost_umanjenje", erac}};
}

// A request at 10:20:30 gives an expiry of 10:25:30. `now` is passed in rather than read from the
// clock, so the answer depends only on the arguments.
QString registrationExpiryText(const QString& requestTime, const QString& code, const QDateTime& now, const QTimeZone& shownIn)
{
    if (code.trimmed().isEmpty())
        return QStringLiteral("Nema aktivnog koda.");
    const QString t = requestTime.trimmed();
    // A stored time with its zone ("…Z", "…+01:00") is read whole: cutting it to its digits would
    // take a UTC time for local time.
    static const QRegularExpression zoned(QStringLiteral("[T ]\\d{2}(:?\\d{2}){0,2}([.,]\\d+)?(Z|[+-]\\d{2}(:?\\d{2})?)$"));
    // Stays invalid unless the zoned reading succeeds; the validity test below then decides
    // whether the looser reading is tried.
    QDateTime at;
    if (zoned.match(t).hasMatch())
        at = QDateTime::fromString(QString(t).replace(u' ', u'T'), Qt::ISODateWithMs);
    if (!at.isValid()) {
        // Separators are ignored once there are 14 digits: "2026/05/01-10.20.30" and
        // "20260501102030" both become "2026-05-01T10:20:30". Digits past the fourteenth, such as
        // a fraction of a second, are dropped.
        QString digits = t;
        digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
        QString candidate = t;
        if (digits.size() >= 14)
            candidate = digits.left(4) + u'-' + digits.mid(4, 2) + u'-' + digits.mid(6, 2) + u'T' + digits.mid(8, 2) + u':'
                        + digits.mid(10, 2) + u':' + digits.mid(12, 2);
        else
            candidate.replace(u' ', u'T');
        // A date alone counts from midnight in the shown zone, so "2026-05-01" expires at 00:05:00
        // that day.
        const QDate dateOnly = candidate.size() <= 10 ? QDate::fromString(candidate, Qt::ISODate) : QDate();
        at = dateOnly.isValid() ? QDateTime(dateOnly, QTime(0, 0), shownIn) : QDateTime::fromString(candidate, Qt::ISODateWithMs);
        // Text without a zone parses as the machine's local time. The same clock reading is set
        // again in `shownIn`, so the result does not shift when the two zones differ.
        if (at.isValid() && at.timeSpec() == Qt::LocalTime)
            at = QDateTime(at.date(), at.time(), shownIn);
    }
    if (!at.isValid())
        return t.isEmpty() ? QStringLiteral("Vreme generisanja nije poznato.") : QStringLiteral("Generisan: ") + t;
    const QDateTime expiry = at.addSecs(300).toTimeZone(shownIn);
    const QString shown = expiry.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    // Moments are compared, whatever zone each is written in. The comparison is strict, so at
    // exactly the expiry second the code still reads as valid.
    return (now > expiry ? QStringLiteral("Istekao: ") : QStringLiteral("Važi do: ")) + shown;
}

// Scans the row on each call, which suits a single lookup. A QJsonObject iterates in key order, so
// of two names differing only in case the one sorted first wins.
QString rowValue(const QJsonObject& row, const QString& key)
{
    const QString wanted = key.toLower();
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        if (it.key().toLower() == wanted)
            return valueText(it.value()).trimmed();
    }
    return {};
}

namespace {

// rowValue for many keys of one row: its keys are lowered once, the first of a lowered name kept.
class RowValues
{
public:
    explicit RowValues(const QJsonObject& row)
    {
        m_values.reserve(row.size());
        for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
            const QString key = it.key().toLower();
            // Inserting into a QHash replaces an existing value, so without this test the last
            // spelling would win and the result would differ from rowValue().
            if (!m_values.contains(key))
                m_values.insert(key, it.value());
        }
    }
    QString operator()(const QString& key) const
    {
        const auto it = m_values.constFind(key.toLower());
        return it == m_values.constEnd() ? QString() : valueText(*it).trimmed();
    }

private:
    QHash<QString, QJsonValue> m_values;
};

// Takes the ready index, so reading several slots of one operator does not lower the row's keys
// again for each.
SupervisorRegisteredDevice deviceFrom(const RowValues& value, const QString& slot, const QString& prefix)
{
    SupervisorRegisteredDevice d;
    d.slot = slot;
    d.id = value(prefix + QStringLiteral("id"));
    d.name = value(prefix + QStringLiteral("name"));
    d.platform = value(prefix + QStringLiteral("platform"));
    d.registeredAt = value(prefix + QStringLiteral("registered_at"));
    d.lastSeenAt = value(prefix + QStringLiteral("last_seen_at"));
    return d;
}

} // namespace

// Builds a fresh index for this one slot; fromAdminRow() calls deviceFrom() directly to share its
// own.
SupervisorRegisteredDevice SupervisorRegisteredDevice::fromRow(const QJsonObject& row, const QString& slot,
                                                               const QString& prefix)
{
    return deviceFrom(RowValues(row), slot, prefix);
}

QString SupervisorRegisteredDevice::displayName() const
{
    return name.trimmed().isEmpty() ? QStringLiteral("nepoznat uređaj") : name.trimmed();
}

QString SupervisorRegisteredDevice::prefixOf(const QString& slot)
{
    if (slot == u"Sync")
        return QStringLiteral("sync_device_");
    return slot.toLower() + u'_';
}

SupervisorOperRow::SupervisorOperRow(QObject* parent)
    : QObject(parent)
{
}

SupervisorOperRow* SupervisorOperRow::fromAdminRow(const QJsonObject& row, const QString& allowedApl, QObject* parent)
{
    auto* r = new SupervisorOperRow(parent);
    const RowValues value(row);
    r->operId = value(QStringLiteral("oper_id"));
    r->userName = value(QStringLiteral("user_name"));
    const QJsonValue fullName = row.value(QStringLiteral("fullname"));
    // Only an absent or null name falls back to the user name; an empty text is a real value and
    // stays empty.
    r->fullName = fullName.isUndefined() || fullName.isNull() ? r->userName : value(QStringLiteral("fullname"));
    r->email = r->savedEmail = value(QStringLiteral("email"));
    r->level = value(QStringLiteral("level"));
    r->checkCode = value(QStringLiteral("check_code"));
    r->checkDt = value(QStringLiteral("check_dt"));
    r->checkIp = value(QStringLiteral("check_ip"));
    const QJsonValue apl = row.value(QStringLiteral("apl"));
    // Keeps the letters as they arrived, including those the next line filters out. Under
    // "orfRFC", "RFKZrfeox" gives an `apl` of "RFrfo" while this field still holds all nine.
    r->sourceApl = apl.isString() ? apl.toString() : valueText(apl);
    r->apl = r->savedApl = filterAllowedApl(normalizeApl(apl), allowedApl);
    r->readonly = r->savedReadonly = boolFromValue(row.value(QStringLiteral("readonly")));
    r->emailReading = boolFromValue(row.value(QStringLiteral("email_reading")));
    for (const char* slot : {"DEVICE1", "DEVICE2", "DEVICE3"}) {
        const QString s = QString::fromLatin1(slot);
        r->devices.append(deviceFrom(value, s, SupervisorRegisteredDevice::prefixOf(s)));
    }
    // `operId` was trimmed when read, so " 00 " counts too. Sync comes last, which keeps the
    // DEVICE slots at positions 0 to 2.
    if (r->operId == u"00")
        r->devices.append(deviceFrom(value, QStringLiteral("Sync"), QStringLiteral("sync_device_")));
    return r;
}

// `savedApl` is left alone: unsaved letter edits still make changed() true after the details are
// saved.
void SupervisorOperRow::markDetailsSaved()
{
    savedEmail = email;
    savedReadonly = readonly;
    emit edited();
}

QList<SupervisorRegisteredDevice> SupervisorOperRow::registeredDevices() const
{
    QList<SupervisorRegisteredDevice> out;
    for (const SupervisorRegisteredDevice& d : devices) {
        if (d.isRegistered())
            out.append(d);
    }
    return out;
}

void SupervisorOperRow::forgetDevice(const QString& slot, bool withCode)
{
    // The code belongs to the DEVICE slots, so signing off Sync keeps it even when `withCode` is
    // set.
    if (withCode && slot != u"Sync")
        checkCode = checkDt = checkIp = QString();
    // The entry is removed, not emptied, so later slots move up: without DEVICE1, position 0 holds
    // DEVICE2. Find a slot by its name after this call, not by its index.
    devices.erase(std::remove_if(devices.begin(), devices.end(), [&](const SupervisorRegisteredDevice& d) { return d.slot == slot; }),
                  devices.end());
    emit edited();
}

// The spaces keep neighbouring fields apart, so id "01" and user name "ana" do not match a search
// for "1a".
QString SupervisorOperRow::searchText() const
{
    return (operId + u' ' + userName + u' ' + fullName + u' ' + email).toLower();
}

} // namespace zuv::admin
