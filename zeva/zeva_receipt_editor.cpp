// "Kreiraj prijemnicu": the receipt advice made from an incoming note, its request and its sending.

#include "zeva/zeva_receipt_editor.h"

#include "zeva/zeva_detail_dialog.h"
#include "zeva/zeva_detail_widgets.h"



#include "app/local_db/local_db.h"
#include "app/session/zuv_storage_archive.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "zeva/detail/zeva_status_history.h"
#include "zeva/detail/zeva_workflow_reply.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_detail_api.h"
#include "zeva/zeva_dialogs.h"
#include "zeva/zeva_broj_mask.h"
#include "zeva/zeva_repository.h"
#include "zeva/zeva_attachment_drop_box.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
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

using namespace zevaDetailUi;

using R = ZevaWorkflowRules;

namespace {

// Spellings under which a goods row may carry its shipped quantity, handed to rowText in order of
// preference. The specific kolicina_sa_otpremnice stands ahead of the general kolicina and qty, so
// a row holding both shows the quantity of the note. Putting a general key first would change what
// is prefilled as arrived and received.
const QStringList kRowQty{"kolicina_sa_otpremnice", "isporucena_kolicina", "delivered_quantity", "deliveredQuantity", "kolicina", "quantity", "qty"};
const QStringList kRowUnit{"jm", "jedinica_mere", "jedinica", "unit", "unit_code", "unitCode", "mera"};
const QStringList kRowExcise{"akcizna_kategorija", "akcizna_kategorija_naziv", "akcizna", "akciza", "excise_category", "exciseCategory"};
const QStringList kRowPack{"tip_pakovanja_gramaza", "tip_pakovanja", "gramaza", "packaging_type", "package_type", "excise_packaging"};

// Used for the table's cells only. rows() sends the source maps and not these texts, so the dash
// never becomes a value of the request.
QString dashWhenEmpty(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// The GTIN of a goods row: its bar code, or the GTIN only where the bar code is missing.
QString rowGtin(const QVariantMap& row)
{
    // Presence decides here, not content: a barkod that exists and is not null is used even when
    // it is an empty string, and gtin is then not read.
    const QVariant barkod = row.value(QStringLiteral("barkod"));
    return s(barkod.isValid() && !barkod.isNull() ? barkod : row.value(QStringLiteral("gtin")));
}

// The quantity both inputs start from and return to. A row without any quantity counts as "0", so
// the inputs hold a number from the start.
QString deliveredOrZero(const QVariantMap& row)
{
    const QString d = rowText(row, kRowQty);
    return d.isEmpty() ? QStringLiteral("0") : d;
}

QLineEdit* qtyInput(const QString& text)
{
    auto* e = new QLineEdit(text);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setFixedWidth(115);
    // The validator matches the whole text, so digits, dots and commas can be typed in any order
    // and the field may be empty; a minus sign cannot. It checks characters, not numbers: "1.2,3"
    // passes, and its reading is left to R::quantity. Text set from code does not go through it.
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
    // The keys are built from the prefix in both word orders. For "otpreme" the street is looked
    // up as otpreme_ulica, then ulica_otpreme, then adresa_otpreme.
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
    // Created without a parent; the caller's layout takes it over. The equal stretch factors share
    // the width evenly between the two cards.
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(left, 1);
    h->addWidget(right, 1);
    return w;
}

} // namespace

// Nearly the full window width up to 1380, and the height less 170, kept between 480 and 800. A
// 1366 x 768 window gives 1338 x 598, a 1920 x 1080 one gives 1380 x 800. Below a window height of
// 650 the result stays at 480.
QSize ZevaReceiptEditor::contentSize(const QSize& window)
{
    return {std::min(int(window.width() * 0.98), 1380), std::clamp(window.height() - 170, 480, 800)};
}

// The first code that is not empty wins: the destination's object, then the dispatch object, then
// the two spellings in the zeva part. An empty result means the note names no warehouse, and
// proposeNumber passes it on as it is.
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

// Builds the whole form from the detail's data, read once here. The number row, the banner and the
// buttons lie outside the scroll area and stay in view, while the note's data, the goods, the
// remark and the attachments scroll between them. The detail may be null: the form is then empty,
// and send() and proposeNumber() return at once.
ZevaReceiptEditor::ZevaReceiptEditor(ZevaXmlDetailDialog* detail, QWidget* parent)
    : QWidget(parent)
    , m_detail(detail)
{
    setObjectName(QStringLiteral("ZevaReceiptEditor"));
    setAcceptDrops(true);
    m_source = detail ? detail->detail() : QVariantMap();
    // Entries that are not maps are dropped before the table is built, so one index means the same
    // row in m_items, m_arrived, m_received and the table. The methods below index all four
    // together and rely on it.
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
    m_propose = new QPushButton(zuvIcon(ZuvIcon::NumberedList), QStringLiteral("Predloži broj"));
    connect(m_propose, &QPushButton::clicked, this, [this] { proposeNumber(); });
    numberRow->addWidget(m_propose);
    numberRow->addStretch(1);
    v->addLayout(numberRow);

    // While sending: a running progress mark and what the sending is doing.
    m_bannerBox = new QFrame;
    m_bannerBox->setObjectName(QStringLiteral("zevaReceiptSending"));
    // The selector by object name keeps the border and background on the frame itself; a plain
    // rule would be inherited by the label and the indicator inside it.
    m_bannerBox->setStyleSheet(QStringLiteral("#zevaReceiptSending { background: #fff8e1; border: 1px solid #fb8c00; }"));
    auto* bannerRow = new QHBoxLayout(m_bannerBox);
    m_sendingIndicator = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle);
    m_sendingIndicator->setObjectName(QStringLiteral("zevaReceiptSendingIndicator"));
    m_sendingIndicator->setIndicatorSize(18);
    bannerRow->addWidget(m_sendingIndicator);
    m_banner = new QLabel;
    m_banner->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bannerRow->addWidget(m_banner, 1);
    m_bannerBox->hide();
    v->addWidget(m_bannerBox);

