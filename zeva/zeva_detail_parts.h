/*
 * Builds the read-only widgets and panels the detail's pages are put together from, and reads
 * dates, records and flags out of its maps. valueBox() and fieldLabel() make the single parts,
 * labelValue() joins them on one line, and the panel functions stack such lines in the box that
 * section() returns. addTransportPanels() chooses which panels a document gets. The widgets are
 * created without a parent, so the caller has to put them into a layout or own them in another
 * way. The functions are inline, which lets several sources include the header without duplicate
 * definitions.
 */
#pragma once

// What the e-dispatch detail's files share: value boxes, labels, sections and panels and the
// detail's records. Only the detail's own files include it; the goods grid's model, the PDF drop
// zone and the readers of the detail's values have headers of their own.

#include "zeva/zeva_detail_dialog.h"
#include "zeva/zeva_detail_values.h"



#include "app/local_db/local_db.h"
#include "app/session/zuv_storage_archive.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "zeva/detail/zeva_status_history.h"
#include "zeva/detail/zeva_workflow_reply.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_detail_api.h"
#include "zeva/zeva_dialogs.h"
#include "zeva/zeva_broj_mask.h"
#include "zeva/zeva_repository.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include <cmath>


namespace zuv::zevaDetailUi {


using R = ZevaWorkflowRules;
namespace reply = zevaWorkflowReply;


// The private folder the document files opened from the server are written into; it holds the
// files of this run only and goes when the program ends.
inline QString privateOpenFolder()
{
    // As a static of an inline function this is one folder for the whole program, however many
    // sources include the header. It is created on the first call, with the X's replaced by random
    // characters. If that fails the result is an empty string, which a caller has to test before
    // joining a file name to it.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zuv-zeva-XXXXXX"));
    return dir.isValid() ? dir.path() : QString();
}

inline const QString kRed = QStringLiteral("#c62828");
inline const QString kBlue = QStringLiteral("#1565c0");

inline QLineEdit* valueBox(const QString& text, int width, bool bold = false, const QString& colour = {})
{
    // A read-only line edit still lets the user select and copy the value, which a plain label
    // does not.
    auto* e = new QLineEdit(text);
    e->setReadOnly(true);
    e->setFixedWidth(width);
    e->setFixedHeight(28);
    // Both optional pieces go in through one arg() call. Bold with kRed ends the sheet in
    // "font-weight: bold; color: #c62828;", while without either nothing is added and the text
    // keeps its normal colour.
    e->setStyleSheet(QStringLiteral("background: #f3f3f3; border: 1px solid #bdbdbd;%1%2")
                         .arg(bold ? QStringLiteral(" font-weight: bold;") : QString(),
                              colour.isEmpty() ? QString() : QStringLiteral(" color: %1;").arg(colour)));
    // Setting the text leaves the cursor at its end, so a value wider than the box would show its
    // tail; position 0 shows its beginning.
    e->setCursorPosition(0);
    return e;
}

inline QLabel* fieldLabel(const QString& text, int width, const QString& colour = QStringLiteral("#1565c0"))
{
    auto* l = new QLabel(text);
    l->setFixedWidth(width);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return l;
}

// A label and its value on one line.
inline QWidget* labelValue(const QString& label, const QString& value, int valueWidth, int labelWidth = 150, bool bold = false,
                    const QString& labelColour = QStringLiteral("#1565c0"), const QString& valueColour = {})
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(fieldLabel(label, labelWidth, labelColour));
    h->addWidget(valueBox(value, valueWidth, bold, valueColour));
    // The stretch takes the spare width, which keeps the label and the box together at the left
    // edge when the page is wider than both.
    h->addStretch(1);
    return w;
}

