#include "zeva/zeva_detail_dialog.h"

#include "erac/window/erac_xml_preview.h"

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
#include <QPrintDialog>
#include <QPrinter>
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

namespace zuv {

namespace {

using R = ZevaWorkflowRules;
namespace reply = zevaWorkflowReply;

QString s(const QVariant& v)
{
    return R::text(v);
}

QString rowText(const QVariantMap& row, const QStringList& keys)
{
    for (const QString& k : keys) {
        if (const QString t = s(row.value(k)); !t.isEmpty())
            return t;
    }
    return {};
}

const QStringList kShipped{"kolicina_sa_otpremnice", "isporucena_kolicina", "delivered_quantity", "delivered", "kolicina", "qty", "quantity"};
const QStringList kArrived{"pristigla_kolicina", "arrived_quantity", "arrived", "primljena_kolicina", "received_quantity",
                           "received", "kolicina", "qty", "quantity"};
const QStringList kReceived{"primljeno", "primljena_kolicina", "received_quantity", "received"};
const QStringList kReturned{"vraceno", "odbijena_kolicina", "kratka_kolicina", "returned_quantity", "returned", "rejected_quantity",
                            "short_quantity"};


// The private folder the document files opened from the server are written into; it holds the
// files of this run only and goes when the program ends.
QString privateOpenFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zuv-zeva-XXXXXX"));
    return dir.isValid() ? dir.path() : QString();
}

const QString kRed = QStringLiteral("#c62828");
const QString kBlue = QStringLiteral("#1565c0");

QLineEdit* valueBox(const QString& text, int width, bool bold = false, const QString& colour = {})
{
    auto* e = new QLineEdit(text);
    e->setReadOnly(true);
    e->setFixedWidth(width);
    e->setFixedHeight(28);
    e->setStyleSheet(QStringLiteral("background: #f3f3f3; border: 1px solid #bdbdbd;%1%2")
                         .arg(bold ? QStringLiteral(" font-weight: bold;") : QString(),
                              colour.isEmpty() ? QString() : QStringLiteral(" color: %1;").arg(colour)));
    e->setCursorPosition(0);
    return e;
}

QLabel* fieldLabel(const QString& text, int width, const QString& colour = QStringLiteral("#1565c0"))
{
    auto* l = new QLabel(text);
    l->setFixedWidth(width);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return l;
}

// A label and its value on one line.
QWidget* labelValue(const QString& label, const QString& value, int valueWidth, int labelWidth = 150, bool bold = false,
                    const QString& labelColour = QStringLiteral("#1565c0"), const QString& valueColour = {})
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(fieldLabel(label, labelWidth, labelColour));
    h->addWidget(valueBox(value, valueWidth, bold, valueColour));
    h->addStretch(1);
    return w;
}

QGroupBox* section(const QString& title)
{
    auto* g = new QGroupBox(title);
    g->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; background: #fafafa; border: 1px solid #cfd8dc; margin-top: 14px; padding-top: 6px; }"
                                    " QGroupBox::title { subcontrol-origin: margin; left: 8px; }"
                                    " QLabel, QLineEdit, QCheckBox { font-weight: normal; }"));
    new QVBoxLayout(g);
    return g;
}

QCheckBox* smallCheck(const QString& label, bool on)
{
    auto* c = new QCheckBox(label);
    c->setChecked(on);
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    c->setFocusPolicy(Qt::NoFocus);
    c->setStyleSheet(on ? QString() : QStringLiteral("color: grey;"));
    return c;
}

// hh:mm of "yyyy-MM-dd HH:mm:ss" or "dd.MM.yyyy HH:mm"; nothing for a "T" form.
QString timeOnly(const QString& value)
{
    const QString t = value.trimmed();
    return t.size() >= 16 && t.contains(u' ') ? t.mid(11, 5) : QString();
}

QString dateOnly(const QString& value)
{
    const QString t = value.trimmed();
    const QString head = t.left(10);
    const QDate iso = QDate::fromString(head, Qt::ISODate);
    if (iso.isValid())
        return iso.toString(QStringLiteral("dd.MM.yyyy"));
    return head;
}

QWidget* dateTimeRow(const QString& label, const QString& value)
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

QPushButton* button(const QString& label, bool filled = false)
{
    auto* b = new QPushButton(label);
    b->setMinimumHeight(34);
    if (filled)
        b->setStyleSheet(QStringLiteral("QPushButton { background: #1565c0; color: white; padding: 4px 12px; }"
                                        " QPushButton:disabled { background: #90a4ae; }"));
    return b;
}

// The goods grid's rows, read only as they are shown.
class GoodsModel : public QAbstractTableModel
{
public:
    GoodsModel(QVariantList rows, bool receipt, QObject* parent)
        : QAbstractTableModel(parent)
        , m_receipt(receipt)
    {
        m_rows.reserve(rows.size());
        for (const QVariant& r : rows) {
            if (r.typeId() == QMetaType::QVariantMap)
                m_rows.append(r.toMap());
        }
    }
    int rowCount(const QModelIndex& = {}) const override { return int(m_rows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return m_receipt ? 13 : 10; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const QStringList despatch{"Rbr", "Šifra", "Naziv", "jm", "Količina", "Barkod / GTIN", "Akcizna kateg.",
                                          "Tip pakovanja/gramaža", "Šifra robne marke", "Šifra kupca"};
        static const QStringList receipt{"Rbr", "Šifra", "GTIN", "Naziv", "Kol. otpr.", "Pristigla", "Primljeno", "Vraćeno", "jm",
                                         "Akcizna", "Pakovanje/gramaža", "Robna marka", "Šifra kupca"};
        return (m_receipt ? receipt : despatch).value(section);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::TextAlignmentRole) {
            const bool number = m_receipt ? (index.column() == 0 || (index.column() >= 4 && index.column() <= 7))
                                          : (index.column() == 0 || index.column() == 4);
            return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
        }
        if (role != Qt::DisplayRole)
            return {};
        const QVariantMap& r = m_rows.at(index.row());
        const QString rb = rowText(r, {"rbr", "rb"});
        if (!m_receipt) {
            switch (index.column()) {
            case 0: return rb;
            case 1: return s(r.value("sifra"));
            case 2: return s(r.value("naziv"));
            case 3: return s(r.value("jm"));
            case 4: return rowText(r, kShipped);
            case 5: return rowText(r, {"barkod", "gtin"});
            case 6: return s(r.value("akcizna_kategorija"));
            case 7: return s(r.value("tip_pakovanja_gramaza"));
            case 8: return s(r.value("sifra_robne_marke"));
            default: return s(r.value("sifra_kupca"));
            }
        }
        switch (index.column()) {
        case 0: return rb;
        case 1: return s(r.value("sifra"));
        case 2: return rowText(r, {"barkod", "gtin"});
        case 3: return s(r.value("naziv"));
        case 4: return rowText(r, kShipped);
        case 5: return rowText(r, kArrived);
        case 6: return rowText(r, kReceived);
        case 7: return rowText(r, kReturned);
        case 8: return s(r.value("jm"));
        case 9: return s(r.value("akcizna_kategorija"));
        case 10: return s(r.value("tip_pakovanja_gramaza"));
        case 11: return s(r.value("sifra_robne_marke"));
        default: return s(r.value("sifra_kupca"));
        }
    }

private:
    QList<QVariantMap> m_rows;
    bool m_receipt;
};

QVariantMap mapOf(const QVariantMap& detail, const char* key)
{
    return R::asMap(detail.value(QString::fromLatin1(key)));
}

// A PDF path chosen from a dropped or picked file list: the first one ending in ".pdf".
std::optional<QString> firstPdf(const QStringList& paths)
{
    for (const QString& p : paths) {
        if (p.trimmed().endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            return p.trimmed();
    }
    return std::nullopt;
}

// The drop zone of the PDF choosers: takes the dropped files and hands them on.
class PdfDropZone : public QLabel
{
public:
    std::function<void(QStringList)> onDropped;
    PdfDropZone()
        : QLabel(QStringLiteral("Prevucite PDF prilog ovde"))
    {
        setAcceptDrops(true);
        setAlignment(Qt::AlignCenter);
        setFixedHeight(110);
        setStyleSheet(QStringLiteral("background: white; border: 1px solid #9e9e9e;"));
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasUrls()) {
            setText(QStringLiteral("Pustite PDF ovde"));
            e->acceptProposedAction();
        }
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { setText(QStringLiteral("Prevucite PDF prilog ovde")); }
    void dropEvent(QDropEvent* e) override
    {
        setText(QStringLiteral("Prevucite PDF prilog ovde"));
        QStringList paths;
        for (const QUrl& u : e->mimeData()->urls())
            paths.append(u.toLocalFile());
        if (onDropped)
            onDropped(paths);
        e->acceptProposedAction();
    }
};

// Built outside the coroutines: this compiler cannot keep braced string literals in their frames.
QJsonObject oneField(const QString& key, const QString& value)
{
    QJsonObject o;
    o.insert(key, value);
    return o;
}

QVariantMap pendingReceiptRecord()
{
    return {{"ok", true}, {"status", "PENDING"}, {"message", QStringLiteral("SEF još nije vratio status za poslatu prijemnicu.")}};
}

QVariantMap statusRecord(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject())
        return doc.object().toVariantMap();
    return {{"ok", false}, {"status", "ERROR"}, {"message", QString::fromUtf8(body)}};
}

QVariantMap physicalPrilog(const QVariantMap& wf)
{
    return {{"index", wf.value(QStringLiteral("physical_receive_attachment_index"))},
            {"naziv", wf.value(QStringLiteral("physical_receive_pdf_name"))},
            {"opis", QStringLiteral("Fizički prijem")},
            {"mime", QStringLiteral("application/pdf")}};
}

// A value shown in red, its label blue.
QWidget* redValue(const QString& label, const QString& value, int valueWidth)
{
    return labelValue(label, value, valueWidth, 150, false, kBlue, kRed);
}

// The panel of one party of the document.
// The receipt's quantities are only the note's when the detail did not come from a receipt
// advice's XML, no line holds a received or returned quantity and the server says so (a JSON true).
bool receiptQuantitiesEstimated(const QVariantMap& detail, const QVariantList& goods)
{
    const auto lower = [&detail](const char* key) { return s(detail.value(QLatin1String(key))).toLower(); };
    if (lower("source").contains(u"receipt_xml") || lower("doc_type").contains(u"receiptadvice") || lower("xml_file").contains(u"receipt"))
        return false;
    const auto isTrue = [](const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool(); };
    bool lineSaysEstimated = false;
    for (const QVariant& line : goods) {
        const QVariantMap m = line.toMap();
        for (const char* key : {"primljeno", "primljena_kolicina", "received", "received_quantity", "vraceno", "odbijena_kolicina",
                                "kratka_kolicina", "returned", "rejected_quantity", "short_quantity"}) {
            if (!s(m.value(QLatin1String(key))).isEmpty())
                return false;
        }
        lineSaysEstimated = lineSaysEstimated || isTrue(m.value(QStringLiteral("receipt_quantities_estimated")));
    }
    return isTrue(detail.value(QStringLiteral("receipt_quantities_estimated"))) || lineSaysEstimated;
}

QGroupBox* partyPanel(const QString& title, const QVariantMap& p)
{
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

QGroupBox* carrierPanel(const QVariantMap& c)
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

QGroupBox* driverVehiclePanel(const QVariantMap& driver, const QVariantMap& vehicle)
{
    QGroupBox* g = section(QStringLiteral("Vozač / Vozilo"));
    QLayout* l = g->layout();
    const auto name = reply::driverName(driver);
    l->addWidget(labelValue(QStringLiteral("Ime:"), name.given, 320));
    l->addWidget(labelValue(QStringLiteral("Prezime:"), name.family, 320));
    l->addWidget(labelValue(QStringLiteral("Email:"), s(driver.value("email")), 320));
    l->addWidget(labelValue(QStringLiteral("Telefon:"), s(driver.value("telefon")), 320));
    l->addWidget(labelValue(QStringLiteral("Reg. broj vozila:"), s(vehicle.value("registracija")), 320, 150, false, kRed, kRed));
    l->addWidget(labelValue(QStringLiteral("Vozačka dozvola:"), s(driver.value("vozacka_dozvola")), 320));
    return g;
}

// The person who collects or delivers the goods; the full name is not split here.
QGroupBox* personalPickupPanel(const QVariantMap& driver)
{
    QGroupBox* g = section(QStringLiteral("Lično preuzimanje / Lična dostava"));
    QLayout* l = g->layout();
    l->addWidget(labelValue(QStringLiteral("Ime:"), rowText(driver, {"ime_samo", "first_name", "ime"}), 360));
    l->addWidget(labelValue(QStringLiteral("Prezime:"), rowText(driver, {"prezime", "family_name"}), 360));
    l->addWidget(labelValue(QStringLiteral("Broj lične karte:"), rowText(driver, {"broj_licne_karte", "licna_karta", "vozacka_dozvola", "id"}), 360));
    return g;
}

// The way of despatch, then either the person of a personal pick-up or delivery, or the carrier
// and the driver with the vehicle.
void addTransportPanels(QVBoxLayout* v, const QVariantMap& detail)
{
    const QVariantMap transport = mapOf(detail, "transport");
    QGroupBox* way = section(QStringLiteral("Način otpreme"));
    way->layout()->addWidget(labelValue(QStringLiteral("Način otpreme:"), s(transport.value("nacin_otpreme")), 350));
    v->addWidget(way);
    if (reply::isPersonalShipment(transport)) {
        v->addWidget(personalPickupPanel(mapOf(detail, "vozac")));
        return;
    }
    v->addWidget(carrierPanel(mapOf(detail, "prevoznik")));
    v->addWidget(driverVehiclePanel(mapOf(detail, "vozac"), mapOf(detail, "vozilo")));
}

} // namespace

ZevaXmlDetailDialog::Dialogs& ZevaXmlDetailDialog::dialogs()
{
    static Dialogs d;
    return d;
}

int& ZevaXmlDetailDialog::receiptPollIntervalMs()
{
    static int ms = 3000;
    return ms;
}