    auto* page = new QWidget;
    auto* body = new QVBoxLayout(page);
    QGroupBox* basic = section(QStringLiteral("Osnovni podaci"));
    ZuvFlowLayout* pairs = ZuvFlowLayout::inNewBox(nullptr, 10);
    pairs->parentWidget()->setObjectName(QStringLiteral("zevaReceiptBasics"));
    const std::pair<const char*, const char*> basics[] = {
        {"Broj ugovora:", "broj_ugovora"},           {"Broj otpremnice:", "broj_dokumenta"},       {"Stvarni datum vožnje:", "stvarni_datum_otpreme"},
        {"Broj narudžbenice/ponude:", "broj_narudzbenice"}, {"Zapremina isporuke:", "zapremina_bruto"}, {"Težina isporuke:", "tezina_bruto"},
        {"Broj okvirnog sporazuma:", "broj_okvirnog_sporazuma"}, {"Broj paketa:", "broj_paketa"}};
    // As many pairs a line as the width holds.
    for (const auto& [label, key] : basics) {
        const bool bold = QLatin1StringView(key) == QLatin1StringView("broj_dokumenta");
        pairs->addWidget(labelValue(QString::fromUtf8(label), s(osnovno.value(QString::fromLatin1(key))), 150, 175, bold));
    }
    basic->layout()->addWidget(pairs->parentWidget());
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
    // Must come before refreshQuantities() at the end of the constructor, since it creates the
    // table and fills the two lists of inputs.
    goods->layout()->addWidget(buildGoods());
    body->addWidget(goods);
    const QVariantMap odrediste = mapOf(m_source, "odrediste");
    body->addWidget(sideBySide(receiptAddressCard(QStringLiteral("Adresa otpreme"), QStringLiteral("otpreme"), odrediste),
                               receiptAddressCard(QStringLiteral("Adresa odredišta"), QStringLiteral("odredista"), odrediste)));
    body->addWidget(fieldLabel(QStringLiteral("Napomena / opis"), 300));
    m_note = new QPlainTextEdit;
    // Tab moves on to the next field instead of entering a tab character into the remark.
    m_note->setTabChangesFocus(true);
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 3 + 14);
    body->addWidget(m_note);

    auto* attachBox = new QFrame;
    attachBox->setFrameShape(QFrame::StyledPanel);
    attachBox->setStyleSheet(QStringLiteral("QFrame { background: white; }"));
    auto* attach = new QHBoxLayout(attachBox);
    auto* add = new QPushButton(zuvIcon(ZuvIcon::Attachment), QStringLiteral("Dodaj PDF prilog"));
    connect(add, &QPushButton::clicked, this, [this] {
        const QString path = zuvAskOpenFileName(this, QStringLiteral("Dodaj PDF prilog uz prijemnicu"), QStringLiteral("PDF dokument (*.pdf)"));
        if (!path.trimmed().isEmpty())
            addAttachmentPaths({path});
    });
    attach->addWidget(add);
    m_attachments = new QLabel;
    m_attachments->setWordWrap(true);
    // Room for two lines of names, the same two widths to which addAttachmentPaths shortens the
    // text.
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
    // The qualified name is needed: inside this class a plain button(...) finds the member that
    // searches by label, which hides the free function creating a button.
    m_send = ::zuv::button(QStringLiteral("Pošalji"), true);
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    actions->addWidget(m_send, 1);
    m_cancel = ::zuv::button(QStringLiteral("Odustani"));
    // Cancelling reports false through the same callback that send() calls with true. The callback
    // is optional, so the editor also works without an owner listening.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (onFinished)
            onFinished(false);
    });
    actions->addWidget(m_cancel, 1);
    v->addLayout(actions);
    refreshQuantities();
    // The number takes the keys when the dialog shows.
    zuvSetInitialFocus(m_number);
}