inline QGroupBox* section(const QString& title)
{
    auto* g = new QGroupBox(title);
    // The title's bold would otherwise reach the widgets inside, so the last rule sets them back
    // to normal. A box made bold by valueBox() stays bold, because a widget's own sheet wins over
    // its parent's.
    g->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; background: #fafafa; border: 1px solid #cfd8dc; margin-top: 14px; padding-top: 6px; }"
                                    " QGroupBox::title { subcontrol-origin: margin; left: 8px; }"
                                    " QLabel, QLineEdit, QCheckBox { font-weight: normal; }"));
    // The layout installs itself on the box and belongs to it. The panels below add their lines
    // through g->layout(), which would be null without this.
    new QVBoxLayout(g);
    return g;
}

inline QCheckBox* smallCheck(const QString& label, bool on)
{
    auto* c = new QCheckBox(label);
    c->setChecked(on);
    // Mouse and keyboard are shut out instead of disabling the box, so a set mark keeps its full
    // colour; just the unset one is greyed, by the sheet below.
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    c->setFocusPolicy(Qt::NoFocus);
    c->setStyleSheet(on ? QString() : QStringLiteral("color: grey;"));
    return c;
}

// hh:mm of "yyyy-MM-dd HH:mm:ss" or "dd.MM.yyyy HH:mm"; nothing for a "T" form.
inline QString timeOnly(const QString& value)
{
    const QString t = value.trimmed();
    // Both forms have ten characters of date and a space, so the time starts at index 11:
    // "2024-03-05 14:07:09" and "05.03.2024 14:07" both give "14:07". A bare date is shorter than
    // 16 characters and gives nothing.
    return t.size() >= 16 && t.contains(u' ') ? t.mid(11, 5) : QString();
}

inline QString dateOnly(const QString& value)
{
    const QString t = value.trimmed();
    // Ten characters cover the date in either form. "2024-03-05T14:07:00" is cut to "2024-03-05"
    // and comes out as "05.03.2024".
    const QString head = t.left(10);
    const QDate iso = QDate::fromString(head, Qt::ISODate);
    if (iso.isValid())
        return iso.toString(QStringLiteral("dd.MM.yyyy"));
    // Text that is no ISO date is passed on as cut, so "05.03.2024 14:07" gives "05.03.2024" and
    // an empty value stays empty.
    return head;
}

inline QWidget* dateTimeRow(const QString& label, const QString& value)
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(fieldLabel(label, 300, QStringLiteral("#c62828")));
    h->addWidget(valueBox(dateOnly(value), 130));
    h->addWidget(valueBox(timeOnly(value), 70));
    h->addStretch(1);
    return w;
}

inline QPushButton* button(const QString& label, bool filled = false)
{
    auto* b = new QPushButton(label);
    b->setMinimumHeight(34);
    // The sheet fixes the background, so a disabled button would look like an enabled one without
    // the second rule.
    if (filled)
        b->setStyleSheet(QStringLiteral("QPushButton { background: #1565c0; color: white; padding: 4px 12px; }"
                                        " QPushButton:disabled { background: #90a4ae; }"));
    return b;
}

inline QVariantMap mapOf(const QVariantMap& detail, const char* key)
{
    return R::asMap(detail.value(QString::fromLatin1(key)));
}

// Built outside the coroutines: this compiler cannot keep braced string literals in their frames.
inline QJsonObject oneField(const QString& key, const QString& value)
{
    QJsonObject o;
    o.insert(key, value);
    return o;
}

inline QVariantMap pendingReceiptRecord()
{
    // Has the same three keys as the error record of statusRecord(), so a reader can treat both
    // alike; ok is true because waiting for an answer is no failure.
    return {{"ok", true}, {"status", "PENDING"}, {"message", QStringLiteral("SEF još nije vratio status za poslatu prijemnicu.")}};
}

inline QVariantMap statusRecord(const QByteArray& body)
{
    // A JSON object is returned as it came, with no check of its keys. An empty body, plain text
    // or a JSON array becomes an ERROR record with the body as its message, so "Bad Gateway" is
    // still there to be shown.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject())
        return doc.object().toVariantMap();
    return {{"ok", false}, {"status", "ERROR"}, {"message", QString::fromUtf8(body)}};
}