ZevaXmlDetailDialog::ZevaXmlDetailDialog(const AppSession& session, ZevaDetailParams params, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_params(std::move(params))
    , m_api(std::make_unique<ZevaDetailApi>(m_params.server, session.bearerToken()))
{
    setObjectName(QStringLiteral("ZevaXmlDetailDialog"));
    build();
    redraw();
    loadDetail();
}

ZevaXmlDetailDialog::~ZevaXmlDetailDialog()
{
    *m_alive = false;
}

ZevaDetailIdentity ZevaXmlDetailDialog::identity() const
{
    return {m_session.zevaXmlDir, m_session.userId, m_params.firmId, m_params.posGod, m_params.eserv,
            m_params.box, m_params.id, m_params.autoNo};
}

ZevaWorkflowRules ZevaXmlDetailDialog::rules() const
{
    return ZevaWorkflowRules(m_detail, m_params.statusRaw, m_params.statusText, m_loading);
}

QString ZevaXmlDetailDialog::title() const
{
    if (m_loading)
        return QStringLiteral("Detaljni pregled");
    return QStringLiteral("Detaljni pregled ") + s(mapOf(m_detail, "osnovno").value(QStringLiteral("broj_dokumenta")));
}

QString ZevaXmlDetailDialog::documentNoun() const
{
    return !m_detail.isEmpty() && rules().isReceiptDocument() ? QStringLiteral("prijemnicu") : QStringLiteral("otpremnicu");
}

server::ApiQuery ZevaXmlDetailDialog::documentQuery() const
{
    return {{QStringLiteral("firm_id"), m_params.firmId},
            {QStringLiteral("pos_god"), m_params.posGod},
            {QStringLiteral("id"), m_params.id},
            {QStringLiteral("box"), m_params.box}};
}

server::ApiQuery ZevaXmlDetailDialog::stepQuery(bool fiveKeys) const
{
    server::ApiQuery q{{QStringLiteral("firm_id"), m_params.firmId},
                       {QStringLiteral("pos_god"), m_params.posGod},
                       {QStringLiteral("auto"), m_params.autoNo}};
    if (fiveKeys) {
        q.append({QStringLiteral("id"), m_params.id});
        q.append({QStringLiteral("box"), m_params.box});
    }
    return q;
}

void ZevaXmlDetailDialog::build()
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    auto* titleRow = new QHBoxLayout;
    m_title = new QLabel;
    QFont big = m_title->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    m_title->setFont(big);
    m_title->setObjectName(QStringLiteral("zevaDetailTitle"));
    titleRow->addWidget(m_title, 1);
    const auto top = [this, titleRow](const QString& label, const QString& tip, auto action) {
        auto* b = new QPushButton(label);
        b->setMinimumHeight(36);
        b->setToolTip(tip);
        connect(b, &QPushButton::clicked, this, action);
        titleRow->addWidget(b);
        m_topButtons.append(b);
    };
    top(QStringLiteral("Otvori XML"), QStringLiteral("Klik: otvori XML. CTRL + klik: snimi XML lokalno."),
        [this] { openXmlDocument(QApplication::keyboardModifiers().testFlag(Qt::ControlModifier)); });
    top(QStringLiteral("Prikaži PDF otpremnicu"), {}, [this] { openPdfDocument(); });
    top(QStringLiteral("Print"), {}, [this] { printPdfDocument(); });
    top(QStringLiteral("Osveži"), QStringLiteral("Osveži"), [this] { loadDetail(); });
    v->addLayout(titleRow);

    m_busyPanel = new QFrame;
    m_busyPanel->setStyleSheet(QStringLiteral("background: #ffe082; border: 1px solid #ffb300;"));
    auto* busy = new QHBoxLayout(m_busyPanel);
    m_busyLabel = new QLabel;
    m_busyLabel->setObjectName(QStringLiteral("zevaDetailBusy"));
    m_busyLabel->setWordWrap(true);
    busy->addWidget(m_busyLabel, 1);
    v->addWidget(m_busyPanel);

    m_body = new QStackedWidget;
    auto* progress = new QLabel(QStringLiteral("Učitavam dokument sa servera..."));
    progress->setAlignment(Qt::AlignCenter);
    m_body->addWidget(progress);
    auto* errorPage = new QWidget;
    auto* ev = new QVBoxLayout(errorPage);
    m_errorPanel = new QLabel;
    m_errorPanel->setObjectName(QStringLiteral("zevaDetailError"));
    m_errorPanel->setWordWrap(true);
    m_errorPanel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorPanel->setStyleSheet(QStringLiteral("background: #fdecea; color: #b71c1c; font-weight: bold; border: 1px solid #e57373; padding: 8px;"));
    ev->addWidget(m_errorPanel);
    auto* retry = new QPushButton(QStringLiteral("Pokušaj ponovo"));
    connect(retry, &QPushButton::clicked, this, [this] { loadDetail(); });
    ev->addWidget(retry, 0, Qt::AlignLeft);
    ev->addStretch(1);
    m_body->addWidget(errorPage);
    m_content = new QWidget;
    auto* cv = new QVBoxLayout(m_content);
    cv->setContentsMargins(0, 0, 0, 0);
    m_banners = new QWidget;
    new QVBoxLayout(m_banners);
    m_banners->layout()->setContentsMargins(0, 0, 0, 0);
    cv->addWidget(m_banners);
    m_sourceLine = new QLabel;
    m_sourceLine->setStyleSheet(QStringLiteral("background: #eeeeee; padding: 3px;"));
    cv->addWidget(m_sourceLine);
    m_tabs = new QTabWidget;
    for (const char* name : {"Osnovno", "Pošiljalac/Primalac", "Prevoznik", "Odredište", "Roba"})
        m_tabs->addTab(new QWidget, QString::fromUtf8(name));
    cv->addWidget(m_tabs, 1);
    m_body->addWidget(m_content);
    v->addWidget(m_body, 1);

    m_actionBar = new QWidget;
    auto* bar = new QHBoxLayout(m_actionBar);
    bar->setContentsMargins(0, 4, 0, 0);
    m_statusLine = new QLabel;
    m_statusLine->setObjectName(QStringLiteral("zevaDetailStatus"));
    m_statusLine->setStyleSheet(QStringLiteral("color: #1565c0; font-weight: bold;"));
    m_statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(m_statusLine, 1);
    v->addWidget(m_actionBar);
    resize(1180, 630);
}

QWidget* ZevaXmlDetailDialog::wrapScroll(QWidget* content, int tab)
{
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setWidget(content);
    QScrollBar* bar = area->verticalScrollBar();
    const int at = m_scroll[tab];
    QTimer::singleShot(0, bar, [bar, at] { bar->setValue(at); });
    connect(bar, &QScrollBar::valueChanged, this, [this, tab](int value) { m_scroll[tab] = value; });
    return area;
}

QWidget* ZevaXmlDetailDialog::buildAttachments()
{
    auto* box = new QFrame;
    box->setFrameShape(QFrame::Box);
    box->setFixedWidth(560);
    auto* v = new QVBoxLayout(box);
    v->addWidget(new QLabel(QStringLiteral("Prilog:")));
    const QVariantList list = rules().attachments();
    if (list.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Nema priloga."));
        none->setAlignment(Qt::AlignCenter);
        v->addWidget(none);
    }
    for (int i = 0; i < list.size(); ++i) {
        const QVariantMap a = list[i].toMap();
        auto* row = new QHBoxLayout;
        const QString name = rowText(a, {"naziv", "name", "filename", "file_name"});
        auto* label = new QLabel(name.isEmpty() ? QStringLiteral("Prilog %1").arg(i + 1) : name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(label, 1);
        auto* open = new QPushButton(QStringLiteral("Otvori"));
        connect(open, &QPushButton::clicked, this, [this, i, a] { openAttachment(i, a); });
        row->addWidget(open);
        v->addLayout(row);
    }
    return box;
}

QWidget* ZevaXmlDetailDialog::buildOsnovno()
{
    const ZevaWorkflowRules r = rules();
    const bool receipt = r.isReceiptDocument();
    const QVariantMap o = mapOf(m_detail, "osnovno");
    const QVariantMap zeva = mapOf(m_detail, "zeva");
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);

    static const QHash<QString, QString> boxTitles{{"IO", "Izlazna otpremnica"}, {"UO", "Ulazna otpremnica"},
                                                   {"IP", "Izlazna prijemnica"}, {"UP", "Ulazna prijemnica"}};
    const QString box = s(m_detail.value("box")).toUpper();
    auto* first = section(boxTitles.value(box, box));
    const QString ei = s(zevaDetailFiles::ciValue(zeva, QStringLiteral("ei"))).toUpper();
    const QString tip = ei == u"E" ? QStringLiteral("Eksterna") : ei == u"I" ? QStringLiteral("Interna") : ei;
    first->layout()->addWidget(labelValue(receipt ? QStringLiteral("Tip prijemnice:") : QStringLiteral("Tip otpremnice:"), tip, 220));
    first->layout()->addWidget(labelValue(receipt ? QStringLiteral("Broj prijemnice:") : QStringLiteral("Broj otpremnice:"),
                                          s(o.value("broj_dokumenta")), 220, 150, true, QStringLiteral("#c62828")));
    const QString packages = s(o.value("broj_paketa"));
    first->layout()->addWidget(labelValue(QStringLiteral("Broj paketa:"), packages.isEmpty() ? QStringLiteral("0") : packages, 100));
    auto* checks = new QHBoxLayout;
    const QVariantMap dangerous = [&] {
        for (const char* key : {"opasne_materije", "opasneMaterije", "hazardous_goods", "dangerous_goods", "hazardous", "dangerousGoods"}) {
            for (const QVariantMap* from : std::initializer_list<const QVariantMap*>{&m_detail, &o}) {
                const QVariant val = from->value(QString::fromLatin1(key));
                if (val.typeId() == QMetaType::QVariantMap)
                    return val.toMap();
            }
        }
        return QVariantMap();
    }();
    const auto dgValue = [&](const QStringList& objectKeys, const QStringList& osnovnoKeys) {
        for (const QString& k : objectKeys) {
            if (const QString t = s(zevaDetailFiles::ciValue(dangerous, k)); !t.isEmpty())
                return t;
        }
        for (const QString& k : osnovnoKeys) {
            if (const QString t = s(zevaDetailFiles::ciValue(o, k)); !t.isEmpty())
                return t;
        }
        return QString();
    };
    const auto yes = [](const QString& t) {
        static const QStringList truths{"true", "1", "yes", "y", "da", "d"};
        return truths.contains(t.trimmed().toLower());
    };
    const bool hazardous = yes(dgValue({"opasne_materije", "checked", "enabled", "value", "hazardous", "hazardous_goods", "dangerous_goods"},
                                       {"opasne_materije", "opasneMaterije", "hazardous", "hazardous_goods", "dangerous_goods"}));
    const bool thirdParty = yes(dgValue({"roba_tudje_strane", "roba_tudja_strana", "third_party_goods", "thirdPartyGoods"},
                                        {"roba_tudje_strane", "roba_tudja_strana", "roba_tudje", "third_party_goods", "thirdPartyGoods"}));
    checks->addWidget(smallCheck(QStringLiteral("Povrat robe"), yes(s(o.value("povrat_robe")))));
    checks->addWidget(smallCheck(QStringLiteral("Opasne materije"), hazardous));
    checks->addWidget(smallCheck(QStringLiteral("Roba tuđe strane"), thirdParty));
    checks->addStretch(1);
    static_cast<QVBoxLayout*>(first->layout())->addLayout(checks);
    if (hazardous) {
        first->layout()->addWidget(new QLabel(QStringLiteral("<b>Opasne materije</b>")));
        first->layout()->addWidget(labelValue(QStringLiteral("Naziv:"),
                                              dgValue({"naziv", "name", "hazardous_name", "hazardous_id_no", "hazardous_id"},
                                                      {"opasne_materije_naziv", "naziv_opasne_materije", "hazardous_name", "hazardous_id_no", "hazardous_id"}),
                                              760, 115));
        first->layout()->addWidget(labelValue(QStringLiteral("Opis / vrednost:"),
                                              dgValue({"opis_vrednost", "opis", "vrednost", "description", "value", "hazardous_description", "hazardous_value"},
                                                      {"opasne_materije_opis", "opasne_materije_vrednost", "opis_vrednost", "hazardous_description", "hazardous_value"}),
                                              760, 115));
        first->layout()->addWidget(labelValue(QStringLiteral("Komentar:"),
                                              dgValue({"komentar", "comment", "napomena", "hazardous_comment"},
                                                      {"opasne_materije_komentar", "komentar_opasne_materije", "hazardous_comment"}),
                                              760, 115));
    }
    v->addWidget(first);

    auto* dates = section(receipt ? QStringLiteral("Datumi prijemnice") : QStringLiteral("Datumi otpreme"));
    const QVariantMap period = R::asMap(o.value("planirani_period_otpreme"));
    const QString start = s(period.value("start")).isEmpty() ? s(o.value("planirani_datum_otpreme")) : s(period.value("start"));
    dates->layout()->addWidget(dateTimeRow(receipt ? QStringLiteral("Datum izdavanja prijemnice:") : QStringLiteral("Datum izdavanja:"),
                                           s(o.value("datum_izdavanja"))));
    dates->layout()->addWidget(dateTimeRow(receipt ? QStringLiteral("Stvarni datum i vreme prijema:") : QStringLiteral("Stvarni datum i vreme otpreme:"),
                                           s(o.value("stvarni_datum_otpreme"))));
    dates->layout()->addWidget(dateTimeRow(QStringLiteral("Planirani datum i vreme početka otpreme:"), start));
    dates->layout()->addWidget(dateTimeRow(QStringLiteral("Planirani datum i vreme završetka otpreme:"), s(period.value("end"))));
    v->addWidget(dates);

    auto* measures = section(QStringLiteral("Mere"));
    const auto measure = [](const QString& unitLabel, const QString& unit, const QString& valueLabel, QString value) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(fieldLabel(unitLabel, 190));
        h->addWidget(valueBox(unit, 110));
        h->addWidget(fieldLabel(valueLabel, 210));
        auto* box = valueBox(value.isEmpty() ? QStringLiteral("0.000") : value, 120);
        box->setAlignment(Qt::AlignRight);
        h->addWidget(box);
        h->addStretch(1);
        return w;
    };
    measures->layout()->addWidget(measure(QStringLiteral("Jedinica mere za težinu:"), s(o.value("jm_tezine")),
                                          QStringLiteral("Težina isporuke (bruto):"), s(o.value("tezina_bruto"))));
    measures->layout()->addWidget(measure(QStringLiteral("Jedinica mere za zapreminu:"), s(o.value("jm_zapremine")),
                                          QStringLiteral("Zapremina isporuke (bruto):"), s(o.value("zapremina_bruto"))));
    v->addWidget(measures);

    auto* refs = section(QStringLiteral("Reference"));
    refs->layout()->addWidget(labelValue(QStringLiteral("Broj ugovora:"), s(o.value("broj_ugovora")), 260, 210));
    if (receipt) {
        const auto first = [](const QStringList& texts) {
            for (const QString& t : texts) {
                if (!t.trimmed().isEmpty())
                    return t.trimmed();
            }
            return QString();
        };
        const QString linkedId = first({s(o.value("o_id")), s(o.value("linked_despatch_id")), s(o.value("despatch_document_uuid")),
                                        s(zevaDetailFiles::ciValue(zeva, QStringLiteral("o_id")))});
        const QString linkedNo = first({s(o.value("broj_otpremnice")), s(o.value("linked_despatch_no")), s(o.value("despatch_document_id")),
                                        s(zevaDetailFiles::ciValue(zeva, QStringLiteral("o_brdok")))});
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(fieldLabel(QStringLiteral("Broj otpremnice:"), 210));
        h->addWidget(valueBox(linkedNo, 260, true));
        auto* pdf = new QPushButton(QStringLiteral("PDF otpremnica"));
        pdf->setEnabled(!linkedId.isEmpty());
        connect(pdf, &QPushButton::clicked, this, [this] { openLinkedDespatchPdf(); });
        h->addWidget(pdf);
        auto* statuses = new QPushButton(m_statusesLoading ? QStringLiteral("Čekanje na odgovor...") : QStringLiteral("Pregled statusa"));
        connect(statuses, &QPushButton::clicked, this, [this] { showStatuses(true); });
        h->addWidget(statuses);
        h->addStretch(1);
        refs->layout()->addWidget(row);
    }
    refs->layout()->addWidget(labelValue(QStringLiteral("Broj narudžbenice/ponude:"), s(o.value("broj_narudzbenice")), 260, 210));
    refs->layout()->addWidget(labelValue(QStringLiteral("Broj okvirnog sporazuma:"), s(o.value("broj_okvirnog_sporazuma")), 260, 210));
    v->addWidget(refs);

    auto* attachments = section(QStringLiteral("Prilozi"));
    attachments->layout()->addWidget(buildAttachments());
    v->addWidget(attachments);
    v->addStretch(1);
    return wrapScroll(page, 0);
}