// Creates the goods table, one row for each entry of m_items. Shown values are read-only cells,
// while arrived and received are line edits placed into cells and kept in m_arrived and
// m_received, from which the other methods read. Labels and widths are matched to the columns by
// position, so a change in the column order must be made in both.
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
    // Cells cannot be edited in place; typing is possible only in the inputs set as cell widgets.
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
        // A starting value only. The cell item has to exist, because refreshQuantities() writes
        // into it and rows() reads the returned quantity back from it.
        fixed(i, Vraceno, QStringLiteral("0"), true);
        fixed(i, Mera, dashWhenEmpty(rowText(item, kRowUnit)));
        fixed(i, Akcizna, dashWhenEmpty(rowText(item, kRowExcise)));
        fixed(i, Pakovanje, dashWhenEmpty(rowText(item, kRowPack)));
        fixed(i, RobnaMarka, dashWhenEmpty(s(item.value("sifra_robne_marke"))));
        // Both inputs start at the shipped quantity, so a row nobody touches is fully accepted
        // with nothing returned.
        QLineEdit* arrived = qtyInput(delivered);
        m_arrived.append(arrived);
        auto* arrivedCell = new QWidget;
        auto* ah = new QHBoxLayout(arrivedCell);
        // The input is as wide as its column.
        ah->setContentsMargins(0, 0, 0, 0);
        ah->addWidget(arrived);
        m_goods->setCellWidget(i, Pristiglo, arrivedCell);
        QLineEdit* received = qtyInput(delivered);
        m_received.append(received);
        auto* receivedCell = new QWidget;
        auto* rh = new QHBoxLayout(receivedCell);
        rh->setContentsMargins(2, 0, 2, 0);
        rh->setSpacing(2);
        // The order of the steps gives the order on screen: the pass for -1 adds its button alone,
        // the pass for 1 adds the input and then its button, which makes "-", input, "+".
        for (const int step : {-1, 1}) {
            auto* b = new QPushButton(step < 0 ? QStringLiteral("-") : QStringLiteral("+"));
            b->setObjectName(step < 0 ? QStringLiteral("zevaReceiptLess") : QStringLiteral("zevaReceiptMore"));
            b->setFixedWidth(30);
            // The step buttons take no focus, so a click leaves the cursor where it was and Tab
            // passes from input to input.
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
        // Connected only after both inputs of the row are in their lists, because
        // refreshQuantities() walks m_arrived and reads m_received at the same index.
        connect(arrived, &QLineEdit::textChanged, this, [this] { refreshQuantities(); });
        connect(received, &QLineEdit::textChanged, this, [this] { refreshQuantities(); });
    }
    // Grows with the rows up to 330 and scrolls beyond that: one row gives 174, two give 256, and
    // three would give 338 and are held at 330.
    m_goods->setFixedHeight(std::min(int(m_items.size()) * 82 + 92, 330));
    // The table scrolls sideways inside itself; it never widens the editor.
    m_goods->setMinimumWidth(300);
    // With Ignored the table's wide size hint does not count in the layout, so it takes the width
    // it is given, down to the minimum of 300.
    m_goods->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return m_goods;
}

