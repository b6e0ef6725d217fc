/*
 * Reads a stored link into an editable value, applies the editor's changes to it and writes it
 * back as a row. Reading lays down starting rights for the known code lists, overlays what the
 * stored `sif_prava` says, and sets aside what the editor cannot show (`kept` letters,
 * `otherRights` members) so that saving puts it back. The key sequence of
 * `linkCodeListStoredOrder` serves both directions: it fills `rights` and orders the text written.
 * Read-only is a separate step that strips rights from the value, and saving masks the flag fields
 * with it once more.
 */
#include "admin/company/operator_link_row.h"

#include "admin/company/company_settings_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace zuv::admin {

namespace {

// Letter case matters: `R` and `r` are two different applications. This is also the order in which
// `kept` and the saved `apl` are written, whatever order the letters were stored in.
const QString kAllLetters = QStringLiteral("RFKZrfeox");
const QStringList kModes{"fin_unpost_mode", "rob_unpost_mode", "rob_post_gl_mode"};

QString text(const QJsonObject& row, const char* key) { return firmRawText(row.value(QLatin1StringView(key))); }

// The text without white space outside its strings.
QString compacted(QStringView raw)
{
    // `{"b": 1, "c d": 2}` becomes `{"b":1,"c d":2}`: the blank inside the name stays because it
    // lies between quotes.
    QString out;
    bool inString = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (inString) {
            out.append(c);
            // An escaped character is copied together with its backslash, so an escaped quote does
            // not end the string.
            if (c == u'\\' && i + 1 < raw.size())
                out.append(raw[++i]);
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
            out.append(c);
        } else if (!c.isSpace()) {
            out.append(c);
        }
    }
    return out;
}

} // namespace

// Qt's parser checks the text and decodes the names, while a scan by hand finds where each member
// starts and ends, since QJsonObject would return the members sorted and their values
// re-serialised. A name written twice comes back twice.
std::optional<QList<QPair<QString, QString>>> jsonMembersAsWritten(const QString& json)
{
    // The scan below has no error handling of its own: it takes for granted a quoted name, a colon
    // and a balanced value, which this check guarantees. Without it broken text would be cut at
    // arbitrary places.
    if (!QJsonDocument::fromJson(json.toUtf8()).isObject())
        return std::nullopt;
    QList<QPair<QString, QString>> out;
    const QString t = json.trimmed();
    qsizetype i = 1; // past '{'
    const auto skipSpace = [&] {
        while (i < t.size() && t[i].isSpace())
            ++i;
    };
    while (i < t.size()) {
        skipSpace();
        if (i >= t.size() || t[i] == u'}')
            break;
        if (t[i] == u',') {
            ++i;
            continue;
        }
        // The name, a string.
        const qsizetype nameStart = i++;
        while (i < t.size() && t[i] != u'"')
            i += t[i] == u'\\' ? 2 : 1;
        const QString rawName = t.mid(nameStart, i - nameStart + 1);
        ++i;
        const QString name = QJsonDocument::fromJson((u'[' + rawName + u']').toUtf8()).array().at(0).toString();
        skipSpace();
        ++i; // ':'
        skipSpace();
        const qsizetype valueStart = i;
        // A comma or closing bracket ends the value just at depth 0. In `{"x": {"b": 1, "a": [1,
        // 2]}, "y": 5}` the comma after the first `1` is at depth 1, the one inside the array at
        // depth 2, and the one after the inner `}` ends the value of `x`.
        int depth = 0;
        bool inString = false;
        for (; i < t.size(); ++i) {
            const QChar c = t[i];
            if (inString) {
                if (c == u'\\')
                    ++i;
                else if (c == u'"')
                    inString = false;
                continue;
            }
            if (c == u'"')
                inString = true;
            else if (c == u'{' || c == u'[')
                ++depth;
            else if (c == u'}' || c == u']') {
                if (depth == 0)
                    break;
                --depth;
            } else if (c == u',' && depth == 0)
                break;
        }
        out.append({name, compacted(QStringView(t).mid(valueStart, i - valueStart))});
    }
    return out;
}