QWidget* ZevaXmlDetailDialog::buildParties()
{
    // A receipt advice keeps the parties of its note; only the titles say whose goods they are.
    const bool receipt = rules().isReceiptDocument();
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(partyPanel(receipt ? QStringLiteral("Pošiljalac robe") : QStringLiteral("Pošiljalac"), mapOf(m_detail, "posiljalac")));
    v->addWidget(partyPanel(receipt ? QStringLiteral("Primalac robe") : QStringLiteral("Primalac"), mapOf(m_detail, "primalac")));
    v->addStretch(1);
    return wrapScroll(page, 1);
}

QWidget* ZevaXmlDetailDialog::buildCarrier()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    addTransportPanels(v, m_detail);
    v->addStretch(1);
    return wrapScroll(page, 2);
}

QWidget* ZevaXmlDetailDialog::buildDestination()
{
    const bool receipt = rules().isReceiptDocument();
    const QVariantMap o = mapOf(m_detail, "odrediste");
    const QVariantMap osnovno = mapOf(m_detail, "osnovno");
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    const auto address = [this, &o](const QString& title, const QString& suffix) {
        auto* g = section(title);
        QString number = s(o.value(QStringLiteral("broj_") + suffix));
        if (number.isEmpty())
            number = reply::streetNumberFromAddress(s(o.value(QStringLiteral("adresa_") + suffix)));
        g->layout()->addWidget(redValue(QStringLiteral("Ulica:"), s(o.value(QStringLiteral("ulica_") + suffix)), 420));
        g->layout()->addWidget(redValue(QStringLiteral("Broj:"), number, 150));
        g->layout()->addWidget(redValue(QStringLiteral("Mesto:"), s(o.value(QStringLiteral("mesto_") + suffix)), 420));
        g->layout()->addWidget(labelValue(QStringLiteral("Poštanski broj:"), s(o.value(QStringLiteral("postanski_broj_") + suffix)), 150));
        g->layout()->addWidget(redValue(QStringLiteral("Šifra objekta / Magacin:"),
                                        reply::warehouseDisplay(s(o.value(QStringLiteral("sifra_objekta_") + suffix)), m_warehouses), 260));
        return g;
    };
    v->addWidget(address(QStringLiteral("Adresa otpreme"), QStringLiteral("otpreme")));
    v->addWidget(address(QStringLiteral("Adresa odredišta"), QStringLiteral("odredista")));
    const auto note = [](const QString& title, const QString& text) {
        auto* g = section(title);
        g->layout()->addWidget(valueBox(text, 1060));
        return g;
    };
    if (receipt) {
        v->addWidget(note(QStringLiteral("Napomena"), reply::receiptNote(m_detail)));
    } else {
        v->addWidget(note(QStringLiteral("Napomena o isporuci"), reply::deliveryNote(m_detail)));
        v->addWidget(note(QStringLiteral("Napomena na dokumentu"), s(osnovno.value("napomena"))));
    }
    v->addStretch(1);
    return wrapScroll(page, 3);
}

QWidget* ZevaXmlDetailDialog::buildGoods()
{
    const bool receipt = rules().isReceiptDocument();
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    const QVariantList goods = R::asList(m_detail.value(QStringLiteral("roba")));
    if (goods.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("XML nema stavke robe ili parser nije pronašao stavke."));
        none->setObjectName(QStringLiteral("zevaDetailNoGoods"));
        none->setAlignment(Qt::AlignCenter);
        v->addWidget(none, 1);
        m_goods = nullptr;
        return page;
    }
    if (receipt && receiptQuantitiesEstimated(m_detail, goods)) {
        auto* estimated = new QLabel(QStringLiteral("Napomena: detaljni pregled nije dobio stvarne količine prijemnice iz ReceiptAdvice "
                                                    "XML-a. Prikazane su samo količine iz otpremnice."));
        estimated->setObjectName(QStringLiteral("zevaDetailEstimated"));
        estimated->setWordWrap(true);
        estimated->setStyleSheet(QStringLiteral("border: 1px solid #f9a825; background: #fff8e1; padding: 6px; font-size: 13px;"));
        v->addWidget(estimated);
    }
    m_goods = new QTableView;
    m_goods->setObjectName(QStringLiteral("zevaDetailGoods"));
    m_goods->setModel(new GoodsModel(goods, receipt, m_goods));
    m_goods->verticalHeader()->hide();
    m_goods->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_goods->verticalHeader()->setDefaultSectionSize(28);
    m_goods->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_goods->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_goods->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const QList<int> widths = receipt ? QList<int>{45, 90, 60, 300, 95, 95, 85, 80, 55, 100, 150, 130, 130}
                                      : QList<int>{60, 130, 360, 60, 120, 160, 180, 220, 180, 180};
    for (int c = 0; c < widths.size(); ++c)
        m_goods->setColumnWidth(c, widths[c]);
    const int at = m_scroll[4];
    QScrollBar* bar = m_goods->verticalScrollBar();
    QTimer::singleShot(0, bar, [bar, at] { bar->setValue(at); });
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) { m_scroll[4] = value; });
    v->addWidget(m_goods);
    return page;
}

void ZevaXmlDetailDialog::rebuildTabs()
{
    const int current = m_tabs->currentIndex();
    const QList<QWidget*> pages{buildOsnovno(), buildParties(), buildCarrier(), buildDestination(), buildGoods()};
    m_tabs->setUpdatesEnabled(false);
    for (int i = 0; i < pages.size(); ++i) {
        QWidget* old = m_tabs->widget(i);
        const QString label = m_tabs->tabText(i);
        m_tabs->removeTab(i);
        m_tabs->insertTab(i, pages[i], label);
        old->deleteLater();
    }
    m_tabs->setCurrentIndex(std::max(0, current));
    m_tabs->setUpdatesEnabled(true);
}

QStringList ZevaXmlDetailDialog::bannerTexts() const
{
    QStringList out;
    for (QLabel* l : m_banners->findChildren<QLabel*>(QStringLiteral("zevaBannerText"))) {
        if (l->isVisibleTo(this) && !l->parentWidget()->testAttribute(Qt::WA_WState_Hidden))
            out.append(l->text());
    }
    return out;
}

QString ZevaXmlDetailDialog::statusLine() const
{
    return m_statusLine->isVisible() || !m_statusLine->text().isEmpty() ? m_statusLine->text() : QString();
}

QString ZevaXmlDetailDialog::busyText() const
{
    return m_workflowBusy ? m_busyLabel->text() : QString();
}