inline QVariantMap physicalPrilog(const QVariantMap& wf)
{
    // The workflow's own field names are mapped to those of an attachment record. A field the
    // workflow lacks leaves its key in place with an invalid value.
    return {{"index", wf.value(QStringLiteral("physical_receive_attachment_index"))},
            {"naziv", wf.value(QStringLiteral("physical_receive_pdf_name"))},
            {"opis", QStringLiteral("Fizički prijem")},
            {"mime", QStringLiteral("application/pdf")}};
}

// A value shown in red, its label blue.
inline QWidget* redValue(const QString& label, const QString& value, int valueWidth)
{
    return labelValue(label, value, valueWidth, 150, false, kBlue, kRed);
}

// The panel of one party of the document.
// The receipt's quantities are only the note's when the detail did not come from a receipt
// advice's XML, no line holds a received or returned quantity and the server says so (a JSON true).
inline bool receiptQuantitiesEstimated(const QVariantMap& detail, const QVariantList& goods)
{
    // The texts are compared in lower case and by part, so an xml_file named "Receipt_12.xml" is
    // enough to rule out an estimate, whatever the flags say.
    const auto lower = [&detail](const char* key) { return s(detail.value(QLatin1String(key))).toLower(); };
    if (lower("source").contains(u"receipt_xml") || lower("doc_type").contains(u"receiptadvice") || lower("xml_file").contains(u"receipt"))
        return false;
    // The type is tested too, because toBool() alone would also take the number 1 or the text
    // "true".
    const auto isTrue = [](const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool(); };
    bool lineSaysEstimated = false;
    for (const QVariant& line : goods) {
        const QVariantMap m = line.toMap();
        for (const char* key : {"primljeno", "primljena_kolicina", "received", "received_quantity", "vraceno", "odbijena_kolicina",
                                "kratka_kolicina", "returned", "rejected_quantity", "short_quantity"}) {
            // One filled field on any line settles it for the whole document. The test is for
            // text, not for an amount, so a quantity given as the text "0" counts as stated.
            if (!s(m.value(QLatin1String(key))).isEmpty())
                return false;
        }
        lineSaysEstimated = lineSaysEstimated || isTrue(m.value(QStringLiteral("receipt_quantities_estimated")));
    }
    return isTrue(detail.value(QStringLiteral("receipt_quantities_estimated"))) || lineSaysEstimated;
}

inline QGroupBox* partyPanel(const QString& title, const QVariantMap& p)
{
    // addWidget() hands each line to the box, so the panel owns its content and deleting it
    // deletes them all. The order of the calls is the order on screen.
    QGroupBox* g = section(title);
    QLayout* l = g->layout();
    l->addWidget(redValue(QStringLiteral("Naziv:"), s(p.value("naziv")), 360));
    l->addWidget(labelValue(QStringLiteral("Ulica:"), s(p.value("ulica")), 360));
    l->addWidget(labelValue(QStringLiteral("Mesto:"), s(p.value("mesto")), 250));
    l->addWidget(labelValue(QStringLiteral("Poštanski broj:"), s(p.value("postanski_broj")), 120));
    l->addWidget(redValue(QStringLiteral("PIB:"), s(p.value("pib")), 180));
    l->addWidget(redValue(QStringLiteral("Matični broj:"), s(p.value("maticni_broj")), 180));
    l->addWidget(labelValue(QStringLiteral("JBKJS:"), s(p.value("jbkjs")), 180));
    auto* contact = new QLabel(QStringLiteral("Kontakt osoba:"));
    contact->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(kBlue));
    l->addWidget(contact);
    l->addWidget(labelValue(QStringLiteral("Ime:"), s(p.value("kontakt")), 280));
    l->addWidget(labelValue(QStringLiteral("Telefon:"), s(p.value("telefon")), 280));
    l->addWidget(labelValue(QStringLiteral("Email:"), s(p.value("email")), 280));
    return g;
}