namespace {

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
QString jsonBool(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

const QList<LinkCodeList>& linkCodeLists()
{
    static const QList<LinkCodeList> lists = [] {
        QList<LinkCodeList> l{
            {"s_mag", "Magacini (s_mag)", 0},
            {"s_mag_roba_pp", "Uporedni šifarnik robe", 1},
            {"s_roba", "Roba (s_roba)", 0},
            {"s_pp", "Partneri (s_pp)", 0},
            {"s_pp_posl", "Poslovnice (s_pp_posl)", 1},
            {"s_pp_voz", "Vozila/Vozači (s_pp_voz)", 1},
            {"s_pp_roba_pp", "Uporedni šifarnik robe", 1},
            {"s_kom", "Komercijalisti (s_kom)", 0},
            {"s_kp", "Kontni plan (s_kp)", 0},
            {"s_gs", "Grupe subanalitike", 0},
            {"s_sub", "Subanalitike", 0},
            {"s_sd", "Standardna dokumenta", 0},
            {"s_obj", "Objekti", 0},
        };
        for (int n = 1; n <= 3; ++n)
            l.append({QStringLiteral("s_s%1").arg(n), QStringLiteral("Korisnički šifarnik %1 (S_S%1)").arg(n), 0});
        l.append({{"s_kl", "Kursne liste", 0},
                  {"s_ks", "Kamatne liste", 0},
                  {"s_zr", "Tekući računi", 0},
                  {"s_aop", "AOP izveštaji", 0},
                  {"s_gr", "Grupe robe / materijala", 0},
                  {"s_tbr", "Tarifni brojevi", 0},
                  {"s_rn", "Radni nalozi", 0},
                  {"s_amg", "Amortizacione grupe", 0},
                  {"s_rvg", "Poreske grupe", 0},
                  {"popis", "Popis", 0}});
        return l;
    }();
    return lists;
}

const QStringList& linkCodeListStoredOrder()
{
    // Besides fixing the stored order, this list decides which keys `rights` holds. A key left out
    // would be read as an unknown member, and `setRight` would ignore it. It differs from the
    // editor's order: `s_obj` comes before `s_sd`, and `s_s1` to `s_s3` follow `popis`.
    static const QStringList order{"s_mag", "s_mag_roba_pp", "s_roba", "s_pp",  "s_pp_posl", "s_pp_voz", "s_pp_roba_pp",
                                   "s_kom", "s_kp",          "s_gs",   "s_sub", "s_obj",     "s_sd",     "s_kl",
                                   "s_ks",  "s_zr",          "s_gr",   "s_tbr", "s_rn",      "s_amg",    "s_rvg",
                                   "popis", "s_s1",          "s_s2",   "s_s3",  "s_aop"};
    return order;
}

const QList<LinkEracRight>& linkEracRights()
{
    static const QList<LinkEracRight> rights{
        {"erac_accept_reject", "Može da prihvati / odbije"},
        {"erac_storno", "Može da stornira"},
        {"erac_povezi_artikle", "Može da poveže artikle sa šifrom iz ZUV-a"},
        {"erac_kontiraj", "Kontiraj dokument"},
        {"erac_knjizi_robno", "Knjiži dokument u robno"},
        {"erac_ulazni_pdv", "Obračun ulaznog PDV-a"},
        {"erac_saglasnost_umanjenje", "Saglasnost za umanjenje"},
    };
    return rights;
}

QString linkPostingMode(const QString& stored)
{
    const QString mode = stored.trimmed().toUpper();
    return mode == u"A" || mode == u"O" || mode == u"N" ? mode : QStringLiteral("N");
}

OperatorLinkRow OperatorLinkRow::fromRow(const QJsonObject& link, const QString& ownerApl, const QString& operatorApl)
{
    OperatorLinkRow r;
    const QString owner = firmNormalizeApl(ownerApl);
    r.allowed = firmNormalizeApl(operatorApl, owner);
    const QString stored = text(link, "apl");
    r.apl = firmNormalizeApl(stored, r.allowed);
    for (const QChar letter : kAllLetters) {
        // A stored letter the owner lacks is neither in `apl` nor here and drops out at the next
        // save. With owner `RFKZrfeo`, operator `R` and stored `RoxK`, `kept` is `Ko` and `x` is
        // gone.
        if (stored.contains(letter) && owner.contains(letter) && !r.allowed.contains(letter))
            r.kept.append(letter);
    }
    r.readonly = firmAsBool(link.value(QStringLiteral("readonly")));
    r.komer = text(link, "komer");
    for (const QChar c : text(link, "rob_dok").trimmed().toUpper()) {
        if (!r.robDok.contains(QString(c)))
            r.robDok.append(QString(c));
    }
    for (const QString& mode : kModes)
        r.modes.insert(mode, linkPostingMode(firmRawText(link.value(mode))));
    // The three row-wide flags are the starting actions for the code lists; objects in `sif_prava`
    // replace them further down, so this has to come first.
    const bool add = firmAsBool(link.value(QStringLiteral("sif_dodavanje")));
    const bool edit = firmAsBool(link.value(QStringLiteral("sif_izmena")));
    const bool remove = firmAsBool(link.value(QStringLiteral("sif_brisanje")));
    for (const QString& key : linkCodeListStoredOrder())
        r.rights.insert(key, {key != u"s_kp", add, edit, remove});
    const QString sifPrava = text(link, "sif_prava").trimmed();
    if (!sifPrava.isEmpty()) {
        if (const auto members = jsonMembersAsWritten(sifPrava)) {
            const QJsonObject parsed = QJsonDocument::fromJson(sifPrava.toUtf8()).object();
            for (const auto& [name, raw] : *members) {
                if (!r.rights.contains(name)) {
                    // Serialising a one-element array and cutting off its brackets gives the name
                    // quoted and escaped again, ready to stand before its value: `["x_novo"]`
                    // becomes `"x_novo"`.
                    r.otherRights.append(QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)
                                         + u':' + raw);
                    continue;
                }
                const QJsonValue v = parsed.value(name);
                if (!v.isObject())
                    continue;
                const QJsonObject o = v.toObject();
                // The stored object replaces the starting right as a whole. `{"active": false}`
                // leaves add, edit and delete off too, even when `sif_dodavanje` is 1.
                r.rights[name] = {firmAsBool(o.value(QStringLiteral("active"))), firmAsBool(o.value(QStringLiteral("add"))),
                                  firmAsBool(o.value(QStringLiteral("edit"))), firmAsBool(o.value(QStringLiteral("delete")))};
            }
        }
    }
    for (const LinkEracRight& e : linkEracRights())
        r.erac.insert(e.field, firmAsBoolDefaultTrue(link.value(e.field)));
    // Must come last: the flags, `sif_prava` and the e-invoice fields read above could otherwise
    // leave rights switched on in a read-only link.
    if (r.readonly)
        r.applyReadonly();
    return r;
}

OperatorLinkRow OperatorLinkRow::forNewLink(const QString& operId, const QString& ownerApl, const QString& operatorApl, bool readonly,
                                            bool yearDatabase)
{
    OperatorLinkRow r;
    r.allowed = firmNormalizeApl(operatorApl, firmNormalizeApl(ownerApl));
    r.apl = r.allowed;
    r.readonly = readonly;
    const QString mode = operId.trimmed() == u"00" ? QStringLiteral("A") : QStringLiteral("O");
    for (const QString& m : kModes)
        r.modes.insert(m, mode);
    // `yearDatabase` serves as add, edit and delete at once, so a new link starts with either all
    // three or none.
    for (const QString& key : linkCodeListStoredOrder())
        r.rights.insert(key, {key != u"s_kp", yearDatabase, yearDatabase, yearDatabase});
    for (const LinkEracRight& e : linkEracRights())
        r.erac.insert(e.field, true);
    if (r.readonly)
        r.applyReadonly();
    return r;
}

void OperatorLinkRow::setRight(const QString& list, LinkRightFlag which, bool on)
{
    // `rights[list]` would insert an unknown key, whose actions would then count in the flags of
    // `toRow` although `sif_prava` never lists it.
    if (!rights.contains(list))
        return;
    LinkCodeListRight& right = rights[list];
    switch (which) {
    case LinkRightFlag::Active:
        right.active = on;
        if (!on)
            right.add = right.edit = right.remove = false;
        break;
    case LinkRightFlag::Add:
        right.add = on;
        break;
    case LinkRightFlag::Edit:
        right.edit = on;
        break;
    case LinkRightFlag::Delete:
        right.remove = on;
        break;
    }
    // Checked after each change, so the last of the four to be switched on triggers the cascade,
    // in whatever order they come. Nothing here takes rights away from the dependent lists.
    const LinkCodeListRight all{true, true, true, true};
    // Who may keep the partners or the warehouses keeps what hangs on them too.
    if (right == all) {
        if (list == u"s_pp") {
            for (const char* dependent : {"s_pp_posl", "s_pp_voz", "s_pp_roba_pp"})
                rights[QLatin1StringView(dependent)] = all;
        } else if (list == u"s_mag") {
            rights[QStringLiteral("s_mag_roba_pp")] = all;
        }
    }
}

void OperatorLinkRow::applyReadonly()
{
    // `active` stays as it was. The `readonly` field is not set here; the callers set it before
    // calling.
    for (LinkCodeListRight& right : rights)
        right.add = right.edit = right.remove = false;
    for (bool& on : erac)
        on = false;
}

void OperatorLinkRow::checkAll()
{
    // Under read-only this switches on `active` alone. The e-invoice rights are not touched.
    for (LinkCodeListRight& right : rights)
        right = {true, !readonly, !readonly, !readonly};
}

void OperatorLinkRow::uncheckAll()
{
    for (LinkCodeListRight& right : rights)
        right = {false, false, false, false};
}

void OperatorLinkRow::setApplication(QChar letter, bool on)
{
    if (!allowed.contains(letter))
        return;
    const QString now = on ? apl + letter : QString(apl).remove(letter);
    apl = firmNormalizeApl(now, allowed);
}

QString OperatorLinkRow::codeListRightsText() const
{
    // Written by hand: a JSON object would sort its members.
    QStringList members;
    for (const QString& key : linkCodeListStoredOrder()) {
        const LinkCodeListRight r = rights.value(key);
        members.append(QStringLiteral("\"%1\":{\"active\":%2,\"add\":%3,\"edit\":%4,\"delete\":%5}")
                           .arg(key, jsonBool(r.active), jsonBool(r.add), jsonBool(r.edit), jsonBool(r.remove)));
    }
    members.append(otherRights);
    return u'{' + members.join(u',') + u'}';
}

QJsonObject OperatorLinkRow::toRow(const std::optional<QStringList>& documentKinds) const
{
    QJsonObject row;
    for (const QString& m : kModes)
        row.insert(m, linkPostingMode(modes.value(m)));
    QString letters;
    for (const QChar letter : kAllLetters) {
        if ((allowed.contains(letter) && apl.contains(letter)) || kept.contains(letter))
            letters.append(letter);
    }
    row.insert(QStringLiteral("apl"), letters);
    row.insert(QStringLiteral("readonly"), flag(readonly));
    row.insert(QStringLiteral("komer"), komer);
    QString kinds;
    // With stored kinds `IUQ` and a list of `U`, `K`, `I` the result is `UI`: the list gives the
    // order and `Q` is dropped. An empty list gives an empty text, unlike a missing one.
    if (documentKinds) {
        for (const QString& kind : *documentKinds) {
            const QString code = kind.trimmed().toUpper();
            if (!code.isEmpty() && robDok.contains(code) && !kinds.contains(code))
                kinds.append(code);
        }
    } else {
        kinds = robDok.join(QString());
    }
    row.insert(QStringLiteral("rob_dok"), kinds);
    // Each flag is on when at least one list grants the action, inactive lists included.
    bool add = false, edit = false, remove = false;
    for (const LinkCodeListRight& r : rights) {
        add = add || r.add;
        edit = edit || r.edit;
        remove = remove || r.remove;
    }
    row.insert(QStringLiteral("sif_dodavanje"), flag(!readonly && add));
    row.insert(QStringLiteral("sif_izmena"), flag(!readonly && edit));
    row.insert(QStringLiteral("sif_brisanje"), flag(!readonly && remove));
    row.insert(QStringLiteral("sif_prava"), codeListRightsText());
    // Tests the letters about to be saved, so a kept `e` counts as well as one set in the editor.
    const bool invoices = letters.contains(u'e') && !readonly;
    for (const LinkEracRight& e : linkEracRights())
        row.insert(e.field, flag(invoices && erac.value(e.field)));
    return row;
}

} // namespace zuv::admin