void ZevaXmlDetailDialog::redraw()
{
    m_title->setText(title());
    for (QPushButton* b : m_topButtons)
        b->setEnabled(!m_loading);
    m_topButtons[1]->setText(QStringLiteral("Prikaži PDF ") + documentNoun());
    m_busyPanel->setVisible(m_workflowBusy);
    m_busyLabel->setText(QStringLiteral("<b>%1</b><br>%2")
                             .arg((m_workflowBusyTitle.isEmpty() ? QStringLiteral("SEF zahtev") : m_workflowBusyTitle).toHtmlEscaped(),
                                  (m_workflowBusyMessage.isEmpty() ? QStringLiteral("Šaljem zahtev na SEF i proveravam promenu statusa...")
                                                                   : m_workflowBusyMessage)
                                      .toHtmlEscaped()));
    if (m_loading) {
        m_body->setCurrentIndex(0);
    } else if (!m_errorText.isEmpty()) {
        m_errorPanel->setText(m_errorText);
        m_body->setCurrentIndex(1);
    } else {
        m_body->setCurrentIndex(2);
    }
    const ZevaWorkflowRules r = rules();

    // Banners.
    QLayout* bl = m_banners->layout();
    while (QLayoutItem* item = bl->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    const auto banner = [this, bl](const QString& style, const QString& label, const QString& file, auto open) {
        auto* f = new QFrame;
        f->setObjectName(QStringLiteral("zevaBanner"));
        f->setStyleSheet(QStringLiteral("QFrame#zevaBanner { %1 }").arg(style));
        auto* h = new QHBoxLayout(f);
        auto* t = new QLabel(QStringLiteral("<b>%1</b> %2").arg(label.toHtmlEscaped(), file.toHtmlEscaped()));
        t->setObjectName(QStringLiteral("zevaBannerText"));
        t->setTextInteractionFlags(Qt::TextSelectableByMouse);
        h->addWidget(t, 1);
        auto* b = new QPushButton(QStringLiteral("Otvori PDF"));
        connect(b, &QPushButton::clicked, this, open);
        h->addWidget(b);
        bl->addWidget(f);
        f->show();
    };
    const QVariantMap wf = r.workflow();
    const QString drivePath = s(wf.value("start_drive_pdf_path"));
    QString driveName = s(wf.value("start_drive_pdf_name"));
    if (driveName.isEmpty())
        driveName = drivePath.split(QRegularExpression(QStringLiteral("[\\\\/]+")), Qt::SkipEmptyParts).value(drivePath.isEmpty() ? 0 : -1);
    if (!drivePath.isEmpty()) {
        const QStringList segs = drivePath.split(QRegularExpression(QStringLiteral("[\\\\/]+")), Qt::SkipEmptyParts);
        if (s(wf.value("start_drive_pdf_name")).isEmpty() && !segs.isEmpty())
            driveName = segs.last();
    }
    if (!m_detail.isEmpty() && r.hasStartDriveDocument() && !driveName.isEmpty())
        banner(QStringLiteral("background: #e3f2fd; border: 1px solid #90a4ae;"), QStringLiteral("Početak vožnje:"), driveName,
               [this] { openStartDrivePdf(); });
    if (!m_detail.isEmpty() && r.hasPhysicalReceiveHistory() && r.hasPhysicalReceiveDocument()) {
        const QString name = r.physicalReceivePdfName();
        banner(QStringLiteral("background: #e8f5e9; border: 1px solid #43a047;"), QStringLiteral("Fizički prijem:"),
               name.isEmpty() ? QStringLiteral("PDF prilog fizičkog prijema") : name, [this] { openPhysicalReceivePdf(); });
    }
    m_sourceLine->setText(QStringLiteral("AUTO=") + m_params.autoNo + QStringLiteral(" | source=") + s(m_detail.value("source"))
                          + QStringLiteral(" | XML=") + s(m_detail.value("xml_file")));
    if (!m_loading && m_errorText.isEmpty())
        rebuildTabs();

    // The status line and the action bar.
    const QString status = m_detail.isEmpty() ? QString() : r.displayStatusText();
    m_statusLine->setText(status.isEmpty() ? QString() : QStringLiteral("Status: ") + status);
    auto* bar = static_cast<QHBoxLayout*>(m_actionBar->layout());
    // Out of the layout at once: a button waiting for its deletion would still claim its width.
    for (QPushButton* b : m_actions) {
        bar->removeWidget(b);
        b->hide();
        b->deleteLater();
    }
    m_actions.clear();
    const ZevaWorkflowActions a = r.actions(m_session.firmReadOnly, m_fresh && !m_detail.isEmpty());
    const auto add = [this, bar](const QString& label, bool filled, bool enabled, auto run) {
        QPushButton* b = button(label, filled);
        b->setEnabled(enabled);
        connect(b, &QPushButton::clicked, this, run);
        bar->addWidget(b);
        b->show();
        m_actions.append(b);
    };
    const bool idle = !m_workflowBusy;
    if (a.startDrive)
        add(QStringLiteral("Početak vožnje"), true, idle, [this] { startDrive(); });
    if (a.cancelDespatch)
        add(QStringLiteral("Storniraj"), false, idle, [this] { cancelDespatch(); });
    if (a.physicalReceive)
        add(QStringLiteral("Fizički prijem"), true, idle, [this] { physicalReceive(); });
    if (a.createReceipt)
        add(QStringLiteral("Kreiraj prijemnicu"), true, idle, [this] { createReceipt(); });
    if (a.rejectReceipt)
        add(QStringLiteral("Odbij"), false, idle, [this] { respondReceipt(QStringLiteral("reject")); });
    if (a.acceptReceipt)
        add(QStringLiteral("Prihvati"), true, idle, [this] { respondReceipt(QStringLiteral("accept")); });
    if (a.outgoingReceiptReturn)
        add(QStringLiteral("Napravi otpremnicu - povrat"), true, idle, [this] { openNewDespatchFromCurrent(QStringLiteral("receipt_return")); });
    add(m_statusesLoading ? QStringLiteral("Čekanje na odgovor...") : QStringLiteral("Prikaži statuse"), false,
        idle && !m_loading && !m_statusesLoading, [this] { showStatuses(); });
    if (a.copyDespatch)
        add(QStringLiteral("Kopiraj otpremnicu"), true, idle, [this] { openNewDespatchFromCurrent(QStringLiteral("copy_despatch")); });
    if (a.internalReturn)
        add(QStringLiteral("Kreiraj interni povrat"), true, idle, [this] { openNewDespatchFromCurrent(QStringLiteral("internal_return")); });
    add(QStringLiteral("Zatvori"), false, idle, [this] { requestClose(); });
}

QStringList ZevaXmlDetailDialog::actionLabels() const
{
    QStringList out;
    for (QPushButton* b : m_actions) {
        if (!isVisible() || b->isVisible())
            out.append(b->text());
    }
    return out;
}

QPushButton* ZevaXmlDetailDialog::actionButton(const QString& label) const
{
    for (QPushButton* b : m_actions) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

QPushButton* ZevaXmlDetailDialog::topButton(const QString& label) const
{
    for (QPushButton* b : m_topButtons) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

bool ZevaXmlDetailDialog::requestClose()
{
    if (m_workflowBusy)
        return false;
    finish(false);
    return true;
}

void ZevaXmlDetailDialog::finish(bool result)
{
    if (m_finished)
        return;
    m_finished = true;
    if (onFinished)
        onFinished(result);
}

void ZevaXmlDetailDialog::setWorkflowBusy(bool busy, const QString& title, const QString& message)
{
    m_workflowBusy = busy;
    m_workflowBusyTitle = title;
    m_workflowBusyMessage = message;
    redraw();
}

// ---- loading ----

QCoro::Task<void> ZevaXmlDetailDialog::loadDetail()
{
    QPointer<ZevaXmlDetailDialog> self(this);
    const quint64 generation = ++m_loadGeneration;
    const ZevaDetailIdentity who = identity();
    m_loading = true;
    m_fresh = false;
    m_errorText.clear();
    redraw();
    const auto newest = [self, generation] { return self && self->m_loadGeneration == generation; };
    const std::optional<QVariantMap> copy = zevaDetailFiles::readDetailCache(who);
    if (copy) {
        const QList<QVariantMap> warehouses = co_await loadWarehouses();
        if (!self)
            co_return;
        m_warehouses = warehouses;
    }
    if (copy && newest()) {
        m_detail = *copy;
        m_loading = false;
        redraw();
    }
    QString failure;
    try {
        const ZevaDetailApi api(m_params.server, m_session.bearerToken());
        const server::ApiQuery query = documentQuery();
        auto getReply = zeva::awaited(api.get(QStringLiteral("/zeva/xml-detail"), query));
        const ZevaHttpReply answer = co_await getReply;
        const ZevaReplyOutcome outcome = reply::detailReply(answer.status, answer.body, who.box, who.eserv);
        if (outcome.ok()) {
            // Both copies are written even when the dialog has gone meanwhile; a bad XML copy
            // keeps the offline copy of this load unwritten.
            if (zevaDetailFiles::cacheXmlDocument(who, outcome.reply))
                zevaDetailFiles::writeDetailCache(who, outcome.reply);
            const QList<QVariantMap> warehouses = co_await loadWarehouses();
            if (!newest())
                co_return;
            m_warehouses = warehouses;
            m_detail = outcome.reply;
            m_fresh = true;
            m_loading = false;
            m_errorText.clear();
            redraw();
            co_return;
        }
        failure = outcome.error;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (!newest())
        co_return;
    m_loading = false;
    m_errorText = (copy ? QStringLiteral("Prikaz iz lokalnog keša. Sveža provera nije uspela; poslovne akcije su onemogućene. ") : QString())
                  + failure;
    redraw();
}

QCoro::Task<QList<QVariantMap>> ZevaXmlDetailDialog::loadWarehouses()
{
    // The local warehouse list names the object codes; without a local database there are none.
    if (!LocalDb::instance().isOpen())
        co_return QList<QVariantMap>{};
    try {
        QFuture<QList<QVariantMap>> rows = LocalDb::instance().run([](sql::Database& db) {
            QList<QVariantMap> out;
            if (!db.tableExists(QStringLiteral("s_mag")))
                return out;
            const QStringList columns = db.columns(QStringLiteral("s_mag"));
            if (!columns.contains(QStringLiteral("sifra")))
                return out;
            for (const QStringList& r : db.query(QStringLiteral("SELECT * FROM s_mag ORDER BY sifra"))) {
                QVariantMap row;
                for (int i = 0; i < columns.size() && i < r.size(); ++i)
                    row.insert(columns[i], r[i]);
                out.append(row);
            }
            return out;
        });
        co_return co_await zeva::awaited(std::move(rows));
    } catch (const std::exception&) {
        co_return QList<QVariantMap>{};
    }
}

// ---- small dialogs ----

QCoro::Task<void> ZevaXmlDetailDialog::message(QString text, QString title)
{
    if (dialogs().message) {
        co_await dialogs().message(this, title, text);
        co_return;
    }
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [title, text](ZuvDialogSurface*) -> QWidget* {
        auto* d = new ZuvConfirmDialog();
        d->setTitle(title);
        d->setText(text);
        d->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        d->setKeyboardActions(true);
        return d;
    });
    co_await zuvDialogResult(surface);
}

QCoro::Task<bool> ZevaXmlDetailDialog::confirm(QString text, QString title)
{
    if (dialogs().confirm)
        co_return co_await dialogs().confirm(this, title, text);
    co_return co_await zevaAsk(this, title, text, QStringLiteral("Ne"), QStringLiteral("Da"));
}

QCoro::Task<std::optional<QString>> ZevaXmlDetailDialog::choosePdf(QString message, QString title)
{
    // The chooser's title names the step: "Izaberite PDF prilog za početak vožnje".
    const QString pickerTitle = title == u"Fizički prijem" ? QStringLiteral("Izaberite PDF prilog za fizički prijem")
                                                           : QStringLiteral("Izaberite PDF prilog za početak vožnje");
    if (dialogs().choosePdf)
        co_return co_await dialogs().choosePdf(this, message, title);
    auto chosen = std::make_shared<std::optional<QString>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [message, title, pickerTitle, chosen](ZuvDialogSurface*) -> QWidget* {
        auto* d = new ZuvConfirmDialog();
        d->setTitle(title);
        auto* content = new QWidget;
        content->setFixedWidth(520);
        auto* v = new QVBoxLayout(content);
        auto* text = new QLabel(message + QStringLiteral("\n\nNa Windowsu možete prevući PDF u okvir ili kliknuti na dugme Odaberi PDF."));
        text->setWordWrap(true);
        v->addWidget(text);
        auto* zone = new PdfDropZone;
        v->addWidget(zone);
        auto* error = new QLabel;
        error->setStyleSheet(QStringLiteral("color: #b71c1c;"));
        v->addWidget(error);
        d->setContent(content);
        zone->onDropped = [d, error, chosen](QStringList paths) {
            if (const auto pdf = firstPdf(paths)) {
                *chosen = pdf;
                d->closeWith(true);
            } else {
                error->setText(QStringLiteral("Mora se prevući PDF fajl."));
            }
        };
        d->addCloseAction(QStringLiteral("Odustani"), false);
        QPushButton* pick = d->addAction(QStringLiteral("Odaberi PDF"), ZuvConfirmDialog::ActionStyle::Filled, true);
        QObject::connect(pick, &QPushButton::clicked, d, [d, error, chosen, pickerTitle] {
            const QString path = QFileDialog::getOpenFileName(d, pickerTitle, {},
                                                              QStringLiteral("PDF dokument (*.pdf)"));
            if (path.trimmed().isEmpty())
                return;
            if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
                error->setText(QStringLiteral("Mora se odabrati PDF fajl."));
                return;
            }
            *chosen = path;
            d->closeWith(true);
        });
        d->setKeyboardActions(true);
        return d;
    });
    co_await zuvDialogResult(surface);
    co_return *chosen;
}

// ---- requests ----

QCoro::Task<std::optional<QVariantMap>> ZevaXmlDetailDialog::postStep(ZevaStepRequest step)
{
    if (!m_fresh)
        throw AppError(QStringLiteral("Sačekajte uspešnu proveru dokumenta sa servera."));
    QPointer<ZevaXmlDetailDialog> self(this);
    setWorkflowBusy(true, step.title, step.busyMessage);
    const bool withFile = !step.pdfPath.isEmpty();
    ZevaReplyOutcome outcome;
    try {
        const ZevaDetailApi api(m_params.server, m_session.bearerToken());
        // The PDF steps name the document by its register number alone.
        const server::ApiQuery query = stepQuery(!withFile);
        const QList<QPair<QString, QString>> files{{QStringLiteral("pdf_file"), step.pdfPath}};
        ZevaHttpReply answer;
        if (withFile) {
            QFuture<ZevaHttpReply> sent = api.postFiles(step.path, query, {}, files);
            answer = co_await zeva::awaited(std::move(sent));
        } else {
            QFuture<ZevaHttpReply> sent = api.postJson(step.path, query, step.body);
            answer = co_await zeva::awaited(std::move(sent));
        }
        outcome = reply::stepReply(answer.status, answer.body, withFile);
    } catch (const std::exception& e) {
        outcome.error = zeva::failureText(e);
    }
    if (!self)
        co_return std::nullopt;
    setWorkflowBusy(false);
    if (!outcome.ok())
        throw AppError(outcome.error);
    co_return outcome.reply;
}

QCoro::Task<bool> ZevaXmlDetailDialog::runStep(ZevaStepRequest step, QString failurePrefix)
{
    QPointer<ZevaXmlDetailDialog> self(this);
    QString failure;
    try {
        const std::optional<QVariantMap> answer = co_await postStep(step);
        if (!self || !answer)
            co_return false;
        // A step the state system did not confirm must not show as done.
        if (!step.sefAction.isEmpty()) {
            const QString unconfirmed = reply::unconfirmedText(*answer, step.sefAction, step.title);
            if (!unconfirmed.isEmpty())
                throw AppError(unconfirmed);
        }
        m_detail = reply::merged(m_detail, *answer);
        redraw();
        co_return true;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (self) {
        const QString text = failurePrefix + failure;
        co_await message(text, QStringLiteral("Greška"));
    }
    co_return false;
}

// ---- steps ----

QCoro::Task<void> ZevaXmlDetailDialog::respondReceipt(QString action)
{
    QPointer<ZevaXmlDetailDialog> self(this);
    const bool accept = action == u"accept";
    const ZevaWorkflowRules r = rules();
    if (accept ? !r.canAcceptReceipt() : !r.canRejectReceipt()) {
        const QString text = accept ? QStringLiteral("Prijemnica je već finalno obrađena i ne može ponovo da se prihvati.")
                                    : QStringLiteral("Prijemnica je već finalno obrađena i ne može ponovo da se odbije.");
        co_await message(text, QStringLiteral("Obaveštenje"));
        co_return;
    }
    const QString title = accept ? QStringLiteral("Prihvatanje prijemnice") : QStringLiteral("Odbijanje prijemnice");
    const QString question = accept ? QStringLiteral("Ovom opcijom šalje se zahtev za prihvatanje prijemnice na SEF.\n\nPotvrdite izbor ?")
                                    : QStringLiteral("Ovom opcijom šalje se zahtev za odbijanje prijemnice na SEF.\n\nPotvrdite izbor ?");
    const bool yes = co_await confirm(question, title);
    if (!self || !yes)
        co_return;
    ZevaStepRequest step;
    step.path = QStringLiteral("/zeva/workflow/receipt-response");
    step.body = oneField(QStringLiteral("action"), action);
    step.title = title;
    step.busyMessage = QStringLiteral("Šaljem zahtev za %1 prijemnice na SEF. Čekam do 60 sekundi da SEF vrati rezultat i promenu statusa...")
                           .arg(accept ? QStringLiteral("prihvatanje") : QStringLiteral("odbijanje"));
    const bool done = co_await runStep(step, QStringLiteral("Odgovor na prijemnicu nije poslat ili SEF nije vratio promenu statusa:\n"));
    if (self && done)
        finish(true);
}

QCoro::Task<void> ZevaXmlDetailDialog::cancelDespatch()
{
    QPointer<ZevaXmlDetailDialog> self(this);
    std::optional<QString> reason;
    if (dialogs().reason) {
        reason = co_await dialogs().reason(this);
    } else {
        auto text = std::make_shared<QString>();
        QPointer<ZuvDialogSurface> surface = showZuvDialog(
            this,
            [text](ZuvDialogSurface*) -> QWidget* {
                auto* d = new ZuvConfirmDialog();
                d->setTitle(QStringLiteral("Razlog storniranja"));
                auto* content = new QWidget;
                content->setFixedWidth(520);
                auto* v = new QVBoxLayout(content);
                v->addWidget(new QLabel(QStringLiteral("Razlog storniranja")));
                auto* edit = new QPlainTextEdit;
                edit->setFixedHeight(110);
                v->addWidget(edit);
                d->setContent(content);
                d->addCloseAction(QStringLiteral("Odustani"), false);
                QPushButton* send = d->addAction(QStringLiteral("Pošalji"), ZuvConfirmDialog::ActionStyle::Filled);
                QObject::connect(send, &QPushButton::clicked, d, [d, edit, text] {
                    *text = edit->toPlainText().trimmed();
                    d->closeWith(true);
                });
                QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
                return d;
            },
            ZuvDialogOptions{.barrierDismissible = false});
        co_await zuvDialogResult(surface);
        reason = *text;
    }
    if (!self || !reason || reason->trimmed().isEmpty())
        co_return;
    const QString why = reason->trimmed();
    const bool yes = co_await confirm(QStringLiteral("Ovom opcijom šalje se zahtev za storniranje na SEF.\n\nPotvrdite izbor ?"),
                                      QStringLiteral("Storniranje otpremnice"));
    if (!self || !yes)
        co_return;
    ZevaStepRequest step;
    step.path = QStringLiteral("/zeva/workflow/cancel");
    step.body = oneField(QStringLiteral("reason"), why);
    step.title = QStringLiteral("Storniranje otpremnice");
    step.busyMessage = QStringLiteral("Šaljem zahtev za storniranje na SEF. Čekam do 60 sekundi da SEF vrati rezultat i promenu statusa...");
    const bool done = co_await runStep(step, QStringLiteral("Storniranje nije poslato ili SEF nije vratio promenu statusa:\n"));
    if (self && done)
        finish(true);
}

QCoro::Task<bool> ZevaXmlDetailDialog::runPdfStep(ZevaStepRequest step, QString chooserMessage, QString question, QString failurePrefix)
{
    QPointer<ZevaXmlDetailDialog> self(this);
    const std::optional<QString> pdf = co_await choosePdf(chooserMessage, step.title);
    if (!self || !pdf || pdf->trimmed().isEmpty())
        co_return false;
    step.pdfPath = *pdf;
    const bool yes = co_await confirm(question, step.title);
    if (!self || !yes)
        co_return false;
    co_return co_await runStep(step, failurePrefix);
}

QCoro::Task<void> ZevaXmlDetailDialog::startDrive()
{
    QPointer<ZevaXmlDetailDialog> self(this);
    ZevaStepRequest step;
    step.path = QStringLiteral("/zeva/workflow/start-drive");
    step.title = QStringLiteral("Početak vožnje");
    step.busyMessage = QStringLiteral("Šaljem PDF prilog i zahtev za početak vožnje na SEF. Čekam do 60 sekundi da SEF vrati rezultat i promenu statusa...");
    step.sefAction = QStringLiteral("start_drive");
    const bool done = co_await runPdfStep(
        step, QStringLiteral("Pošaljite potpisanu otpremnicu kao PDF prilog."),
        QStringLiteral("Ovom opcijom šalje se potpisana otpremnica kao PDF prilog i zahtev za početak vožnje na SEF.\n\nPotvrdite slanje?"),
        QStringLiteral("Početak vožnje nije poslat ili SEF nije vratio promenu statusa:\n"));
    if (!self || !done)
        co_return;
    // The user hears that the state system took the start before the detail closes.
    co_await message(QStringLiteral("Početak vožnje je poslat i SEF je potvrdio promenu statusa."), QStringLiteral("Početak vožnje"));
    if (self)
        finish(true);
}

QCoro::Task<void> ZevaXmlDetailDialog::physicalReceive()
{
    QPointer<ZevaXmlDetailDialog> self(this);
    ZevaStepRequest step;
    step.path = QStringLiteral("/zeva/workflow/physical-receive");
    step.title = QStringLiteral("Fizički prijem");
    step.busyMessage = QStringLiteral("Šaljem PDF prilog i zahtev za fizički prijem robe na SEF. Čekam do 60 sekundi da SEF vrati rezultat i promenu statusa...");
    step.sefAction = QStringLiteral("physical_receive");
    const bool done = co_await runPdfStep(step, QStringLiteral("Dodajte PDF prilog za fizički prijem robe."),
                                          QStringLiteral("Ovom opcijom šalje se PDF prilog i zahtev za fizički prijem robe na SEF.\n\nPotvrdite slanje?"),
                                          QStringLiteral("Fizički prijem nije poslat ili SEF nije vratio promenu statusa:\n"));
    if (!self || !done)
        co_return;
    // The dialog stays open; the receipt's PDF is one of the document's attachments from now on.
    const QVariantMap wf = R::asMap(m_detail.value(QStringLiteral("workflow")));
    if (wf.contains(QStringLiteral("physical_receive_pdf_name"))) {
        QVariantList prilozi = R::asList(m_detail.value(QStringLiteral("prilozi")));
        prilozi.append(physicalPrilog(wf));
        m_detail.insert(QStringLiteral("prilozi"), prilozi);
        redraw();
    }
}

QCoro::Task<void> ZevaXmlDetailDialog::openNewDespatchFromCurrent(QString mode)
{
    QPointer<ZevaXmlDetailDialog> self(this);
    const QVariantMap initial = reply::newDespatchInitialData(m_detail, mode);
    ZevaEditResult result = ZevaEditResult::Cancelled;
    if (dialogs().editor)
        result = co_await dialogs().editor(this, m_session, initial);
    else
        result = co_await showZevaEditDialog(this, m_session, initial);
    if (self && result == ZevaEditResult::Sent)
        finish(false);
}

QFuture<QList<ZevaLocalStatus>> loadZevaLocalStatusHistory(QVariantMap detail, QString firmId, QString posGod, QString id,
                                                           bool forLinkedDespatch, QString statusRaw)
{
    return LocalDb::instance().run([detail, firmId, posGod, id, forLinkedDespatch, statusRaw](sql::Database& db) {
        const auto decoded = [](const QString& json) -> std::optional<QVariantMap> {
            if (json.trimmed().isEmpty())
                return std::nullopt;
            const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
            if (!doc.isObject())
                return std::nullopt;
            return doc.object().toVariantMap();
        };
        std::optional<ZevaReplicaRecord> own;
        try {
            const auto rows = db.query(QStringLiteral("SELECT raw_json, broj FROM zeva_cache WHERE firm_id = ? AND pos_god = ? AND sef_id = ? LIMIT 1"),
                                       {firmId, posGod, id});
            if (!rows.isEmpty()) {
                own = ZevaReplicaRecord{decoded(rows[0][0]).value_or(QVariantMap()), {}, {}, rows[0][1]};
            }
        } catch (const std::exception&) {
            // The document's own row only adds identifiers; the history goes on without it.
        }
        // Only the rows that mention an identifier of the document or of a row already taken
        // are read and decoded; a row mentioning one is a candidate, the exact linking follows.
        QStringList all = zevaStatusHistory::seedIdentifiers(detail, own, forLinkedDespatch);
        const bool ascii = std::all_of(all.begin(), all.end(), [](const QString& v) {
            // As JSON writes them unescaped: plain ASCII without quotes and backslashes.
            return std::all_of(v.begin(), v.end(), [](QChar c) { return c.unicode() >= 32 && c.unicode() < 128 && c != u'"' && c != u'\\'; });
        });
        struct Found
        {
            QString autoNo;
            ZevaReplicaRecord row;
        };
        QHash<qint64, Found> found;
        QSet<QString> known(all.begin(), all.end());
        QStringList pending = all;
        bool everything = !ascii;
        while (!pending.isEmpty() || everything) {
            QString where;
            QVariantList args{firmId, posGod};
            if (everything) {
                where = QStringLiteral("1");
            } else {
                QStringList tests;
                // LIKE compares ASCII letters in any case, without a lower-cased copy of each row.
                for (QString id : pending.mid(0, 400)) {
                    id.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
                    tests.append(QStringLiteral("raw_json LIKE ? ESCAPE '\\'"));
                    args.append(u'%' + id + u'%');
                }
                pending = pending.mid(400);
                where = tests.join(QStringLiteral(" OR "));
            }
            everything = false;
            const auto rows = db.query(QStringLiteral("SELECT rowid, auto, raw_json, status_raw, dtime FROM zeva_cache WHERE firm_id = ? AND pos_god = ?"
                                                      " AND (") + where + u')',
                                       args);
            for (const QStringList& r : rows) {
                const qint64 rowid = r[0].toLongLong();
                if (found.contains(rowid))
                    continue;
                auto record = decoded(r[2]);
                if (!record)
                    continue;
                for (const QString& id : zevaStatusHistory::linkIdentifiers(*record)) {
                    if (!known.contains(id)) {
                        known.insert(id);
                        pending.append(id);
                    }
                }
                found.insert(rowid, {r[1], {std::move(*record), r[3], r[4], {}}});
            }
            if (!ascii)
                break;
        }
        // In the replica's order: oldest first, then by register number.
        QList<Found> ordered = found.values();
        std::sort(ordered.begin(), ordered.end(), [](const Found& a, const Found& b) {
            if (a.row.dtime != b.row.dtime)
                return a.row.dtime < b.row.dtime;
            bool na = false;
            bool nb = false;
            const qlonglong ia = a.autoNo.toLongLong(&na);
            const qlonglong ib = b.autoNo.toLongLong(&nb);
            return na && nb ? ia < ib : a.autoNo < b.autoNo;
        });
        QList<ZevaReplicaRecord> candidates;
        candidates.reserve(ordered.size());
        for (Found& f : ordered)
            candidates.append(std::move(f.row));
        return zevaStatusHistory::fromReplica(detail, own, candidates, forLinkedDespatch, statusRaw);
    });
}

namespace {

// The content of "Statusi dokumenta": the lines newest first, the loading and failure notices.
class StatusesView : public QWidget
{
public:
    StatusesView()
    {
        setObjectName(QStringLiteral("zevaStatuses"));
        setFixedWidth(600);
        auto* v = new QVBoxLayout(this);
        m_notice = new QLabel;
        m_notice->setObjectName(QStringLiteral("zevaStatusesNotice"));
        m_notice->setAlignment(Qt::AlignCenter);
        m_notice->setWordWrap(true);
        v->addWidget(m_notice);
        m_list = new QListWidget;
        m_list->setObjectName(QStringLiteral("zevaStatusHistory"));
        m_list->setMinimumHeight(300);
        v->addWidget(m_list, 1);
    }
    void show(const QList<ZevaLocalStatus>& lines, bool loading, const QString& error)
    {
        m_list->clear();
        for (int i = 0; i < lines.size(); ++i) {
            auto* item = new QListWidgetItem(QStringLiteral("✓ ") + lines[i].title
                                             + (lines[i].timeText.isEmpty() ? QString() : QStringLiteral("\n    ") + lines[i].timeText));
            if (i == 0) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            m_list->addItem(item);
        }
        QString notice;
        QString style;
        if (loading) {
            notice = lines.isEmpty() ? QStringLiteral("Učitavanje istorije statusa...")
                                     : QStringLiteral("Prikazan je lokalni status. Učitavam istoriju sa WEB servera...");
        } else if (lines.isEmpty()) {
            notice = error.isEmpty() ? QStringLiteral("Nema sačuvanih statusa za ovaj dokument.")
                                     : QStringLiteral("Ne mogu da učitam statuse sa WEB servera:\n") + error;
        } else if (!error.isEmpty()) {
            notice = QStringLiteral("WEB istorija trenutno nije dostupna. Prikazan je lokalni status.");
            style = QStringLiteral("color: #e65100;");
        }
        m_notice->setText(notice);
        m_notice->setStyleSheet(style);
        m_notice->setVisible(!notice.isEmpty());
        m_list->setVisible(!lines.isEmpty());
    }

private:
    QLabel* m_notice;
    QListWidget* m_list;
};

} // namespace

QCoro::Task<void> ZevaXmlDetailDialog::showStatuses(bool forLinkedDespatch)
{
    if (m_statusesLoading)
        co_return;
    QPointer<ZevaXmlDetailDialog> self(this);
    m_statusesLoading = true;
    redraw();
    QList<ZevaLocalStatus> lines;
    try {
        QFuture<QList<ZevaLocalStatus>> local = loadZevaLocalStatusHistory(m_detail, m_params.firmId, m_params.posGod, m_params.id,
                                                                          forLinkedDespatch, m_params.statusRaw);
        lines = co_await zeva::awaited(std::move(local));
    } catch (const std::exception&) {
        // No replica: the detail in view and the server tell the history.
    }
    if (!self)
        co_return;
    const bool askServer = lines.isEmpty();
    if (askServer)
        lines = zevaStatusHistory::fromDetail(m_detail, forLinkedDespatch);
    const QString title = QStringLiteral("Statusi dokumenta\n") + zevaStatusHistory::documentTitle(m_detail, forLinkedDespatch);
    QPointer<StatusesView> view;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [title, &view, lines, askServer](ZuvDialogSurface*) -> QWidget* {
        auto* d = new ZuvConfirmDialog();
        d->setTitle(title);
        auto* content = new StatusesView;
        content->show(lines, askServer, {});
        view = content;
        d->setContent(content);
        d->addCloseAction(QStringLiteral("Zatvori"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        d->setKeyboardActions(true);
        return d;
    });
    if (askServer) {
        QString error;
        QList<ZevaLocalStatus> fresh;
        try {
            const ZevaDetailApi api(m_params.server, m_session.bearerToken());
            const server::ApiQuery query = documentQuery();
            auto getReply = zeva::awaited(api.get(QStringLiteral("/zeva/xml-detail"), query));
            const ZevaHttpReply answer = co_await getReply;
            if (!self)
                co_return;
            // Only a reply for this box and environment replaces the detail and its copy.
            const ZevaReplyOutcome outcome = reply::detailReply(answer.status, answer.body, m_params.box, m_params.eserv);
            if (!outcome.ok())
                throw AppError(outcome.error);
            m_detail = outcome.reply;
            zevaDetailFiles::writeDetailCache(identity(), outcome.reply);
            fresh = zevaStatusHistory::fromDetail(outcome.reply, forLinkedDespatch);
        } catch (const std::exception& e) {
            error = zeva::failureText(e);
        }
        if (!self)
            co_return;
        if (!fresh.isEmpty())
            lines = fresh;
        if (view)
            view->show(lines, false, error);
        m_statusesLoading = false;
        redraw();
    }
    co_await zuvDialogResult(surface);
    if (self && m_statusesLoading) {
        m_statusesLoading = false;
        redraw();
    }
}

// ---- files ----

QCoro::Task<QByteArray> ZevaXmlDetailDialog::fetchPdf(QString path, server::ApiQuery query)
{
    const ZevaDetailApi api(m_params.server, m_session.bearerToken());
    auto getReply = zeva::awaited(api.get(path, query));
    const ZevaHttpReply answer = co_await getReply;
    if (answer.status >= 200 && answer.status <= 299) {
        if (answer.body.isEmpty())
            throw AppError(QStringLiteral("Server je vratio prazan PDF dokument."));
        co_return answer.body;
    }
    QString text = QStringLiteral("Preuzimanje PDF-a nije uspelo.");
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
    if (doc.isObject() && doc.object().value(QStringLiteral("detail")).isString())
        text = doc.object().value(QStringLiteral("detail")).toString();
    if (text.size() > 500)
        text = text.left(500) + QStringLiteral("…");
    throw AppError(QStringLiteral("HTTP %1: ").arg(answer.status) + text);
}

QCoro::Task<void> ZevaXmlDetailDialog::openPdfFrom(QString path, server::ApiQuery query, QString title, QString fileName)
{
    QPointer<ZevaXmlDetailDialog> self(this);
    QString failure;
    try {
        const QByteArray pdf = co_await fetchPdf(path, query);
        if (!self)
            co_return;
        // Every document shown or printed is archived for the firm; the archive's outcome is its own.
        ZuvStorageArchive::enqueue(m_session, pdf, ZuvPdfDialog::safeFileName(fileName));
        if (dialogs().showPdf)
            co_await dialogs().showPdf(this, pdf, title, fileName);
        else
            co_await ZuvPdfDialog::open(pdf, this, fileName, title);
        co_return;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (self) {
        const QString text = QStringLiteral("Ne mogu da otvorim PDF:\n") + failure;
        co_await message(text, QStringLiteral("Greška"));
    }
}

QCoro::Task<void> ZevaXmlDetailDialog::openPdfDocument()
{
    const QString name = zevaDetailFiles::pdfDocumentName(m_detail, documentNoun() == u"prijemnicu", m_params.autoNo);
    const server::ApiQuery query = documentQuery();
    const QString title = QStringLiteral("PDF ") + documentNoun();
    co_await openPdfFrom(QStringLiteral("/zeva/xml-pdf"), query, title, name);
}

QCoro::Task<void> ZevaXmlDetailDialog::printPdfDocument()
{
    QPointer<ZevaXmlDetailDialog> self(this);
    const QString name = zevaDetailFiles::pdfDocumentName(m_detail, documentNoun() == u"prijemnicu", m_params.autoNo);
    QString failure;
    try {
        const server::ApiQuery query = documentQuery();
        const QByteArray pdf = co_await fetchPdf(QStringLiteral("/zeva/xml-pdf"), query);
        if (!self)
            co_return;
        ZuvStorageArchive::enqueue(m_session, pdf, ZuvPdfDialog::safeFileName(name));
        if (dialogs().printPdf) {
            co_await dialogs().printPdf(this, pdf, name);
        } else {
            // The viewer page prints the PDF as it came, through the platform's print dialog.
            ZuvPdfPage page(pdf, name, std::nullopt, name, {});
            page.print();
        }
        co_return;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (self) {
        const QString text = QStringLiteral("Ne mogu da odštampam PDF:\n") + failure;
        co_await message(text, QStringLiteral("Greška"));
    }
}

QCoro::Task<void> ZevaXmlDetailDialog::openXmlDocument(bool save)
{
    QPointer<ZevaXmlDetailDialog> self(this);
    std::optional<QString> folder;
    if (save) {
        if (dialogs().pickFolder)
            folder = co_await dialogs().pickFolder(this);
        else
            folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Izaberite folder za snimanje XML fajla"));
        if (!self || !folder || folder->trimmed().isEmpty())
            co_return;
    }
    QString failure;
    QByteArray xmlBytes;
    QString xmlPath;
    QString xmlName;
    try {
        const ZevaDetailApi api(m_params.server, m_session.bearerToken());
        const server::ApiQuery query = documentQuery();
        auto getReply = zeva::awaited(api.get(QStringLiteral("/zeva/xml-source"), query));
        const ZevaHttpReply answer = co_await getReply;
        if (answer.status < 200 || answer.status > 299)
            throw AppError(QStringLiteral("HTTP %1: ").arg(answer.status) + QString::fromUtf8(answer.body));
        const QString name = zevaDetailFiles::suggestXmlFileName(m_detail, m_params.autoNo);
        // Opened: written with the token's rights into this run's private folder, then handed to
        // the program registered for XML, which never sees the token.
        QString dir = save ? *folder : privateOpenFolder();
        if (dir.isEmpty())
            throw AppError(QStringLiteral("Privremeni folder nije dostupan."));
        while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
            dir.chop(1);
        const QString path = dir + u'/' + name;
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + path);
        f.write(answer.body);
        if (!f.commit())
            throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + path);
        if (!self)
            co_return;
        if (save) {
            const QString text = QStringLiteral("XML fajl je snimljen:\n") + QDir::toNativeSeparators(path);
            co_await message(text, QStringLiteral("XML snimljen"));
            co_return;
        }
        const bool opened = dialogs().openLocalFile ? dialogs().openLocalFile(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        if (opened)
            co_return;
        // No program on this computer opens XML: the note is shown here, as the e-invoices are.
        xmlBytes = answer.body;
        xmlPath = QDir::toNativeSeparators(path);
        xmlName = name;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (self && failure.isEmpty()) {
        EracXmlPreview preview{xmlBytes, {}, xmlPath, xmlName, {}};
        QCoro::Task<void> shown = showEracXmlPreview(this, std::move(preview));
        co_await shown;
        co_return;
    }
    if (self) {
        // Named: this compiler destroys a conditional's temporary inside a co_await twice.
        const QString text = (save ? QStringLiteral("Ne mogu da snimim XML fajl:\n") : QStringLiteral("Ne mogu da otvorim XML fajl:\n")) + failure;
        co_await message(text, QStringLiteral("Greška"));
    }
}

QCoro::Task<void> ZevaXmlDetailDialog::openStartDrivePdf()
{
    const server::ApiQuery q{{QStringLiteral("firm_id"), m_params.firmId},
                             {QStringLiteral("pos_god"), m_params.posGod},
                             {QStringLiteral("auto"), m_params.autoNo},
                             {QStringLiteral("action"), QStringLiteral("start_drive")},
                             {QStringLiteral("force_get"), QStringLiteral("true")}};
    const QString fileName = QStringLiteral("pocetak_voznje_") + m_params.autoNo + QStringLiteral(".pdf");
    co_await openPdfFrom(QStringLiteral("/zeva/workflow-pdf"), q, QStringLiteral("PDF početak vožnje"), fileName);
}

QCoro::Task<void> ZevaXmlDetailDialog::openPhysicalReceivePdf()
{
    const ZevaWorkflowRules r = rules();
    const std::optional<int> index = r.workflowInt({QStringLiteral("physical_receive_attachment_index"), QStringLiteral("physical_received_attachment_index")});
    const QString source = r.workflowText({QStringLiteral("physical_receive_pdf_source"), QStringLiteral("physical_received_pdf_source")}).toLower();
    QString name = r.physicalReceivePdfName();
    if (name.isEmpty())
        name = QStringLiteral("fizicki_prijem_") + m_params.autoNo + QStringLiteral(".pdf");
    if (source == u"xml_attachment" && index) {
        server::ApiQuery q = documentQuery();
        q.append({QStringLiteral("index"), QString::number(*index)});
        q.append({QStringLiteral("filename"), r.physicalReceivePdfName()});
        co_await openPdfFrom(QStringLiteral("/zeva/xml-attachment"), q, QStringLiteral("PDF fizički prijem"), name);
        co_return;
    }
    if (const auto at = r.physicalReceivePrilogIndex(); at) {
        const auto prilog = r.physicalReceivePrilog();
        const QVariantMap attachment = prilog.value_or(QVariantMap());
        co_await openAttachment(*at, attachment);
        co_return;
    }
    const server::ApiQuery q{{QStringLiteral("firm_id"), m_params.firmId},
                             {QStringLiteral("pos_god"), m_params.posGod},
                             {QStringLiteral("auto"), m_params.autoNo},
                             {QStringLiteral("action"), QStringLiteral("physical_receive")}};
    co_await openPdfFrom(QStringLiteral("/zeva/workflow-pdf"), q, QStringLiteral("PDF fizički prijem"), name);
}

QCoro::Task<void> ZevaXmlDetailDialog::openLinkedDespatchPdf()
{
    const server::ApiQuery query = documentQuery();
    const QString fileName = QStringLiteral("povezana_otpremnica_") + m_params.autoNo + QStringLiteral(".pdf");
    co_await openPdfFrom(QStringLiteral("/zeva/linked-despatch-pdf"), query, QStringLiteral("PDF otpremnica"), fileName);
}

QCoro::Task<void> ZevaXmlDetailDialog::openAttachment(int position, QVariantMap attachment)
{
    QPointer<ZevaXmlDetailDialog> self(this);
    const QString name = rowText(attachment, {"naziv", "name", "filename", "file_name"});
    const QString indexText = rowText(attachment, {"index", "idx"});
    server::ApiQuery q = documentQuery();
    q.append({QStringLiteral("index"), indexText.isEmpty() ? QString::number(position) : indexText});
    q.append({QStringLiteral("filename"), name});
    const QString mime = rowText(attachment, {"mime", "mime_type"}).toLower();
    if (mime.isEmpty() || mime.contains(QStringLiteral("pdf")) || name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        // Named: this compiler destroys a conditional's temporary inside a co_await twice.
        const QString title = name.isEmpty() ? QStringLiteral("Prilog") : name;
        const QString fileName = name.isEmpty() ? QStringLiteral("prilog.pdf") : name;
        co_await openPdfFrom(QStringLiteral("/zeva/xml-attachment"), q, title, fileName);
        co_return;
    }
    // Other files go through a private copy downloaded with the token, opened by their program.
    QString failure;
    try {
        const ZevaDetailApi api(m_params.server, m_session.bearerToken());
        auto getReply = zeva::awaited(api.get(QStringLiteral("/zeva/xml-attachment"), q));
        const ZevaHttpReply answer = co_await getReply;
        if (answer.status < 200 || answer.status > 299)
            throw AppError(QStringLiteral("HTTP %1: ").arg(answer.status) + QString::fromUtf8(answer.body));
        QString file = zevaDetailFiles::safePart(name);
        if (file.isEmpty())
            file = QStringLiteral("prilog_%1").arg(position + 1);
        const QString path = privateOpenFolder() + u'/' + file;
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(answer.body) < 0 || !f.commit())
            throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + path);
        if (!self)
            co_return;
        const bool opened = dialogs().openLocalFile ? dialogs().openLocalFile(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        if (!opened)
            throw AppError(QStringLiteral("Nijedan program ne otvara prilog: ") + path);
        co_return;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (self) {
        const QString text = QStringLiteral("Ne mogu da otvorim prilog:\n") + failure;
        co_await message(text, QStringLiteral("Greška"));
    }
}

// ---- receipt advice ----

QJsonObject ZevaXmlDetailDialog::receiptRequest(const QString& number, const QString& note, const QVariantList& rows)
{
    QJsonArray items;
    for (const QVariant& v : rows) {
        const QVariantMap r = v.toMap();
        QJsonObject item;
        item.insert(QStringLiteral("rbr"), rowText(r, {"rbr", "rb"}));
        item.insert(QStringLiteral("sifra"), s(r.value("sifra")));
        item.insert(QStringLiteral("gtin"), rowText(r, {"barkod", "gtin"}));
        item.insert(QStringLiteral("naziv"), s(r.value("naziv")));
        // Every quantity goes out one way, a decimal point and no grouping, whichever
        // separator was typed ("1,5" and "1.5" both send 1.5).
        const auto qty = [](const QString& typed) { return typed.trimmed().isEmpty() ? QString() : R::formatQuantity(R::quantity(typed)); };
        item.insert(QStringLiteral("kolicina_otpremnice"), qty(rowText(r, kShipped)));
        item.insert(QStringLiteral("pristigla_kolicina"), qty(s(r.value("_arrived"))));
        item.insert(QStringLiteral("primljeno"), qty(s(r.value("_received"))));
        item.insert(QStringLiteral("vraceno"), R::formatQuantity(R::quantity(s(r.value("_returned")))));
        item.insert(QStringLiteral("jm"), s(r.value("jm")));
        item.insert(QStringLiteral("akcizna_kategorija"), s(r.value("akcizna_kategorija")));
        item.insert(QStringLiteral("tip_pakovanja_gramaza"), s(r.value("tip_pakovanja_gramaza")));
        item.insert(QStringLiteral("sifra_robne_marke"), s(r.value("sifra_robne_marke")));
        item.insert(QStringLiteral("sifra_kupca"), s(r.value("sifra_kupca")));
        items.append(item);
    }
    return {{"receipt_no", number.trimmed()}, {"note", note.trimmed()}, {"items", items}, {"attachments", QJsonArray()}, {"wait_for_status", false}};
}

QCoro::Task<bool> ZevaXmlDetailDialog::sendReceipt(QString number, QString note, QVariantList rows, QStringList attachmentPaths)
{
    QPointer<ZevaXmlDetailDialog> self(this);
    const QString n = number.trimmed();
    if (n.isEmpty()) {
        co_await message(QStringLiteral("Unesite broj prijemnice."), QStringLiteral("Greška"));
        co_return false;
    }
    const QString question = QStringLiteral("Ovom opcijom kreira se i šalje e-prijemnica za otpremnicu ")
                             + s(mapOf(m_detail, "osnovno").value(QStringLiteral("broj_dokumenta")))
                             + QStringLiteral(".\n\nProverite broj prijemnice, opis, priloge i količine robe: Pristigla količina, Primljeno i Vraćeno.\n\nPotvrdite izbor ?");
    const bool yes = co_await confirm(question, QStringLiteral("Kreiranje prijemnice"));
    if (!self || !yes)
        co_return false;
    if (!m_fresh) {
        co_await message(QStringLiteral("Prijemnica nije potvrđena kao poslata na SEF.\n\nSačekajte uspešnu proveru dokumenta sa servera."),
                         QStringLiteral("Kreiranje prijemnice"));
        co_return false;
    }
    const QString title = QStringLiteral("Kreiranje prijemnice");
    QString failure;
    try {
        QString requestId;
        QString xmlFile;
        if (m_openReceiptRequest.number == n && !m_openReceiptRequest.id.isEmpty()) {
            // The last sending of this number has no outcome yet: its request is asked about,
            // so that the same receipt advice is never created twice.
            requestId = m_openReceiptRequest.id;
            xmlFile = m_openReceiptRequest.xmlFile;
        } else {
            const QJsonObject data = receiptRequest(n, note, rows);
            setWorkflowBusy(true, title, QStringLiteral("Šaljem prijemnicu na SEF..."));
            const ZevaDetailApi api(m_params.server, m_session.bearerToken());
            QList<QPair<QString, QString>> files;
            for (const QString& p : attachmentPaths) {
                if (!p.trimmed().isEmpty())
                    files.append({QStringLiteral("attachments"), p.trimmed()});
            }
            const QList<QPair<QString, QString>> fields{
                {QStringLiteral("data_json"), QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}};
            const server::ApiQuery query = stepQuery(true);
            auto postFilesReply = zeva::awaited(api.postFiles(QStringLiteral("/zeva/workflow/create-receipt"), query, fields, files));
            const ZevaHttpReply created = co_await postFilesReply;
            if (!self)
                co_return false;
            const ZevaReplyOutcome createdOutcome = reply::stepReply(created.status, created.body, true);
            if (!createdOutcome.ok())
                throw AppError(createdOutcome.error);
            requestId = s(createdOutcome.reply.value("request_id"));
            xmlFile = s(createdOutcome.reply.value("xml_file"));
            if (requestId.isEmpty())
                throw AppError(QStringLiteral("XML je poslat, ali API nije vratio request_id. XML: ") + xmlFile);
            m_openReceiptRequest = {requestId, n, xmlFile};
        }
        const ZevaDetailApi api(m_params.server, m_session.bearerToken());
        const QString xmlLine = xmlFile.isEmpty() ? QString() : QStringLiteral("\nXML: ") + xmlFile;
        QVariantMap record = pendingReceiptRecord();
        // The whole wait keeps to the 60 s the message counts down, however long one check takes.
        QElapsedTimer waited;
        waited.start();
        bool done = false;
        for (int k = 0; k < kReceiptPolls && !done; ++k) {
            const qint64 left = 60 - waited.elapsed() / 1000;
            if (left <= 0)
                break;
            setWorkflowBusy(true, title, QStringLiteral("Prijemnica je poslata na SEF. Proveravam status... preostalo %1 s").arg(left));
            const server::ApiQuery statusQuery{{QStringLiteral("firm_id"), m_params.firmId},
                                               {QStringLiteral("pos_god"), m_params.posGod},
                                               {QStringLiteral("request_id"), requestId},
                                               {QStringLiteral("broj_otpremnice"), n},
                                               {QStringLiteral("original_auto"), m_params.autoNo},
                                               {QStringLiteral("max_pages"), QStringLiteral("20")},
                                               {QStringLiteral("all_dl"), QStringLiteral("false")}};
            auto postJsonReply = zeva::awaited(api.postJson(QStringLiteral("/zeva/check-send-status"), statusQuery, {}));
            const ZevaHttpReply check = co_await postJsonReply;
            if (!self)
                co_return false;
            record = statusRecord(check.body);
            if (check.status < 200 || check.status > 299) {
                QString why = s(record.value("detail"));
                if (why.isEmpty())
                    why = s(record.value("message"));
                if (why.isEmpty())
                    why = QString::fromUtf8(check.body);
                throw AppError(QStringLiteral("Provera statusa nije uspela. Request ID: ") + requestId + QStringLiteral("\nHTTP %1: ").arg(check.status) + why);
            }
            const QString st = s(record.value("status")).toUpper();
            if (st == u"FOUND" || st == u"ERROR") {
                done = true;
                break;
            }
            if (waited.elapsed() + receiptPollIntervalMs() >= 60000)
                break;
            co_await QCoro::sleepFor(std::chrono::milliseconds(receiptPollIntervalMs()));
            if (!self)
                co_return false;
        }
        const QString S = s(record.value("status")).toUpper();
        QString M = s(record.value("message"));
        if (M.isEmpty())
            M = s(record.value("error_message"));
        const bool okFalse = record.value("ok").typeId() == QMetaType::Bool && !record.value("ok").toBool();
        if (S == u"FOUND" || S == u"ERROR" || okFalse)
            m_openReceiptRequest = {};
        if (S == u"ERROR" || okFalse) {
            QString E;
            const QVariant errors = record.value("errors");
            if (errors.typeId() == QMetaType::QVariantList && !errors.toList().isEmpty()) {
                QStringList parts;
                for (const QVariant& e : errors.toList())
                    parts.append(s(e));
                E = parts.join(u'\n');
            } else {
                E = s(errors);
            }
            throw AppError((M.isEmpty() ? QStringLiteral("SEF je vratio grešku ili lokalni upis nije uspeo.") : M) + QStringLiteral("\n\nRequest ID: ")
                           + requestId + QStringLiteral("\nSEF status: ") + s(record.value("sef_status")) + QStringLiteral("\nFound role: ")
                           + s(record.value("found_role")) + QStringLiteral("\nRows count: ") + s(record.value("rows_count"))
                           + QStringLiteral("\nSaved rows: ") + s(record.value("saved_rows"))
                           + (E.isEmpty() ? QString() : QStringLiteral("\n\nDetalj greške:\n") + E) + QStringLiteral("\n") + xmlLine);
        }
        if (S != u"FOUND")
            throw AppError(QStringLiteral("XML prijemnice je poslat na SEF, ali u roku od 60 sekundi status nije pronađen.\n\nRequest ID: ") + requestId
                           + QStringLiteral("\nStatus: ") + (s(record.value("status")).isEmpty() ? QStringLiteral("PENDING") : s(record.value("status")))
                           + QStringLiteral("\n") + xmlLine);
        const int rowsCount = s(record.value("rows_count")).toInt();
        const int saved = s(record.value("saved_rows")).toInt();
        const QString pId = s(record.value("p_id"));
        const QString pBrdok = s(record.value("p_brdok"));
        if (rowsCount <= 0 || saved <= 0 || pId.isEmpty() || pBrdok.isEmpty())
            throw AppError(QStringLiteral("SEF je vratio odgovor, ali nije upisan nijedan red u ZEVA tabelu.\n\nRequest ID: %1\nStatus: %2\nFound role: %3\nRows count: %4\nSaved rows: %5\nP_ID: %6\nP_BRDOK: %7\n")
                               .arg(requestId, s(record.value("status")), s(record.value("found_role")))
                               .arg(rowsCount)
                               .arg(saved)
                               .arg(pId, pBrdok)
                           + xmlLine);
        QVariantMap zeva = mapOf(m_detail, "zeva");
        const QStringList keys{QStringLiteral("p_id"), QStringLiteral("p_brdok"), QStringLiteral("p_stat")};
        for (const QString& key : keys) {
            if (const QString t = s(record.value(key)); !t.isEmpty())
                zeva.insert(key, t);
        }
        m_detail.insert(QStringLiteral("zeva"), zeva);
        QVariantMap wf = mapOf(m_detail, "workflow");
        wf.insert(QStringLiteral("receipt_created"), true);
        wf.insert(QStringLiteral("receipt_no"), n);
        wf.insert(QStringLiteral("receipt_request_id"), requestId);
        wf.insert(QStringLiteral("receipt_xml_file"), xmlFile);
        m_detail.insert(QStringLiteral("workflow"), wf);
        setWorkflowBusy(false);
        const QString text = QStringLiteral("Prijemnica je poslata na SEF i status je pronađen.\n\nBroj prijemnice: ") + n + QStringLiteral("\nRequest ID: ")
                             + requestId + QStringLiteral("\nIshod provere: FOUND\n") + (M.isEmpty() ? QStringLiteral("ZEVA tabela je osvežena.") : M);
        if (dialogs().autoCloseMessage) {
            co_await dialogs().autoCloseMessage(this, text);
        } else {
            QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [text](ZuvDialogSurface*) -> QWidget* {
                auto* d = new ZuvConfirmDialog();
                d->setTitle(QStringLiteral("Kreiranje prijemnice"));
                d->setText(text);
                d->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
                d->setKeyboardActions(true);
                QPointer<ZuvConfirmDialog> guard(d);
                QTimer::singleShot(3000, d, [guard] {
                    if (guard)
                        guard->closeWith(true);
                });
                return d;
            });
            co_await zuvDialogResult(surface);
        }
        co_return true;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (!self)
        co_return false;
    setWorkflowBusy(false);
    const QString text = QStringLiteral("Prijemnica nije potvrđena kao poslata na SEF.\n\n") + failure;
    co_await message(text, QStringLiteral("Kreiranje prijemnice"));
    co_return false;
}

QCoro::Task<void> ZevaXmlDetailDialog::createReceipt()
{
    QPointer<ZevaXmlDetailDialog> self(this);
    auto sent = std::make_shared<bool>(false);
    const QSize windowSize = window() ? window()->size() : QSize(1280, 760);
    const QSize content = ZevaReceiptEditor::contentSize(windowSize);
    // The dialog's frame takes its margins from the window's width.
    const int width = std::min(content.width(), windowSize.width() - 160);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [self, sent, content, width](ZuvDialogSurface*) -> QWidget* {
            auto* d = new ZuvConfirmDialog();
            d->setTitle(QStringLiteral("Kreiraj prijemnicu"));
            auto* editor = new ZevaReceiptEditor(self.data());
            editor->setFixedSize(width, content.height());
            editor->onFinished = [d, sent](bool ok) {
                *sent = ok;
                d->closeWith(ok);
            };
            // Esc leaves like "Odustani", but not from a field being typed in (the first Esc
            // leaves the field) and not while the receipt advice is on its way.
            QPointer<ZevaReceiptEditor> guard(editor);
            d->setOnEscape([guard] {
                if (!guard || guard->sending())
                    return;
                QWidget* focus = QApplication::focusWidget();
                if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) {
                    guard->cancelButton()->setFocus(Qt::ShortcutFocusReason);
                    return;
                }
                if (guard->onFinished)
                    guard->onFinished(false);
            });
            d->setContent(editor);
            d->setMaximumDialogWidth(width + 48);
            return d;
        },
        ZuvDialogOptions{.barrierDismissible = false});
    co_await zuvDialogResult(surface);
    if (self && *sent)
        finish(true);
}

namespace {

const QStringList kRowQty{"kolicina_sa_otpremnice", "isporucena_kolicina", "delivered_quantity", "deliveredQuantity", "kolicina", "quantity", "qty"};
const QStringList kRowUnit{"jm", "jedinica_mere", "jedinica", "unit", "unit_code", "unitCode", "mera"};
const QStringList kRowExcise{"akcizna_kategorija", "akcizna_kategorija_naziv", "akcizna", "akciza", "excise_category", "exciseCategory"};
const QStringList kRowPack{"tip_pakovanja_gramaza", "tip_pakovanja", "gramaza", "packaging_type", "package_type", "excise_packaging"};

QString dashWhenEmpty(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// The GTIN of a goods row: its bar code, or the GTIN only where the bar code is missing.
QString rowGtin(const QVariantMap& row)
{
    const QVariant barkod = row.value(QStringLiteral("barkod"));
    return s(barkod.isValid() && !barkod.isNull() ? barkod : row.value(QStringLiteral("gtin")));
}

QString deliveredOrZero(const QVariantMap& row)
{
    const QString d = rowText(row, kRowQty);
    return d.isEmpty() ? QStringLiteral("0") : d;
}

QLineEdit* qtyInput(const QString& text)
{
    auto* e = new QLineEdit(text);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setFixedWidth(105);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), e));
    return e;
}

// One party of the note in the editor: nine pairs, the PIB in red.
QGroupBox* receiptPartyCard(const QString& title, const QVariantMap& p)
{
    QGroupBox* g = section(title);
    QLayout* l = g->layout();
    const auto pair = [&](const QString& label, const char* key, bool red = false) {
        l->addWidget(labelValue(label, s(p.value(QString::fromLatin1(key))), 340, 120, false, kBlue, red ? kRed : QString()));
    };
    pair(QStringLiteral("Naziv:"), "naziv");
    pair(QStringLiteral("Ulica:"), "ulica");
    pair(QStringLiteral("Mesto:"), "mesto");
    pair(QStringLiteral("Poštanski broj:"), "postanski_broj");
    pair(QStringLiteral("PIB:"), "pib", true);
    pair(QStringLiteral("Matični broj:"), "maticni_broj");
    pair(QStringLiteral("Kontakt:"), "kontakt");
    pair(QStringLiteral("Telefon:"), "telefon");
    pair(QStringLiteral("Email:"), "email");
    return g;
}

// One address of the note: each value the first non-empty of its keys.
QGroupBox* receiptAddressCard(const QString& title, const QString& prefix, const QVariantMap& source)
{
    QGroupBox* g = section(title);
    QLayout* l = g->layout();
    const auto pair = [&](const QString& label, const QStringList& keys) {
        l->addWidget(labelValue(label, rowText(source, keys), 340, 120));
    };
    pair(QStringLiteral("Ulica:"), {prefix + QStringLiteral("_ulica"), QStringLiteral("ulica_") + prefix, QStringLiteral("adresa_") + prefix});
    pair(QStringLiteral("Broj:"), {prefix + QStringLiteral("_broj"), QStringLiteral("broj_") + prefix});
    pair(QStringLiteral("Mesto:"), {prefix + QStringLiteral("_mesto"), QStringLiteral("mesto_") + prefix});
    pair(QStringLiteral("Poštanski broj:"), {prefix + QStringLiteral("_postanski_broj"), QStringLiteral("postanski_broj_") + prefix});
    pair(QStringLiteral("Šifra objekta:"), {prefix + QStringLiteral("_sifra_objekta"), QStringLiteral("sifra_objekta_") + prefix});
    return g;
}

QWidget* sideBySide(QWidget* left, QWidget* right)
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(left, 1);
    h->addWidget(right, 1);
    return w;
}

} // namespace