// Finds the button by the object names given in buildGoods(), within the row's own cell, since
// each row uses the same two names. A row outside the table has no cell widget and gives null.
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

// Exact match on the visible text, first hit returned. "-" and "+" repeat in each goods row, so
// those are reached through stepButton() instead.
QPushButton* ZevaReceiptEditor::button(const QString& label) const
{
    for (QPushButton* b : findChildren<QPushButton*>()) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

// Recomputes the returned column for the whole table and runs on each change of an input. Arrived
// 10 and received 7 give 3 returned; arrived 5 and received 6 give 0 rather than -1.
void ZevaReceiptEditor::refreshQuantities()
{
    // Returned is what arrived but was not received, never below zero.
    for (int i = 0; i < m_arrived.size(); ++i) {
        if (QTableWidgetItem* cell = m_goods->item(i, Vraceno))
            cell->setText(R::formatQuantity(std::max(0.0, R::quantity(m_arrived[i]->text()) - R::quantity(m_received[i]->text()))));
    }
}

// Puts the shipped quantity back into both inputs of each row, replacing anything typed, so that
// returned becomes 0.
void ZevaReceiptEditor::acceptAll()
{
    for (int i = 0; i < m_items.size(); ++i) {
        const QString d = deliveredOrZero(m_items[i].toMap());
        m_arrived[i]->setText(d);
        m_received[i]->setText(d);
    }
    refreshQuantities();
}

// A full rejection still counts the goods as arrived: with 10 shipped, arrived is 10, received 0,
// and the refresh makes returned 10. Setting arrived to 0 as well would leave nothing to return.
void ZevaReceiptEditor::rejectAll()
{
    for (int i = 0; i < m_items.size(); ++i) {
        m_arrived[i]->setText(deliveredOrZero(m_items[i].toMap()));
        m_received[i]->setText(QStringLiteral("0"));
    }
    refreshQuantities();
}

// Suggests the next number from the locally stored rows of both boxes and writes it into the
// field, replacing what was there. The work suspends while rows load, and the editor may be closed
// meanwhile, so self is checked before members are used again.
QCoro::Task<void> ZevaReceiptEditor::proposeNumber()
{
    QPointer<ZevaReceiptEditor> self(this);
    if (!m_detail)
        co_return;
    // Parameters and warehouse are copied before the first suspension; after it, the suggestion is
    // computed from locals alone.
    const ZevaDetailParams params = m_detail->params();
    const QString warehouse = warehouseForNumber(m_source);
    QString failure;
    QString next;
    try {
        // Thrown to reach the handler below, so a closed database is reported in the same message
        // as a failed load.
        if (!LocalDb::instance().isOpen())
            throw AppError(QStringLiteral("LocalDb nije inicijalizovan"));
        ZevaRepository repo(m_detail->session());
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
        // Only the text is kept here, because C++ does not allow co_await inside a catch handler;
        // the message is shown further down. On failure the number field keeps what it had.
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
        return zevaWindowsDragHints() ? QStringLiteral("Nema dodatih priloga. Na Windowsu možete prevući PDF ovde.")
                                      : QStringLiteral("Nema dodatih priloga.");
    QStringList names;
    // Splits on both kinds of slash, so "C:\docs\a.pdf" and "/docs/a.pdf" both show as "a.pdf".
    for (const QString& p : m_paths)
        names.append(p.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1));
    return names.join(QStringLiteral(", "));
}

QString ZevaReceiptEditor::noticeText() const
{
    // isHidden() tells whether the label itself was hidden, not whether it is on screen, so the
    // answer is right even before the dialog is shown.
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
    // The notice goes after four seconds, but only if it still shows the text this timer was
    // started for; an older timer thus leaves a newer, different notice alone. With the label as
    // context, the timer's call is dropped when the label is destroyed.
    QTimer::singleShot(4000, m_notice, [notice, text] {
        if (notice && notice->text() == text)
            notice->hide();
    });
}

// Shared by the file dialog and the drop. Files are chosen by their ending, in any letter case.
// From "a.PDF" and "b.txt" the first is added and the second left out silently; the notice appears
// only when nothing remains.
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
    // Shortened to about two lines of the label, with at least 200 pixels assumed for a line
    // because the label may still be narrow. The tooltip carries the full list.
    m_attachments->setText(m_attachments->fontMetrics().elidedText(text, Qt::ElideRight, std::max(200, m_attachments->width()) * 2));
    m_attachments->setToolTip(text);
}