inline QGroupBox* carrierPanel(const QVariantMap& c)
{
    QGroupBox* g = section(QStringLiteral("Prevoznik"));
    QLayout* l = g->layout();
    l->addWidget(redValue(QStringLiteral("Naziv:"), s(c.value("naziv")), 360));
    l->addWidget(redValue(QStringLiteral("Adresa:"), s(c.value("adresa")), 360));
    l->addWidget(redValue(QStringLiteral("Mesto:"), s(c.value("mesto")), 220));
    l->addWidget(redValue(QStringLiteral("PIB:"), s(c.value("pib")), 220));
    l->addWidget(redValue(QStringLiteral("Matični broj:"), s(c.value("maticni_broj")), 220));
    l->addWidget(labelValue(QStringLiteral("JBKJS:"), s(c.value("jbkjs")), 220));
    return g;
}

inline QGroupBox* driverVehiclePanel(const QVariantMap& driver, const QVariantMap& vehicle)
{
    QGroupBox* g = section(QStringLiteral("Vozač / Vozilo"));
    QLayout* l = g->layout();
    // The name is taken apart once, and the two parts fill the two lines below.
    const auto name = reply::driverName(driver);
    l->addWidget(labelValue(QStringLiteral("Ime:"), name.given, 320));
    l->addWidget(labelValue(QStringLiteral("Prezime:"), name.family, 320));
    l->addWidget(labelValue(QStringLiteral("Email:"), s(driver.value("email")), 320));
    l->addWidget(labelValue(QStringLiteral("Telefon:"), s(driver.value("telefon")), 320));
    // The label is red here as well, which redValue() cannot do because it fixes its label to
    // blue.
    l->addWidget(labelValue(QStringLiteral("Reg. broj vozila:"), s(vehicle.value("registracija")), 320, 150, false, kRed, kRed));
    l->addWidget(labelValue(QStringLiteral("Vozačka dozvola:"), s(driver.value("vozacka_dozvola")), 320));
    return g;
}

// The person who collects or delivers the goods; the full name is not split here.
inline QGroupBox* personalPickupPanel(const QVariantMap& driver)
{
    QGroupBox* g = section(QStringLiteral("Lično preuzimanje / Lična dostava"));
    QLayout* l = g->layout();
    // The keys are alternative names for the same value; "ime_samo" stands before "ime".
    l->addWidget(labelValue(QStringLiteral("Ime:"), rowText(driver, {"ime_samo", "first_name", "ime"}), 360));
    l->addWidget(labelValue(QStringLiteral("Prezime:"), rowText(driver, {"prezime", "family_name"}), 360));
    l->addWidget(labelValue(QStringLiteral("Broj lične karte:"), rowText(driver, {"broj_licne_karte", "licna_karta", "vozacka_dozvola", "id"}), 360));
    return g;
}

// The way of despatch, then either the person of a personal pick-up or delivery, or the carrier
// and the driver with the vehicle.
inline void addTransportPanels(QVBoxLayout* v, const QVariantMap& detail)
{
    const QVariantMap transport = mapOf(detail, "transport");
    QGroupBox* way = section(QStringLiteral("Način otpreme"));
    way->layout()->addWidget(labelValue(QStringLiteral("Način otpreme:"), s(transport.value("nacin_otpreme")), 350));
    v->addWidget(way);
    // The early return keeps the carrier and driver panels off a personal shipment. Its person is
    // read from the same "vozac" map that otherwise describes the driver.
    if (reply::isPersonalShipment(transport)) {
        v->addWidget(personalPickupPanel(mapOf(detail, "vozac")));
        return;
    }
    v->addWidget(carrierPanel(mapOf(detail, "prevoznik")));
    v->addWidget(driverVehiclePanel(mapOf(detail, "vozac"), mapOf(detail, "vozilo")));
}


} // namespace zuv::zevaDetailUi