QSize ZevaReceiptEditor::contentSize(const QSize& window)
{
    return {std::min(int(window.width() * 0.98), 1380), std::clamp(window.height() - 170, 480, 800)};
}

QString ZevaReceiptEditor::warehouseForNumber(const QVariantMap& detail)
{
    const QVariantMap odrediste = mapOf(detail, "odrediste");
    const QVariantMap zeva = mapOf(detail, "zeva");
    for (const QString& code : {s(odrediste.value("sifra_objekta_odredista")), s(odrediste.value("sifra_objekta_otpreme")),
                                s(zeva.value("sifoj")), s(zeva.value("SIFOJ"))}) {
        if (!code.isEmpty())
            return code;
    }
    return {};
}

ZevaReceiptEditor::ZevaReceiptEditor(ZevaXmlDetailDialog* detail, QWidget* parent)
    : QWidget(parent)
    , m_detail(detail)
{
    setObjectName(QStringLiteral("ZevaReceiptEditor"));
    setAcceptDrops(true);
    m_source = detail ? detail->detail() : QVariantMap();
    for (const QVariant& item : R::asList(m_source.value(QStringLiteral("roba")))) {
        if (item.typeId() == QMetaType::QVariantMap)
            m_items.append(item);
    }
    const QVariantMap osnovno = mapOf(m_source, "osnovno");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);

    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(fieldLabel(QStringLiteral("Broj prijemnice *"), 150, kRed));
    m_number = new QLineEdit;
    m_number->setObjectName(QStringLiteral("zevaReceiptNumber"));
    m_number->setFixedWidth(260);
    numberRow->addWidget(m_number);
    m_propose = new QPushButton(QIcon::fromTheme(QStringLiteral("view-list-ordered")), QStringLiteral("Predloži broj"));
    connect(m_propose, &QPushButton::clicked, this, [this] { proposeNumber(); });
    numberRow->addWidget(m_propose);
    numberRow->addStretch(1);
    v->addLayout(numberRow);

    // While sending: a running progress mark and what the sending is doing.
    m_bannerBox = new QFrame;
    m_bannerBox->setObjectName(QStringLiteral("zevaReceiptSending"));
    m_bannerBox->setStyleSheet(QStringLiteral("#zevaReceiptSending { background: #fff8e1; border: 1px solid #fb8c00; }"));
    auto* bannerRow = new QHBoxLayout(m_bannerBox);
    auto* progress = new QProgressBar;
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(60, 12);
    bannerRow->addWidget(progress);
    m_banner = new QLabel;
    m_banner->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bannerRow->addWidget(m_banner, 1);
    m_bannerBox->hide();
    v->addWidget(m_bannerBox);

    auto* page = new QWidget;
    auto* body = new QVBoxLayout(page);
    QGroupBox* basic = section(QStringLiteral("Osnovni podaci"));
    auto* grid = new QGridLayout;
    const std::pair<const char*, const char*> basics[] = {
        {"Broj ugovora:", "broj_ugovora"},           {"Broj otpremnice:", "broj_dokumenta"},       {"Stvarni datum vožnje:", "stvarni_datum_otpreme"},
        {"Broj narudžbenice/ponude:", "broj_narudzbenice"}, {"Zapremina isporuke:", "zapremina_bruto"}, {"Težina isporuke:", "tezina_bruto"},
        {"Broj okvirnog sporazuma:", "broj_okvirnog_sporazuma"}, {"Broj paketa:", "broj_paketa"}};
    // Three pairs a line, the rest on the next lines.
    constexpr int perLine = 3;
    int at = 0;
    for (const auto& [label, key] : basics) {
        const bool bold = QLatin1StringView(key) == QLatin1StringView("broj_dokumenta");
        grid->addWidget(labelValue(QString::fromUtf8(label), s(osnovno.value(QString::fromLatin1(key))), 150, 175, bold), at / perLine, at % perLine);
        ++at;
    }
    static_cast<QVBoxLayout*>(basic->layout())->addLayout(grid);
    body->addWidget(basic);
    body->addWidget(sideBySide(receiptPartyCard(QStringLiteral("Pošiljalac"), mapOf(m_source, "posiljalac")),
                               receiptPartyCard(QStringLiteral("Primalac"), mapOf(m_source, "primalac"))));
    addTransportPanels(body, m_source);
    QGroupBox* goods = section(QStringLiteral("Roba"));
    auto* goodsButtons = new QHBoxLayout;
    auto* reject = new QPushButton(QStringLiteral("Odbij u celosti"));
    connect(reject, &QPushButton::clicked, this, [this] { rejectAll(); });
    auto* accept = new QPushButton(QStringLiteral("Prihvati u celosti"));
    connect(accept, &QPushButton::clicked, this, [this] { acceptAll(); });
    goodsButtons->addWidget(reject);
    goodsButtons->addWidget(accept);
    goodsButtons->addStretch(1);
    static_cast<QVBoxLayout*>(goods->layout())->addLayout(goodsButtons);
    goods->layout()->addWidget(buildGoods());
    body->addWidget(goods);
    const QVariantMap odrediste = mapOf(m_source, "odrediste");
    body->addWidget(sideBySide(receiptAddressCard(QStringLiteral("Adresa otpreme"), QStringLiteral("otpreme"), odrediste),
                               receiptAddressCard(QStringLiteral("Adresa odredišta"), QStringLiteral("odredista"), odrediste)));
    body->addWidget(fieldLabel(QStringLiteral("Napomena / opis"), 300));
    m_note = new QPlainTextEdit;
    m_note->setTabChangesFocus(true);
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 3 + 14);
    body->addWidget(m_note);

    auto* attachBox = new QFrame;
    attachBox->setFrameShape(QFrame::StyledPanel);
    attachBox->setStyleSheet(QStringLiteral("QFrame { background: white; }"));
    auto* attach = new QHBoxLayout(attachBox);
    auto* add = new QPushButton(QIcon::fromTheme(QStringLiteral("mail-attachment")), QStringLiteral("Dodaj PDF prilog"));
    connect(add, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Dodaj PDF prilog uz prijemnicu"), {}, QStringLiteral("PDF dokument (*.pdf)"));
        if (!path.trimmed().isEmpty())
            addAttachmentPaths({path});
    });
    attach->addWidget(add);
    m_attachments = new QLabel;
    m_attachments->setWordWrap(true);
    m_attachments->setMaximumHeight(m_attachments->fontMetrics().lineSpacing() * 2 + 4);
    attach->addWidget(m_attachments, 1);
    m_dropHint = new QLabel(QStringLiteral("Pustite PDF prilog ovde"));
    m_dropHint->setStyleSheet(QStringLiteral("color: #1565c0; font-weight: bold;"));
    m_dropHint->hide();
    attach->addWidget(m_dropHint);
    body->addWidget(attachBox);
    m_notice = new QLabel;
    m_notice->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold;"));
    m_notice->hide();
    body->addWidget(m_notice);
    body->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(page);
    v->addWidget(scroll, 1);

    // The status line, "Pošalji" and "Odustani", each a third of the width.
    auto* actions = new QHBoxLayout;
    auto* status = new QLabel(detail ? detail->statusLine() : QString());
    status->setStyleSheet(QStringLiteral("color: #1565c0; font-weight: bold;"));
    actions->addWidget(status, 1);
    m_send = ::zuv::button(QStringLiteral("Pošalji"), true);
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    actions->addWidget(m_send, 1);
    m_cancel = ::zuv::button(QStringLiteral("Odustani"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (onFinished)
            onFinished(false);
    });
    actions->addWidget(m_cancel, 1);
    v->addLayout(actions);
    refreshQuantities();
    QTimer::singleShot(0, m_number, [this] { m_number->setFocus(); });
}