void ZevaReceiptEditor::dragEnterEvent(QDragEnterEvent* event)
{
    // Anything with URLs is accepted at this point; whether a PDF is among them is decided on the
    // drop, where the notice can explain a refusal.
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
    // A drop is not followed by a leave event, so the hint has to be hidden here too.
    m_dropHint->hide();
    QStringList paths;
    for (const QUrl& u : event->mimeData()->urls())
        paths.append(u.toLocalFile());
    addAttachmentPaths(paths);
    event->acceptProposedAction();
}

// Gives the request its goods: a copy of each source row with three added keys for arrived,
// received and returned. The quantities go as typed, only trimmed, so "1,5" stays "1,5". Returned
// is taken from the table cell, which is current because each change of an input recomputes it.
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

// Switches the form between editing and sending in one place, so that the buttons, the number
// field, the banner and the indicator agree with m_sending.
void ZevaReceiptEditor::setSending(bool on)
{
    m_sending = on;
    m_send->setEnabled(!on);
    m_cancel->setEnabled(!on);
    m_number->setEnabled(!on);
    m_propose->setEnabled(!on);
    m_bannerBox->setVisible(on);
    m_sendingIndicator->setRunning(on);
    if (on)
        m_banner->setText(QStringLiteral("Šaljem prijemnicu na SEF i proveravam status..."));
}

// Hands the form's values to the detail, which does the sending, and mirrors its progress in the
// banner. The editor closes only on success; after a refusal or failure it stays open with its
// input, ready for another try.
QCoro::Task<void> ZevaReceiptEditor::send()
{
    QPointer<ZevaReceiptEditor> self(this);
    // Two flags, as they cover different stretches: m_pressed holds from the click to the outcome,
    // m_sending only while the detail reports itself busy. Without m_pressed, a second click
    // during the question would start another sending.
    if (!m_detail || m_sending || m_pressed)
        co_return;
    // The sending shows from the moment the detail starts its request, not while the number is
    // refused or the question is asked; the banner then says what the detail says ("… preostalo 57 s").
    m_pressed = true;
    QPointer<ZevaXmlDetailDialog> detail = m_detail;
    detail->onWorkflowBusy = [self](bool busy, const QString& text) {
        if (!self)
            return;
        // Cleared, at the outcome, before its message shows.
        if (busy != self->m_sending)
            self->setSending(busy);
        if (busy && !text.isEmpty())
            self->m_banner->setText(text);
    };
    // Quantities, number and remark are read before the sending starts, so later changes in the
    // form do not alter these copies.
    const QVariantList typed = rows();
    const QString number = m_number->text();
    const QString note = m_note->toPlainText();
    bool ok = false;
    QString failure;
    try {
        QCoro::Task<bool> sending = detail->sendReceipt(number, note, typed, m_paths);
        ok = co_await sending;
    } catch (const std::exception& e) {
        // The sending reports its own failures; one that escapes it still reaches the operator.
        failure = zeva::failureText(e);
    }
    if (detail)
        detail->onWorkflowBusy = nullptr;
    if (!self)
        co_return;
    // Reset on success and failure alike, otherwise the button would do nothing after a failed
    // try.
    m_pressed = false;
    setSending(false);
    if (!failure.isEmpty()) {
        if (detail) {
            QCoro::Task<void> told = detail->message(QStringLiteral("Prijemnica nije poslata:\n") + failure, QStringLiteral("Greška"));
            co_await told;
        }
        co_return;
    }
    // The last step on purpose: the owner may close the editor from this callback, so no member is
    // used after it. When the sending returns false without an exception, nothing more is shown
    // here.
    if (ok && onFinished)
        onFinished(true);
}

} // namespace zuv
