/*
 * Builds the PDF documents of open items from the server's reply, together with the form names,
 * titles, columns and totals they share. iosPdf is the way in: "rekap" becomes one table with a
 * row for each partner, and the other forms give each partner a section drawn by writePartner.
 * Columns are small JSON objects whose key finds the value both in a row of the reply and in the
 * totals, so the keys must stay the same in iosColumns, IosTotals and the reply. Amounts are read
 * by iosAmount and added as decimals.
 */
#include "finance/ios/fin_ios_documents.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "finance/ios/fin_generic_report_page.h"
#include "platform/zuv_date_display.h"

#include <QDate>
#include <QSet>

namespace zuv {

namespace {

// In points, for the partner documents: 28 × 25.4 / 72 is just under 10 mm. The recapitulation
// sets its own margin.
constexpr qreal kMargin = 28;

// Reads a field of the issuer or a partner. The text is trimmed so that callers can test it with
// isEmpty: a field of spaces counts as no value and its line or fallback is chosen accordingly.
QString member(const QJsonObject& o, const char* key)
{
    return finJsonText(o.value(QLatin1StringView(key))).trimmed();
}

QJsonObject column(const char* key, const QString& title, bool numeric)
{
    // "numeric" is written only when true. Readers use toBool, which gives false for a missing
    // key, so a text column needs no flag.
    QJsonObject c{{"key", QLatin1StringView(key)}, {"title", title}};
    if (numeric)
        c.insert(QStringLiteral("numeric"), true);
    return c;
}

// The forms on which the debtor confirms or disputes the balance. The answer picks the closing
// text and the signatures at the end of writePartner. "rekap" is not among them, as it never gets
// there.
bool isStatement(const QString& form)
{
    return form == u"saldo" || form == u"promet" || form == u"jedna" || form == u"devize";
}

bool isKnown(const QString& form)
{
    // The list of labels is the one register of forms, so a form added there is known here too.
    for (const auto& [id, label] : iosFormLabels())
        if (id == form)
            return true;
    return false;
}

QString amountText(const ZuvDecimal& d)
{
    // The amount as the reader sees it in running text. Court costs use plainMoney instead.
    return zuvAmountText(d, 2);
}

// An amount with two decimals and a point, no grouping ("1500.00").
QString plainMoney(const ZuvDecimal& value)
{
    return value.toFixed(2);
}

QString shownDate(const QJsonValue& v)
{
    return zuvDateOnly(v.toVariant());
}

// The partner's document, as one section of the writer.
void writePartner(ZuvPdfTableWriter& w, const IosFormData& data, const QString& form, const QString& code, const QList<QJsonObject>& items,
                  const QJsonObject& reply)
{
    // A missing object reads as an empty one. A partner whose code is not in partner_info still
    // gets a document, with the code in place of the name.
    const QJsonObject issuer = reply.value(QStringLiteral("issuer")).toObject();
    const QJsonObject partner = reply.value(QStringLiteral("partner_info")).toObject().value(code).toObject();
    const QJsonObject options = reply.value(QStringLiteral("options")).toObject();
    const QString konto = finJsonText(reply.value(QStringLiteral("konto")));
    const QString kontoNaziv = finJsonText(reply.value(QStringLiteral("konto_naziv")));
    const QString partnerName = member(partner, "NAZIV").isEmpty() ? code : member(partner, "NAZIV");
    // Taken over all items, also those the table may leave out further down. A left-out item has a
    // zero balance, so the balance total still equals the sum of the rows shown.
    const IosTotals totals = iosTotals(items);
    // Each partner starts a section, the unit by which the page totals asked for in iosPdf are
    // counted.
    w.startSection({});

    // These lines stay even when the value is empty, so "PIB: " may stand alone. E-mail and
    // telephone are added only when there is something to print.
    QStringList issuerLines{member(issuer, "ADRESA"), member(issuer, "POSTA"), QStringLiteral("PIB: ") + member(issuer, "PIB"),
                            QStringLiteral("Mat. broj: ") + member(issuer, "MATBR"), QStringLiteral("Račun: ") + member(issuer, "ZIRORAC")};
    if (!member(issuer, "EMAIL").isEmpty())
        issuerLines << QStringLiteral("Email: ") + member(issuer, "EMAIL");
    if (!member(issuer, "TEL").isEmpty())
        issuerLines << QStringLiteral("Tel: ") + member(issuer, "TEL");
    const QStringList partnerLines{member(partner, "ADRESA"), member(partner, "POSTA"), QStringLiteral("PIB: ") + member(partner, "PIB"),
                                   QStringLiteral("Mat. broj: ") + member(partner, "MATBR")};
    const QList<ZuvAlign> halves{ZuvAlign::Left, ZuvAlign::Left};
    // Three calls with the same two halves keep issuer and partner side by side: headings, then
    // bold names, then details joined into one cell each, so the sides may have different numbers
    // of lines.
    w.addColumns({QString(), QStringLiteral("Prima:")}, halves, 9);
    w.addColumns({member(issuer, "NAZIV"), partnerName}, halves, 10, 0, 2, true);
    w.addColumns({issuerLines.join(u'\n'), partnerLines.join(u'\n')}, halves, 9, 0, 14);

    w.addText(iosDocumentTitle(form), 17, 4, 8, true, ZuvAlign::Center);
    w.addText(QStringLiteral("Konto: ") + konto + QStringLiteral(" — ") + kontoNaziv, 10);
    w.addText(QStringLiteral("Period: ") + shownDate(options.value(QStringLiteral("datum_od"))) + QStringLiteral(" — ") +
                  shownDate(options.value(QStringLiteral("datum_do"))),
              10, 0, 8);
    if (form == u"opomena" || form == u"tuzba")
        w.addText(QStringLiteral("U tabeli ispod prikazana su Vaša dugovanja prema nama, na kontu: ") + konto + QStringLiteral(", ") + kontoNaziv, 10,
                  0, 6);
    // The proposal has no table. The court, the parties, the deadline and the costs come first,
    // and the long text with the balance follows where the table would have ended.
    if (form == u"izvrsenje") {
        w.addText(QStringLiteral("Nadležni sud: ") + data.court, 10);
        w.addText(QStringLiteral("Poverilac: ") + member(issuer, "NAZIV") + QStringLiteral("; dužnik: ") + partnerName + u'.', 10);
        w.addText(QStringLiteral("Predlog za izvršenje radi naplate glavnog duga prikazanog u specifikaciji, uz rok od ") +
                      QString::number(data.deadlineDays) + QStringLiteral(" dana."),
                  10);
        w.addText(QStringLiteral("Sudska taksa: ") + plainMoney(data.courtFee) + QStringLiteral("; PTT troškovi: ") + plainMoney(data.postage) + u'.', 10,
                  0, 8);
    }
    // This form states the whole balance in one sentence. It gets no columns from
    // iosDocumentColumns, so the table below is passed over.
    if (form == u"jedna")
        w.addText(QStringLiteral("Vaš dug prema nama iznosi: ") + amountText(totals.saldo) + QStringLiteral(" din.\nna dan: ") +
                      shownDate(options.value(QStringLiteral("datum_do"))),
                  11, 4, 8);

    const QJsonArray columns = iosDocumentColumns(form, finJsonText(reply.value(QStringLiteral("valuta"))));
    if (!columns.isEmpty()) {
        QStringList titles;
        QList<qreal> weights;
        QList<ZuvAlign> aligns;
        for (const QJsonValue& c : columns) {
            const QJsonObject col = c.toObject();
            titles << col.value(QStringLiteral("title")).toString();
            const bool numeric = col.value(QStringLiteral("numeric")).toBool();
            // Shares of the width, not points. In the form "saldo" there are five columns with 1 +
            // 1 + 1 + 1.6 + 1 = 5.6 shares, and the document number takes 1.6 of them.
            weights << (col.value(QStringLiteral("key")).toString() == u"brdok" ? 1.6 : 1.0);
            aligns << (numeric ? ZuvAlign::Right : ZuvAlign::Left);
        }
        ZuvPdfRowStyle header;
        header.widths = zuvPdfScaledWidths(weights, w.contentWidth());
        header.alignments = aligns;
        header.size = 9;
        header.bold = true;
        header.fill = QColor(0xEE, 0xEE, 0xEE);
        // Copied from the header so that widths and alignment agree down the table. Only the bold
        // face and the grey fill are taken off.
        ZuvPdfRowStyle body = header;
        body.bold = false;
        body.fill.reset();
        w.startTable({{header, titles}}, body);
        // These forms list only what is still owed. "promet" shows settled items as well, since it
        // sets invoices against payments.
        const bool onlyOpen = form == u"saldo" || form == u"opomena" || form == u"tuzba" || form == u"devize";
        for (const QJsonObject& item : items) {
            // iosAmount turns an empty balance into zero, so such an item is left out like a
            // settled one.
            if (onlyOpen && iosAmount(item.value(QStringLiteral("saldo"))).isZero())
                continue;
            QStringList cells;
            for (const QJsonValue& c : columns) {
                const QJsonObject col = c.toObject();
                cells << finGenericCell(col, item.value(col.value(QStringLiteral("key")).toString()));
            }
            w.addRow(cells);
        }
        QStringList total;
        // As JSON the totals have the same keys as an item, so the total row goes through
        // finGenericCell and is formatted like the rows above it.
        const QJsonObject totalsJson = totals.toJson();
        for (const QJsonValue& c : columns) {
            const QJsonObject col = c.toObject();
            const QString key = col.value(QStringLiteral("key")).toString();
            // The word stands under the document number. The other text columns get an empty cell,
            // because a row needs one cell for each column or the amounts would move to the left.
            if (key == u"brdok")
                total << QStringLiteral("UKUPNO");
            else if (col.value(QStringLiteral("numeric")).toBool())
                total << finGenericCell(col, totalsJson.value(key));
            else
                total << QString();
        }
        ZuvPdfRowStyle bold = body;
        bold.bold = true;
        w.addRow(total, bold);
        w.endTable();
    }
    if (form == u"izvrsenje") {
        // The text comes from the form data and may have been edited by the user. Its placeholders
        // are filled in only here, for each partner anew.
        w.addText(iosFilledProposal(data.proposalText, issuer, partner, code, totals.saldo, data), 10, 6, 8);
        // The fee and the postage are added as decimals and then written with two places: 1500 and
        // 200 give "1700.00".
        w.addText(QStringLiteral("TROŠKOVNIK — ukupno: ") + plainMoney(data.courtFee + data.postage), 10, 0, 8, true);
    }
    QString closing;
    // Only "tuzba" takes its deadline from the data. The statements name a fixed 8 days. For the
    // proposal closing stays empty and nothing is written.
    if (form == u"opomena")
        closing = QStringLiteral("Molimo Vas da po prijemu ovog dopisa izmirite svoje obaveze prema nama.");
    else if (form == u"tuzba")
        closing = QStringLiteral("Molimo Vas da u roku od ") + QString::number(data.deadlineDays) +
                  QStringLiteral(" dana izmirite svoje obaveze prema nama. U protivnom bićemo prinuđeni da naplatu izvršimo sudskim putem.");
    else if (isStatement(form))
        closing = QStringLiteral("Molimo Vas da u roku od 8 dana na kopiji potvrdite saglasnost u celosti-delimično.\n"
                                 "Ukoliko u datom roku ne potvrdite izvod otvorenih stavki smatramo da ste sa istim saglasni.");
    if (!closing.isEmpty())
        w.addText(closing, 10, 6, 10);

    const QList<ZuvAlign> sides{ZuvAlign::Left, ZuvAlign::Center};
    // Letters and the proposal end with the date and one signature of the responsible person. The
    // return keeps the debtor's confirmation and dispute lines off them.
    if (!isStatement(form)) {
        w.addColumns({QStringLiteral("Dana: ") + data.issueDate,
                      QStringLiteral("Odgovorno lice,\n") + data.responsiblePerson + QStringLiteral("\n\n_________________________")},
                     sides, 10, 12);
        return;
    }
    const QList<ZuvAlign> apart{ZuvAlign::Left, ZuvAlign::Right};
    // With a responsible person the document is declared valid without stamp and signature, so the
    // creditor's signing line below is left blank. Without one that line is printed to be signed
    // by hand. The cell stays in both cases, which keeps the debtor's line on the left.
    if (!data.responsiblePerson.isEmpty()) {
        w.addText(QStringLiteral("NAPOMENA: ovaj dokument je rađen na računaru i punovažan je bez pečata i potpisa."), 8, 4, 4);
        w.addColumns({QStringLiteral("Odgovorno lice: ") + data.responsiblePerson, QStringLiteral("Dana: ") + data.issueDate}, apart, 10, 0, 4);
    }
    w.addColumns({QStringLiteral("Dužnik,  (M.P)  ____________________"),
                  data.responsiblePerson.isEmpty() ? QStringLiteral("Poverilac,  (M.P)  ____________________") : QString()},
                 apart, 10, 18, 14);
    // The dispute part ends every statement and has a signature line of its own, apart from the
    // one that confirms the balance.
    w.addText(QStringLiteral("* Osporavamo IOS iz sledećih razloga:"), 10);
    w.addText(QStringLiteral("____________________________________________________"), 10, 4, 14);
    w.addText(QStringLiteral("Dužnik,  (M.P)  ____________________"), 10);
}

QByteArray recapitulationPdf(const QStringList& partners, const QJsonObject& reply, const std::function<void()>& checkpoint)
{
    // The set serves only to ask whether a partner is wanted. Rows follow the order of the reply
    // and not of the given list, a code given twice makes one row, and a code the reply lacks
    // makes none.
    const QSet<QString> wanted(partners.begin(), partners.end());
    QList<QJsonObject> taken;
    for (const QJsonValue& v : reply.value(QStringLiteral("partners")).toArray()) {
        QJsonObject p = v.toObject();
        const QString code = finJsonText(p.value(QStringLiteral("subanal")));
        if (!wanted.contains(code))
            continue;
        // The table has one column for code and name, so both are joined under a key of their own
        // in this copy: code "12" and name "Alfa" give "12  Alfa". The reply itself is not
        // changed.
        p.insert(QStringLiteral("partner"), code + QStringLiteral("  ") + finJsonText(p.value(QStringLiteral("naziv"))));
        taken.append(p);
    }
    const QJsonObject options = reply.value(QStringLiteral("options")).toObject();
    // 20 mm turned into points, about 56.7, at 72 points to the inch of 25.4 mm.
    ZuvPdfTableWriter w(zuvExportFace(), zuvA4Landscape(), 20 * 72 / 25.4, 8, checkpoint);
    w.setBoldFace(zuvExportBoldFace());
    w.setDocumentTitle(iosDocumentTitle(QStringLiteral("rekap")));
    // An empty text for every page, in place of a footer.
    w.setFooter([](int) { return QString(); });
    w.startSection({});
    w.addText(member(reply.value(QStringLiteral("issuer")).toObject(), "NAZIV"), 11, 0, 2, true);
    w.addText(QStringLiteral("IZVODI OTVORENIH STAVKI"), 14, 0, 4, true);
    w.addText(QStringLiteral("Konto: ") + finJsonText(reply.value(QStringLiteral("konto"))) + QStringLiteral(" — ") +
                  finJsonText(reply.value(QStringLiteral("konto_naziv"))),
              10);
    w.addText(QStringLiteral("Period: ") + shownDate(options.value(QStringLiteral("datum_od"))) + QStringLiteral(" — ") +
                  shownDate(options.value(QStringLiteral("datum_do"))),
              10, 0, 8);
    const QJsonArray columns = iosDocumentColumns(QStringLiteral("rekap"));
    ZuvPdfRowStyle header;
    // Four weights for the four columns of "rekap": the partner takes 3 of 6 shares, half the
    // width, and each amount takes one. Weights and alignments are written by hand, so a column
    // added to the form needs an entry in both.
    header.widths = zuvPdfScaledWidths({3, 1, 1, 1}, w.contentWidth());
    header.alignments = {ZuvAlign::Left, ZuvAlign::Right, ZuvAlign::Right, ZuvAlign::Right};
    header.size = 9;
    header.bold = true;
    header.fill = QColor(0xEE, 0xEE, 0xEE);
    ZuvPdfRowStyle body = header;
    body.bold = false;
    body.fill.reset();
    QStringList titles;
    for (const QJsonValue& c : columns)
        titles << c.toObject().value(QStringLiteral("title")).toString();
    w.startTable({{header, titles}}, body);
    for (const QJsonObject& p : taken) {
        QStringList cells;
        for (const QJsonValue& c : columns)
            cells << finGenericCell(c.toObject(), p.value(c.toObject().value(QStringLiteral("key")).toString()));
        w.addRow(cells);
    }
    // Summed over the chosen partners only, so the last line agrees with the rows shown and not
    // with the whole reply.
    const QJsonObject totals = iosTotals(taken).toJson();
    QStringList total{QStringLiteral("UKUPNO")};
    // Starts at 1 because "UKUPNO" already fills the partner column.
    for (qsizetype i = 1; i < columns.size(); ++i)
        total << finGenericCell(columns[i].toObject(), totals.value(columns[i].toObject().value(QStringLiteral("key")).toString()));
    ZuvPdfRowStyle bold = body;
    bold.bold = true;
    w.addRow(total, bold);
    w.endTable();
    return w.finish();
}

} // namespace

const QList<std::pair<QString, QString>>& iosFormLabels()
{
    // Built once and kept until the program ends, so the reference returned stays valid. The order
    // matters: iosFormLabel falls back to the entry at index 2, so "promet" must stay third.
    static const QList<std::pair<QString, QString>> labels{
        {QStringLiteral("rekap"), QStringLiteral("Rekapitulacija IOS-a")},
        {QStringLiteral("saldo"), QStringLiteral("Izvod otvorenih stavki - IOS (samo saldo)")},
        {QStringLiteral("promet"), QStringLiteral("Izvod otvorenih stavki - IOS (forma: račun/uplata/saldo)")},
        {QStringLiteral("jedna"), QStringLiteral("Izvod otvorenih stavki - IOS (jedna stavka)")},
        {QStringLiteral("devize"), QStringLiteral("Forma sa deviznim delom")},
        {QStringLiteral("opomena"), QStringLiteral("Opomena za plaćanje")},
        {QStringLiteral("tuzba"), QStringLiteral("Opomena pred utuženje")},
        {QStringLiteral("izvrsenje"), QStringLiteral("Predlog za izvršenje")},
    };
    return labels;
}

QString iosFormLabel(const QString& form)
{
    for (const auto& [id, label] : iosFormLabels())
        if (id == form)
            return label;
    // An unknown form is called "promet", the same choice iosDocumentColumns makes for its
    // columns.
    return iosFormLabels()[2].second;
}

QString iosDocumentTitle(const QString& form)
{
    if (form == u"opomena")
        return QStringLiteral("OPOMENA ZA PLAĆANJE");
    if (form == u"tuzba")
        return QStringLiteral("OPOMENA PRED UTUŽENJE");
    if (form == u"izvrsenje")
        return QStringLiteral("PREDLOG ZA IZVRŠENJE NA OSNOVU VERODOSTOJNE DOKUMENTACIJE");
    // The recapitulation, all four statements and any unknown form share this title.
    return QStringLiteral("IZVODI OTVORENIH STAVKI");
}

QString iosDefaultProposalText()
{
    // The words in braces must be spelled as in iosFilledProposal, or they stay in the printed
    // text. {saldo} appears twice and both places are filled. The underscores are lines to be
    // completed by hand.
    return QStringLiteral(
        "Za izvršene __________________________________ dužnik duguje poveriocu ukupan iznos od {saldo} dinara.\n\n"
        "DOKAZ: Izvod iz overenih poslovnih knjiga poverioca — kartica partnera {partner} i kopije računa koji se dostavljaju u prilogu.\n\n"
        "Kako dužnik nije izvršio svoju obavezu iz označene isprave, poverilac predlaže da nadležni sud donese sledeće\n\n"
        "REŠENJE O IZVRŠENJU\n\n"
        "I. Na osnovu verodostojne dokumentacije poverioca obavezuje se dužnik {duznik} da poveriocu {poverilac} u roku od {rok} dana plati "
        "iznos od {saldo} dinara sa zateznom kamatom od podnošenja predloga do konačne isplate, kao i troškove izvršenja.\n\n"
        "II. Ukoliko dužnik ne izvrši obaveze u ostavljenom roku, predlaže se prinudno izvršenje prenosom sredstava sa računa dužnika "
        "{racun_duznika} na račun poverioca {racun_poverioca}.\n\n"
        "Ako se na ovaj način ne može sprovesti izvršenje, poverilac predlaže popis, procenu i prodaju pokretnih stvari izvršnog dužnika na "
        "adresi ______________________________ do konačne naplate.\n\n"
        "Nadležni sud: {sud}\n\n"
        "Sastav predloga: ______________________________\n"
        "Za poverioca: ______________________________\n"
        "Iv. br.: ______________________________");
}

// The three flags work independently on one fixed order: who or when, then invoice and payment,
// the balance, and last the foreign amounts. With all flags false there are 4 + 2 + 1 = 7 columns;
// foreign makes it 10, and onlyBalance alone leaves 5.
QJsonArray iosColumns(bool foreign, bool onlyBalance, bool recap)
{
    QJsonArray c;
    if (recap) {
        c << column("subanal", QStringLiteral("Partner"), false) << column("naziv", QStringLiteral("Naziv partnera"), false);
    } else {
        c << column("datum", QStringLiteral("Datum"), false) << column("datval", QStringLiteral("Valuta"), false)
          << column("datupl", QStringLiteral("Datum uplate"), false) << column("brdok", QStringLiteral("Broj dokumenta"), false);
    }
    if (!onlyBalance)
        c << column("dug", QStringLiteral("Račun"), true) << column("pot", QStringLiteral("Uplata"), true);
    c << column("saldo", QStringLiteral("Ostatak"), true);
    if (foreign)
        c << column("ddug", QStringLiteral("Dev. račun"), true) << column("dpot", QStringLiteral("Dev. uplata"), true)
          << column("dsaldo", QStringLiteral("Dev. ostatak"), true);
    return c;
}

QJsonArray iosDocumentColumns(const QString& givenForm, const QString& currency)
{
    const QString form = isKnown(givenForm) ? givenForm : QStringLiteral("promet");
    // An empty array tells writePartner to draw no table.
    if (form == u"jedna" || form == u"izvrsenje")
        return {};
    if (form == u"rekap") {
        QJsonArray c{column("partner", QStringLiteral("Partner"), false)};
        const QJsonArray base = iosColumns(false, false, true);
        // Skips the first two base columns, code and name, which the single "partner" column
        // replaces. Whoever changes the start of the recap list in iosColumns must change this
        // index too.
        for (qsizetype i = 2; i < base.size(); ++i)
            c << base[i];
        return c;
    }
    const bool devize = form == u"devize";
    // Forms that show only what remains, with no invoice and payment columns. "Ostatak" then has
    // nothing to be the remainder of, so it is renamed "Iznos" below.
    const bool balance = form == u"saldo" || form == u"opomena" || form == u"tuzba";
    QJsonArray out;
    for (const QJsonValue& v : iosColumns(devize, balance, false)) {
        QJsonObject c = v.toObject();
        const QString key = c.value(QStringLiteral("key")).toString();
        // The two reminders have no payment date. Together with the balance-only columns this
        // leaves four: date, due date, document number and amount.
        if ((form == u"opomena" || form == u"tuzba") && key == u"datupl")
            continue;
        if (balance && key == u"saldo")
            c.insert(QStringLiteral("title"), QStringLiteral("Iznos"));
        // The line break gives a heading of two lines, "U dinarima" over "Račun", so that dinar
        // and foreign columns can be told apart.
        if (devize && (key == u"dug" || key == u"pot" || key == u"saldo"))
            c.insert(QStringLiteral("title"), QStringLiteral("U dinarima\n") + c.value(QStringLiteral("title")).toString());
        if (devize && (key == u"ddug" || key == u"dpot" || key == u"dsaldo")) {
            // The words are chosen anew because the base titles begin with "Dev.", which would
            // repeat what the first line says. With the currency EUR the heading is "U valuti —
            // EUR" over "Račun", and without one the dash is dropped as well.
            const QString base = key == u"ddug" ? QStringLiteral("Račun") : key == u"dpot" ? QStringLiteral("Uplata") : QStringLiteral("Ostatak");
            c.insert(QStringLiteral("title"),
                     QStringLiteral("U valuti") + (currency.isEmpty() ? QString() : QStringLiteral(" — ") + currency) + u'\n' + base);
        }
        out << c;
    }
    return out;
}

// Gives zero for empty text and for text that is no number, so one bad field does not stop the
// whole document. Only the AppError of the parser is caught; other exceptions pass through.
ZuvDecimal iosAmount(const QJsonValue& value)
{
    const QString t = finJsonText(value).trimmed();
    if (t.isEmpty())
        return {};
    try {
        return ZuvDecimal::parse(t);
    } catch (const AppError&) {
        return {};
    }
}

// Looks a total up by column key. The names are the same as in toJson, and an unknown key gives
// zero.
ZuvDecimal IosTotals::value(const QString& key) const
{
    if (key == u"dug")
        return dug;
    if (key == u"pot")
        return pot;
    if (key == u"saldo")
        return saldo;
    if (key == u"ddug")
        return ddug;
    if (key == u"dpot")
        return dpot;
    if (key == u"dsaldo")
        return dsaldo;
    return {};
}

QJsonObject IosTotals::toJson() const
{
    // Written as text with two decimals and not as JSON numbers, which are doubles and could alter
    // a large amount.
    return QJsonObject{{"dug", dug.toFixed(2)},   {"pot", pot.toFixed(2)},   {"saldo", saldo.toFixed(2)},
                       {"ddug", ddug.toFixed(2)}, {"dpot", dpot.toFixed(2)}, {"dsaldo", dsaldo.toFixed(2)}};
}

IosTotals iosTotals(const QList<QJsonObject>& rows)
{
    // The totals start at zero, so an empty list gives zeros. A field missing from a row adds
    // nothing, which leaves the foreign sums at zero for rows in dinars only.
    IosTotals t;
    for (const QJsonObject& r : rows) {
        t.dug = t.dug + iosAmount(r.value(QStringLiteral("dug")));
        t.pot = t.pot + iosAmount(r.value(QStringLiteral("pot")));
        t.saldo = t.saldo + iosAmount(r.value(QStringLiteral("saldo")));
        t.ddug = t.ddug + iosAmount(r.value(QStringLiteral("ddug")));
        t.dpot = t.dpot + iosAmount(r.value(QStringLiteral("dpot")));
        t.dsaldo = t.dsaldo + iosAmount(r.value(QStringLiteral("dsaldo")));
    }
    return t;
}

QString iosPartnerCaption(const QJsonValue& name, const QJsonValue& posta)
{
    const QString n = finJsonText(name);
    const QString p = finJsonText(posta).trimmed();
    // The comma comes only with a place: "Alfa" and "Beograd" give "Alfa, Beograd", while a place
    // of spaces gives "Alfa" alone.
    return p.isEmpty() ? n : n + QStringLiteral(", ") + p;
}

QString iosFilledProposal(const QString& text, const QJsonObject& issuer, const QJsonObject& partner, const QString& code,
                          const ZuvDecimal& saldo, const IosFormData& data)
{
    QString out = text;
    const QString name = member(partner, "NAZIV");
    // Each placeholder with its value. A partner without a name appears under the code, as in the
    // heading of the document. An account that is missing leaves an empty place in the sentence.
    const std::pair<const char*, QString> fills[] = {{"{saldo}", amountText(saldo)},
                                                     {"{partner}", code},
                                                     {"{duznik}", name.isEmpty() ? code : name},
                                                     {"{poverilac}", member(issuer, "NAZIV")},
                                                     {"{rok}", QString::number(data.deadlineDays)},
                                                     {"{racun_duznika}", member(partner, "ZIRORAC")},
                                                     {"{racun_poverioca}", member(issuer, "ZIRORAC")},
                                                     {"{sud}", data.court}};
    // replace() fills every occurrence, and a placeholder the user has deleted from the text is
    // simply not found. Words in braces that are not in the list stay as typed.
    for (const auto& [placeholder, value] : fills)
        out.replace(QLatin1StringView(placeholder), value);
    return out;
}

QByteArray iosPdf(const IosFormData& data, const QString& form, const QStringList& partners, const QJsonObject& reply,
                  const std::function<void()>& checkpoint)
{
    // Handled first because the recapitulation reads "partners" from the reply, not "rows", and
    // needs none of the form data.
    if (form == u"rekap")
        return recapitulationPdf(partners, reply, checkpoint);
    // The items of each partner once, in reply order.
    QHash<QString, QList<QJsonObject>> byPartner;
    for (const QJsonValue& v : reply.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject r = v.toObject();
        // The first item of a partner creates the list and later ones are appended, so the rows
        // are gone through once however many partners are asked for.
        byPartner[finJsonText(r.value(QStringLiteral("subanal")))].append(r);
    }
    // The foreign form has ten columns and needs the wide page.
    const QSizeF size = form == u"devize" ? zuvA4Landscape() : zuvA4Portrait();
    // Takes a maker of writers and a drawing function in place of a finished writer, so page size,
    // margin and bold face must all be set in the first lambda. The second changes nothing that it
    // captures, so drawing again on a new writer gives the same sections.
    return ZuvPdfTableWriter::withSectionPageTotals(
        [size, checkpoint] {
            auto w = std::make_unique<ZuvPdfTableWriter>(zuvExportFace(), size, kMargin, 8, checkpoint);
            w->setBoldFace(zuvExportBoldFace());
            return w;
        },
        [&](ZuvPdfTableWriter& w) {
            w.setDocumentTitle(iosDocumentTitle(form));
            // Sections follow the order of the given list. A partner with no items gets an empty
            // list from value() and still has a document, with totals of zero.
            for (const QString& code : partners)
                writePartner(w, data, form, code, byPartner.value(code), reply);
        });
}

} // namespace zuv