QWidget* ZevaReceiptEditor::buildGoods()
{
    m_goods = new QTableWidget(int(m_items.size()), ColumnCount);
    m_goods->setObjectName(QStringLiteral("zevaReceiptGoods"));
    m_goods->setHorizontalHeaderLabels({QStringLiteral("Broj"), QStringLiteral("Šifra artikla"), QStringLiteral("GTIN"), QStringLiteral("Naziv"),
                                        QStringLiteral("Količina sa\notpremnice"), QStringLiteral("Pristigla\nkoličina *"),
                                        QStringLiteral("Primljeno *"), QStringLiteral("Vraćeno"), QStringLiteral("Mera"),
                                        QStringLiteral("Akcizna\nkategorija"), QStringLiteral("Tip pak./gram."), QStringLiteral("Šifra robne marke")});
    m_goods->verticalHeader()->hide();
    m_goods->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_goods->verticalHeader()->setDefaultSectionSize(72);
    m_goods->setWordWrap(true);
    m_goods->setTextElideMode(Qt::ElideRight);
    m_goods->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_goods->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_goods->setVerticalScrollBarPolicy(m_items.size() > 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    const int widths[ColumnCount] = {44, 98, 96, 245, 115, 115, 185, 85, 70, 145, 145, 155};
    for (int c = 0; c < ColumnCount; ++c)
        m_goods->setColumnWidth(c, widths[c]);
    const auto fixed = [this](int row, int column, const QString& text, bool right = false) {
        auto* cell = new QTableWidgetItem(text);
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        cell->setTextAlignment(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
        m_goods->setItem(row, column, cell);
    };
    for (int i = 0; i < m_items.size(); ++i) {
        const QVariantMap item = m_items[i].toMap();
        const QString delivered = deliveredOrZero(item);
        fixed(i, Broj, rowText(item, {"rbr", "rb"}), true);
        fixed(i, Sifra, s(item.value("sifra")));
        fixed(i, Gtin, dashWhenEmpty(rowGtin(item)));
        fixed(i, Naziv, s(item.value("naziv")));
        fixed(i, Otpremljeno, delivered, true);
        fixed(i, Vraceno, QStringLiteral("0"), true);
        fixed(i, Mera, dashWhenEmpty(rowText(item, kRowUnit)));
        fixed(i, Akcizna, dashWhenEmpty(rowText(item, kRowExcise)));
        fixed(i, Pakovanje, dashWhenEmpty(rowText(item, kRowPack)));
        fixed(i, RobnaMarka, dashWhenEmpty(s(item.value("sifra_robne_marke"))));
        QLineEdit* arrived = qtyInput(delivered);
        m_arrived.append(arrived);
        auto* arrivedCell = new QWidget;
        auto* ah = new QHBoxLayout(arrivedCell);
        ah->setContentsMargins(4, 0, 4, 0);
        ah->addWidget(arrived);
        m_goods->setCellWidget(i, Pristiglo, arrivedCell);
        QLineEdit* received = qtyInput(delivered);
        m_received.append(received);
        auto* receivedCell = new QWidget;
        auto* rh = new QHBoxLayout(receivedCell);
        rh->setContentsMargins(2, 0, 2, 0);
        rh->setSpacing(2);
        for (const int step : {-1, 1}) {
            auto* b = new QPushButton(step < 0 ? QStringLiteral("-") : QStringLiteral("+"));
            b->setObjectName(step < 0 ? QStringLiteral("zevaReceiptLess") : QStringLiteral("zevaReceiptMore"));
            b->setFixedWidth(30);
            b->setFocusPolicy(Qt::NoFocus);
            connect(b, &QPushButton::clicked, this, [this, received, step] {
                // Never below zero; the text in the one quantity form, the cursor at its end.
                received->setText(R::formatQuantity(std::max(0.0, R::quantity(received->text()) + step)));
                received->setCursorPosition(int(received->text().size()));
                refreshQuantities();
            });
            if (step < 0)
                rh->addWidget(b);
            else {
                rh->addWidget(received);
                rh->addWidget(b);
            }
        }
        m_goods->setCellWidget(i, Primljeno, receivedCell);
        connect(arrived, &QLineEdit::textChanged, this, [this] { refreshQuantities(); });
        connect(received, &QLineEdit::textChanged, this, [this] { refreshQuantities(); });
    }
    m_goods->setFixedHeight(std::min(int(m_items.size()) * 82 + 92, 330));
    // The table scrolls sideways inside itself; it never widens the editor.
    m_goods->setMinimumWidth(300);
    m_goods->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return m_goods;
}

QPushButton* ZevaReceiptEditor::stepButton(int row, int step) const
{
    QWidget* cell = m_goods->cellWidget(row, Primljeno);
    return cell ? cell->findChild<QPushButton*>(step < 0 ? QStringLiteral("zevaReceiptLess") : QStringLiteral("zevaReceiptMore")) : nullptr;
}

QString ZevaReceiptEditor::returnedText(int row) const
{
    const QTableWidgetItem* cell = m_goods->item(row, Vraceno);
    return cell ? cell->text() : QString();
}

QPushButton* ZevaReceiptEditor::button(const QString& label) const
{
    for (QPushButton* b : findChildren<QPushButton*>()) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

void ZevaReceiptEditor::refreshQuantities()
{
    // Returned is what arrived but was not received, never below zero.
    for (int i = 0; i < m_arrived.size(); ++i) {
        if (QTableWidgetItem* cell = m_goods->item(i, Vraceno))
            cell->setText(R::formatQuantity(std::max(0.0, R::quantity(m_arrived[i]->text()) - R::quantity(m_received[i]->text()))));
    }
}

void ZevaReceiptEditor::acceptAll()
{
    for (int i = 0; i < m_items.size(); ++i) {
        const QString d = deliveredOrZero(m_items[i].toMap());
        m_arrived[i]->setText(d);
        m_received[i]->setText(d);
    }
    refreshQuantities();
}

void ZevaReceiptEditor::rejectAll()
{
    for (int i = 0; i < m_items.size(); ++i) {
        m_arrived[i]->setText(deliveredOrZero(m_items[i].toMap()));
        m_received[i]->setText(QStringLiteral("0"));
    }
    refreshQuantities();
}

QCoro::Task<void> ZevaReceiptEditor::proposeNumber()
{
    QPointer<ZevaReceiptEditor> self(this);
    if (!m_detail)
        co_return;
    const ZevaDetailParams params = m_detail->params();
    const QString warehouse = warehouseForNumber(m_source);
    QString failure;
    QString next;
    try {
        if (!LocalDb::instance().isOpen())
            throw AppError(QStringLiteral("LocalDb nije inicijalizovan"));
        ZevaRepository repo(m_detail->m_session);
        repo.setEserv(params.eserv);
        QList<ZevaRow> rows;
        for (const char* box : {"IP", "UP"}) {
            ZevaListQuery q;
            q.box = QString::fromLatin1(box);
            QFuture<QList<ZevaRow>> listing = repo.loadLocalRows(q);
            const QList<ZevaRow> part = co_await zeva::awaited(std::move(listing));
            rows.append(part);
        }
        if (!self)
            co_return;
        next = zevaSuggestNextNumber(ZevaBrojMask(zevaLoadBrojMask()), rows, params.posGod, warehouse, true);
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        m_number->setText(next);
        co_return;
    }
    const QString text = QStringLiteral("Ne mogu da predložim broj prijemnice.\n\n") + failure;
    QPointer<ZevaXmlDetailDialog> detail = m_detail;
    if (detail)
        co_await detail->message(text, QStringLiteral("Predlog broja"));
}

QString ZevaReceiptEditor::attachmentsText() const
{
    if (m_paths.isEmpty())
        return QStringLiteral("Nema dodatih priloga. Na Windowsu možete prevući PDF ovde.");
    QStringList names;
    for (const QString& p : m_paths)
        names.append(p.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1));
    return names.join(QStringLiteral(", "));
}

QString ZevaReceiptEditor::noticeText() const
{
    return m_notice->isHidden() ? QString() : m_notice->text();
}

QString ZevaReceiptEditor::bannerText() const
{
    return m_bannerBox->isHidden() ? QString() : m_banner->text();
}

void ZevaReceiptEditor::showNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->show();
    QPointer<QLabel> notice(m_notice);
    QTimer::singleShot(4000, m_notice, [notice, text] {
        if (notice && notice->text() == text)
            notice->hide();
    });
}

void ZevaReceiptEditor::addAttachmentPaths(const QStringList& paths)
{
    // Only PDFs; the same file may be added twice.
    QStringList pdfs;
    for (const QString& p : paths) {
        const QString t = p.trimmed();
        if (!t.isEmpty() && t.toLower().endsWith(QStringLiteral(".pdf")))
            pdfs.append(t);
    }
    if (pdfs.isEmpty()) {
        showNotice(QStringLiteral("Mora se dodati PDF fajl."));
        return;
    }
    m_paths.append(pdfs);
    const QString text = attachmentsText();
    m_attachments->setText(m_attachments->fontMetrics().elidedText(text, Qt::ElideRight, std::max(200, m_attachments->width()) * 2));
    m_attachments->setToolTip(text);
}

void ZevaReceiptEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        m_dropHint->show();
        event->acceptProposedAction();
    }
}

void ZevaReceiptEditor::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dropHint->hide();
}

void ZevaReceiptEditor::dropEvent(QDropEvent* event)
{
    m_dropHint->hide();
    QStringList paths;
    for (const QUrl& u : event->mimeData()->urls())
        paths.append(u.toLocalFile());
    addAttachmentPaths(paths);
    event->acceptProposedAction();
}

QVariantList ZevaReceiptEditor::rows() const
{
    QVariantList out;
    for (int i = 0; i < m_items.size(); ++i) {
        QVariantMap item = m_items[i].toMap();
        item.insert(QStringLiteral("_arrived"), m_arrived[i]->text().trimmed());
        item.insert(QStringLiteral("_received"), m_received[i]->text().trimmed());
        item.insert(QStringLiteral("_returned"), returnedText(i));
        out.append(item);
    }
    return out;
}

void ZevaReceiptEditor::setSending(bool on)
{
    m_sending = on;
    m_send->setEnabled(!on);
    m_cancel->setEnabled(!on);
    m_number->setEnabled(!on);
    m_propose->setEnabled(!on);
    m_bannerBox->setVisible(on);
    if (on)
        m_banner->setText(QStringLiteral("Šaljem prijemnicu na SEF i proveravam status..."));
}

QCoro::Task<void> ZevaReceiptEditor::send()
{
    QPointer<ZevaReceiptEditor> self(this);
    if (!m_detail || m_sending)
        co_return;
    setSending(true);
    // The banner follows what the detail says of the sending ("… preostalo 57 s").
    auto* follow = new QTimer(this);
    connect(follow, &QTimer::timeout, this, [this] {
        if (m_detail && !m_detail->busyText().isEmpty())
            m_banner->setText(m_detail->busyText());
    });
    follow->start(200);
    QPointer<ZevaXmlDetailDialog> detail = m_detail;
    const QVariantList typed = rows();
    const QString number = m_number->text();
    const QString note = m_note->toPlainText();
    const bool ok = co_await detail->sendReceipt(number, note, typed, m_paths);

    if (!self)
        co_return;
    follow->deleteLater();
    setSending(false);
    if (ok && onFinished)
        onFinished(true);
}

QCoro::Task<void> showZevaXmlDetailDialog(QWidget* context, const AppSession& session, ZevaDetailParams params)
{
    // 94 % of the window's width up to 1180, 88 % of its height up to 630, less the frame.
    const QSize room = context && context->window() ? context->window()->size() : QSize(1280, 760);
    const QSize size(std::min(int(room.width() * 0.94), 1180) - 48, std::min(int(room.height() * 0.88), 630) - 48);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [session, params, size](ZuvDialogSurface*) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            auto* detail = new ZevaXmlDetailDialog(session, params);
            detail->setMinimumSize(size);
            detail->onFinished = [dialog](bool result) { dialog->closeWith(result); };
            // Esc closes as "Zatvori" does: not while a workflow request runs.
            QPointer<ZevaXmlDetailDialog> guard(detail);
            dialog->setOnEscape([guard] {
                if (guard)
                    guard->requestClose();
            });
            dialog->setContent(detail);
            dialog->setMaximumDialogWidth(1180);
            dialog->setKeyboardActions(true);
            return dialog;
        },
        ZuvDialogOptions{.helpId = QStringLiteral("table.zeva_detail")});
    co_await zuvDialogResult(surface);
}

} // namespace zuv
