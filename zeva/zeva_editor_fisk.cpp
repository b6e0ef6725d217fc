/*
 * Brings a fiscal receipt into the editor, as a verification link from a QR code or as the data of
 * a stored receipt, and reads item rows out of receipt JSON. The scanner can open the picker,
 * which merges a stored row with its file into one flat object; the preview shows a receipt's
 * text. Item rows come from the structured list, and from the printed journal when that list
 * yields none. The widgets report through onFinished, and their coroutines check a QPointer after
 * an await, since the widget may be gone by then.
 */
#include "zeva/zeva_editor_fisk.h"
#include "mail/email_error_text.h"

#include "fiscal/receipts/fisk_receipt.h"
#include "fiscal/receipts/fisk_repository.h"
#include "fiscal/receipts_ui/fisk_qr_decode.h"
#include "fiscal/receipts_ui/fisk_read_dialog.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/table/zuv_quantity.h"
#include "ui/widgets/zuv_design_font.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_picker_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"

#include <QFile>
#include <QFrame>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cmath>

namespace zuv {

namespace {

// The value under the key, or under the first key equal to it ignoring case.
QJsonValue ci(const QJsonObject& o, const QString& key)
{
    if (o.contains(key))
        return o.value(key);
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    // Undefined keeps a missing key apart from one that holds null.
    return QJsonValue(QJsonValue::Undefined);
}

// The order of the keys is their priority, and a blank value counts as missing: {"naziv": " ",
// "name": "Hleb"} gives "Hleb".
QString firstText(const QJsonObject& o, const QStringList& keys)
{
    for (const QString& k : keys) {
        if (const QString t = fiskValueText(ci(o, k)).trimmed(); !t.isEmpty())
            return t;
    }
    return {};
}

// The receipt object stored as text under raw_json. Text that does not parse, or parses to
// something other than an object, gives an empty object, which callers take as the end of the
// nesting.
QJsonObject rawObject(const QJsonObject& o)
{
    const QString raw = fiskValueText(ci(o, QStringLiteral("raw_json"))).trimmed();
    return raw.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(raw.toUtf8()).object();
}

QString oneSpaced(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.replace(blanks, QStringLiteral(" ")).trimmed();
}

} // namespace

bool zevaIsTaxCoreUrl(const QString& text)
{
    const QString t = text.trimmed().toLower();
    const QString host = fiskVerificationHost();
    // With no host configured nothing is accepted. The text is lowercased and the host is compared
    // as it stands, so the host has to be lowercase. The "/v/?" straight after it keeps a longer
    // host name with the same beginning from matching.
    return !host.isEmpty()
           && (t.startsWith(QStringLiteral("https://") + host + QStringLiteral("/v/?"))
               || t.startsWith(QStringLiteral("http://") + host + QStringLiteral("/v/?")));
}

// Dots, blanks and case are dropped, so "Kom." and "KOMAD" both become "kom", and " KG " becomes
// "kg". A blank unit counts as "kom".
QString zevaNormalizeFiscalUnit(const QString& text)
{
    QString t = text.trimmed().remove(u'.');
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    t = t.remove(blanks).toLower();
    return t.isEmpty() || t == u"komad" ? QStringLiteral("kom") : t;
}

QString zevaFormatFiscalQty(double quantity)
{
    const double whole = std::round(quantity);
    // Absorbs the rounding error of doubles: 2.0000001 lies within 0.000001 of 2 and prints as
    // "2", while 1.5 goes on to zuvQuantity().
    if (std::abs(quantity - whole) < 0.000001)
        return QString::number(qint64(whole));
    return zuvQuantity(quantity);
}

// A JSON number is formatted directly, while text first has to have its separators told apart. A
// blank value means "1", and text that is no number, such as "2 kom", comes back trimmed but
// otherwise unchanged.
QString zevaNormalizeFiscalQty(const QJsonValue& value)
{
    if (value.isDouble())
        return zevaFormatFiscalQty(value.toDouble());
    const QString t = fiskValueText(value).trimmed();
    if (t.isEmpty())
        return QStringLiteral("1");
    QString n = t;
    // Digits, a single dot and digits are read as a decimal, so "1.500" means 1.5 and not 1500.
    static const QRegularExpression plain(QStringLiteral("^\\d+\\.\\d+$"));
    if (n.contains(u',')) {
        // With a comma present the dots are thousands marks: "1.234,50" becomes "1234.50". They
        // must go before the comma turns into a dot, or the two could no longer be told apart.
        n.remove(u'.');
        n.replace(u',', u'.');
    } else if (!plain.match(n).hasMatch()) {
        // No comma and not a plain decimal, so the dots group thousands: "1.234.567" becomes
        // "1234567".
        n.remove(u'.');
    }
    bool ok = false;
    const double x = n.toDouble(&ok);
    return ok ? zevaFormatFiscalQty(x) : t;
}

QList<QVariantMap> zevaReceiptItemsFromStructured(const QJsonObject& data)
{
    QJsonValue stavke = ci(data, QStringLiteral("stavke"));
    // raw_json is consulted when the list is missing or null. An empty list counts as present and
    // yields no items, which sends zevaReceiptItems() on to the journal.
    if (stavke.isUndefined() || stavke.isNull())
        stavke = ci(rawObject(data), QStringLiteral("stavke"));
    QList<QVariantMap> items;
    for (const QJsonValue& v : stavke.toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        const QString name = oneSpaced(firstText(o, {"naziv", "name", "description"}));
        if (name.isEmpty())
            continue;
        QJsonValue qty(QStringLiteral("1"));
        for (const char* k : {"kolicina", "quantity", "qty"}) {
            const QJsonValue q = ci(o, QString::fromLatin1(k));
            // The first key present decides, even with a value of 0; the later names are not
            // tried. A blank text found here still ends as "1" in zevaNormalizeFiscalQty().
            if (!q.isUndefined() && !q.isNull()) {
                qty = q;
                break;
            }
        }
        const QString quantity = zevaNormalizeFiscalQty(qty);
        items.append({{"naziv", name},
                      {"jm", zevaNormalizeFiscalUnit(firstText(o, {"jm", "unit", "jedinica_mere", "uom"}))},
                      {"kolicina", quantity.isEmpty() ? QStringLiteral("1") : quantity}});
    }
    return items;
}

// Looks for the journal in the object itself before unwrapping its raw_json, so the outermost text
// wins. Windows line breaks become plain ones, and a receipt without a journal gives an empty
// string.
QString zevaReceiptJournal(const QJsonObject& data)
{
    QJsonObject o = data;
    // A raw_json can hold another receipt object with its own raw_json; a few levels suffice.
    for (int depth = 0; depth < 8 && !o.isEmpty(); ++depth) {
        if (const QString j = firstText(o, {"journal", "journal_text", "journalText", "receipt_journal"}); !j.isEmpty())
            return QString(j).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        o = rawObject(o);
    }
    return {};
}

// Walks the printed receipt line by line. A name line becomes an item, and the line below it is
// looked at for the quantity; a journal without an "artikli" heading gives no items.
QList<QVariantMap> zevaReceiptItemsFromJournal(const QString& journal)
{
    // Three figures alone on a line, the outer two with a decimal comma and two decimals. In
    // "1.250,00  0,5  625,00" the middle group captures the quantity "0,5".
    static const QRegularExpression amounts(
        QStringLiteral("^\\s*([0-9][0-9\\.]*,[0-9]{2})\\s+([0-9]+(?:[\\.,][0-9]+)?)\\s+([0-9][0-9\\.]*,[0-9]{2})\\s*$"));
    // Splits a name from the unit after its slash: "Hleb /KOM (A)" gives "Hleb" and "KOM". The
    // unit must be followed by a blank, an opening bracket or the line's end.
    static const QRegularExpression named(QStringLiteral("^(.*?)\\s*/\\s*([A-Za-zČĆŽŠĐčćžšđ0-9]+)(?:\\s|\\(|$)"));
    const QStringList lines = QString(journal).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    QList<QVariantMap> items;
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const QString lower = line.toLower();
        if (!inSection) {
            // The heading line itself is never an item; reading starts with the line after it.
            inSection = lower.contains(u"artikli");
            continue;
        }
        if (line.isEmpty() || line.startsWith(u'=') || lower.startsWith(u"naziv"))
            continue;
        // The totals and payment lines close the section. Without this stop they would be taken
        // for item names.
        if (lower.startsWith(u"ukupan iznos") || lower.startsWith(u"gotovina") || lower.startsWith(u"platna") || lower.startsWith(u"povra"))
            break;
        // The name above has already read this line by looking ahead, and the index was not moved
        // past it, so it has to be skipped here.
        if (amounts.match(line).hasMatch())
            continue;
        QString quantity = QStringLiteral("1");
        // The bounds check covers a name on the journal's last line. A name with no figures right
        // below it keeps the quantity "1".
        if (i + 1 < lines.size()) {
            if (const auto m = amounts.match(lines[i + 1].trimmed()); m.hasMatch())
                quantity = zevaNormalizeFiscalQty(m.captured(2));
        }
        QString name = line;
        QString unit = QStringLiteral("kom");
        if (const auto m = named.match(line); m.hasMatch()) {
            name = m.captured(1).trimmed();
            unit = zevaNormalizeFiscalUnit(m.captured(2));
        }
        name = oneSpaced(name);
        // A line such as "/KOM" leaves nothing before the slash and is no item.
        if (name.isEmpty() || name.compare(u"naziv", Qt::CaseInsensitive) == 0)
            continue;
        items.append({{"naziv", name}, {"jm", unit}, {"kolicina", quantity}});
    }
    return items;
}

QList<QVariantMap> zevaReceiptItems(const QJsonObject& data)
{
    const QList<QVariantMap> structured = zevaReceiptItemsFromStructured(data);
    return structured.isEmpty() ? zevaReceiptItemsFromJournal(zevaReceiptJournal(data)) : structured;
}

ZevaFiskReceiptPicker::ZevaFiskReceiptPicker(const AppSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("ZevaFiskReceiptPicker"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("PFR, prodavac, PIB, iznos, datum..."));
    m_search->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this] { redraw(); });
    // The filter lets Enter and the up and down arrows work on the list while the cursor stays in
    // the search field.
    m_search->installEventFilter(this);
    top->addWidget(new QLabel(QStringLiteral("Pretraga")));
    top->addWidget(m_search, 1);
    m_refresh = new QPushButton;
    m_refresh->setObjectName(QStringLiteral("zevaFiskRefresh"));
    zuvSetIconOnly(m_refresh, ZuvIcon::Refresh, QStringLiteral("Osveži"));
    connect(m_refresh, &QPushButton::clicked, this, [this] { load(); });
    top->addWidget(m_refresh);
    v->addLayout(top);
    m_count = new QLabel;
    v->addWidget(m_count);
    m_list = new QListWidget;
    // A rule between the receipts.
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid #e0e0e0; padding: 4px 0; }"));
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { choose(); });
    // While the receipts are read, the busy mark stands in the list's place.
    m_area = new QStackedWidget;
    // The order of the pages matters: load() shows the busy page by its index 1, so the list must
    // be added first and the busy page second.
    m_area->addWidget(m_list);
    auto* busyPage = new QWidget;
    auto* busyLayout = new QVBoxLayout(busyPage);
    auto* busy = new ZuvBusyIndicator;
    busy->setObjectName(QStringLiteral("zevaFiskBusy"));
    busy->start();
    busyLayout->addWidget(busy, 0, Qt::AlignCenter);
    m_area->addWidget(busyPage);
    // A failure, or no receipt to show, in the middle of the list's place.
    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("zevaFiskMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_area->addWidget(m_message);
    v->addWidget(m_area, 1);
    // Each receipt carries its own "Pregled" and "Odaberi"; below the list only "Otkaži".
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Otkaži"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (onFinished)
            onFinished(std::nullopt);
    });
    bottom->addWidget(cancel);
    v->addLayout(bottom);
    // Comes last because load() starts running at once and touches the button, the pages and the
    // message label, which must exist by then.
    load();
}

// Reads the locally stored receipts and hands over to redraw(). A failure is turned into text for
// the message page rather than thrown, since the callers here do not await the task.
QCoro::Task<void> ZevaFiskReceiptPicker::load()
{
    QPointer<ZevaFiskReceiptPicker> self(this);
    m_loading = true;
    m_errorText.clear();
    // The button stays off until the read ends, so that a second press cannot start an overlapping
    // one.
    m_refresh->setEnabled(false);
    m_area->setCurrentIndex(1);
    QString failure;
    QList<QJsonObject> rows;
    try {
        const FiskRepository repo(m_session);
        const QList<FiskReceipt> receipts = co_await repo.loadLocal();
        for (const FiskReceipt& r : receipts)
            rows.append(r.row());
    } catch (const std::exception& e) {
        failure = mail::emailErrorText(e);
    }
    if (!self)
        co_return;
    m_loading = false;
    m_refresh->setEnabled(true);
    m_errorText = failure;
    // A failed refresh leaves the earlier rows in m_rows, but redraw() puts the error in the
    // list's place as long as m_errorText is set.
    if (failure.isEmpty())
        m_rows = rows;
    redraw();
}

// Rebuilds the list from m_rows by the search text. A receipt's position in m_shown equals its row
// in the list; choose() and preview() rely on that, so the two must be cleared and filled
// together.
void ZevaFiskReceiptPicker::redraw()
{
    const QString wanted = m_search->text().trimmed().toLower();
    m_shown.clear();
    m_list->clear();
    for (const QJsonObject& row : m_rows) {
        const FiskReceipt r(row);
        // The parts are joined with a blank and searched as one string, so a search may run from
        // the end of one part into the next. The words must stand in this same order to match.
        const QStringList parts{r.pfr(), r.fpib(), r.fnaziv(), r.brojac(), r.tip(), r.tipText(), r.iznos(), r.datum(), r.vreme(),
                                r.datumVreme(), r.url(), r.id(), r.pib(), r.jbkjs()};
        if (!wanted.isEmpty() && !parts.join(u' ').toLower().contains(wanted))
            continue;
        m_shown.append(row);
        addReceiptLine(r, int(m_shown.size()) - 1);
    }
    m_count->setText(QStringLiteral("Pronađeno računa: %1").arg(m_shown.size()));
    // A preselected first row lets Enter in the search field take the top match straight away.
    if (!m_shown.isEmpty())
        m_list->setCurrentRow(0);
    // Typing during a read refilters the old rows, but the busy page must stay in front until
    // load() has finished.
    if (m_loading)
        return;
    m_message->setText(!m_errorText.isEmpty() ? m_errorText : QStringLiteral("Nema fiskalnih računa za prikaz."));
    m_area->setCurrentWidget(m_errorText.isEmpty() && !m_shown.isEmpty() ? static_cast<QWidget*>(m_list) : m_message);
}

// Builds one row of the list with its own buttons. The index is the receipt's place in m_shown and
// stays valid because redraw() throws these rows away whenever it refills m_shown.
void ZevaFiskReceiptPicker::addReceiptLine(const FiskReceipt& r, int index)
{
    const QString pfr = r.pfr().trimmed().isEmpty() ? QStringLiteral("-") : r.pfr().trimmed();
    const QString seller = (r.fnaziv().trimmed().isEmpty() ? QStringLiteral("-") : r.fnaziv().trimmed())
                           + (r.fpib().trimmed().isEmpty() ? QString() : QStringLiteral(" | PIB: ") + r.fpib().trimmed());
    const QString when = QStringLiteral("Datum: %1   Iznos: %2   Tip: %3").arg(zuvDateTimeDisplay(r.datumVreme()), r.iznos(), r.tipText());
    auto* item = new QListWidgetItem;
    // The line's words for the keyboard's readers; the row below draws them.
    item->setData(Qt::AccessibleTextRole, QStringLiteral("PFR: ") + pfr + u'\n' + seller + u'\n' + when);
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("zevaFiskLine"));
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(6, 4, 6, 4);
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("zevaFiskMark"));
    mark->setPixmap(zuvIcon(ZuvIcon::Receipt).pixmap(24, 24));
    h->addWidget(mark, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new ZuvElidedLabel(QStringLiteral("PFR: ") + pfr);
    title->setObjectName(QStringLiteral("zevaFiskTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    texts->addWidget(title);
    auto* sellerLine = new ZuvElidedLabel(seller);
    sellerLine->setObjectName(QStringLiteral("zevaFiskSeller"));
    sellerLine->setMaximumLines(2);
    texts->addWidget(sellerLine);
    texts->addWidget(new ZuvElidedLabel(when));
    h->addLayout(texts, 1);
    QPointer<ZevaFiskReceiptPicker> self(this);
    const auto act = [self, index](bool choosing) {
        if (!self)
            return;
        // Selecting comes first, since choose() and preview() take their receipt from the current
        // row and a button press alone would not move it.
        self->m_list->setCurrentRow(index);
        if (choosing)
            self->choose();
        else
            self->preview();
    };
    auto* look = new QPushButton(QStringLiteral("Pregled"));
    connect(look, &QPushButton::clicked, this, [act] { act(false); });
    auto* pick = new QPushButton(QStringLiteral("Odaberi"));
    connect(pick, &QPushButton::clicked, this, [act] { act(true); });
    h->addWidget(look, 0, Qt::AlignVCenter);
    h->addWidget(pick, 0, Qt::AlignVCenter);
    m_list->addItem(item);
    m_list->setItemWidget(item, line);
    // The list does not size an item by the widget laid over it, so the height is passed on by
    // hand. The width is left at 0, as the row spans the list anyway.
    item->setSizeHint(QSize(0, line->sizeHint().height()));
}

// Flattens the row, its raw_json and the file into one object in which a later source overwrites
// an earlier one. The receipt's own main fields are written last, so nothing in the file can
// replace them.
QJsonObject ZevaFiskReceiptPicker::dataForReceipt(const QJsonObject& row, const QJsonObject& file)
{
    QJsonObject data;
    const std::function<void(const QJsonObject&)> merge = [&](const QJsonObject& from) {
        for (auto it = from.begin(); it != from.end(); ++it) {
            if (it.value().isObject()) {
                // A nested object's entries land at the top level, and its own key is dropped:
                // {"a": {"Pib": "1"}} leaves "Pib" and "pib".
                merge(it.value().toObject());
                continue;
            }
            const QString text = it.value().isArray() ? QString() : fiskValueText(it.value());
            // Arrays are kept as they are, so that an item list can still be read by
            // zevaReceiptItemsFromStructured(); plain values become text.
            const QJsonValue kept = it.value().isArray() ? it.value() : QJsonValue(text);
            data.insert(it.key(), kept);
            data.insert(it.key().toLower(), kept);
        }
    };
    merge(row);
    const FiskReceipt r(row);
    if (const QJsonObject raw = rawObject(row); !raw.isEmpty())
        merge(raw);
    merge(file);
    // These two were already merged as nested objects of the file. Merging them again lets them
    // win over the file's other entries, "raw" over "data". A missing one is an empty object and
    // changes nothing.
    merge(file.value(QStringLiteral("data")).toObject());
    merge(file.value(QStringLiteral("raw")).toObject());
    // Set even when the file could not be read and the data comes from the row alone. Being
    // written after the merges, they stay real booleans and replace any text under the same names.
    data.insert(QStringLiteral("ok"), true);
    data.insert(QStringLiteral("exists"), true);
    for (const char* k : {"pfr", "broj_racuna"})
        data.insert(QLatin1StringView(k), r.pfr());
    data.insert(QStringLiteral("url"), r.url());
    for (const char* k : {"fpib", "seller_pib", "pib_prodavca"})
        data.insert(QLatin1StringView(k), r.fpib());
    for (const char* k : {"fnaziv", "seller_name", "naziv_prodavca"})
        data.insert(QLatin1StringView(k), r.fnaziv());
    for (const char* k : {"brojac", "tip", "iznos", "datum", "vreme"})
        data.insert(QLatin1StringView(k), r.s(k));
    return data;
}

QCoro::Task<void> ZevaFiskReceiptPicker::choose()
{
    QPointer<ZevaFiskReceiptPicker> self(this);
    const int i = m_list->currentRow();
    // m_choosing stops a second Enter or double click during the read, which would otherwise
    // report the receipt twice.
    if (i < 0 || i >= m_shown.size() || !onFinished || m_choosing)
        co_return;
    m_choosing = true;
    // Copied before the await, because typing in the search field meanwhile rebuilds m_shown.
    const QJsonObject row = m_shown[i];
    QJsonObject file;
    try {
        const FiskRepository repo(m_session);
        const QString pfr = FiskReceipt(row).pfr();
        file = co_await repo.getFile(pfr);
    } catch (const std::exception&) {
        // Without its file the receipt goes on with the data of its row.
    }
    if (!self)
        co_return;
    m_choosing = false;
    // The widget can outlive its closed dialog for a while; a receipt whose file arrives after
    // that is not reported.
    if (isVisible() && onFinished)
        onFinished(dataForReceipt(row, file));
}

QCoro::Task<void> ZevaFiskReceiptPicker::preview()
{
    const int i = m_list->currentRow();
    if (i < 0 || i >= m_shown.size())
        co_return;
    const QJsonObject row = m_shown[i];
    // The row was copied and no member is used after this await, so there is no QPointer to check
    // here.
    co_await ZevaFiskReceiptPreview::show(this, m_session, row);
}

ZevaFiskReceiptPreview::ZevaFiskReceiptPreview(const AppSession& session, const QJsonObject& row, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_row(row)
{
    setObjectName(QStringLiteral("ZevaFiskReceiptPreview"));
    const FiskReceipt r(row);
    auto* v = new QVBoxLayout(this);
    m_summary = new QLabel(QStringLiteral("Tip: %1   Datum: %2   Iznos: %3\nProdavac: %4")
                               .arg(r.tipText(), zuvDateTimeDisplay(r.datumVreme()), r.iznos(),
                                    r.dobavljac().trimmed().isEmpty() ? QStringLiteral("-") : r.dobavljac()));
    v->addWidget(m_summary);
    if (!r.url().trimmed().isEmpty()) {
        auto* url = new QLabel;
        // Shows the link literally, so that characters in it are not taken for markup.
        url->setTextFormat(Qt::PlainText);
        url->setText(QStringLiteral("URL: ") + r.url());
        url->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        url->setWordWrap(true);
        v->addWidget(url);
    }
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    v->addWidget(line);
    m_message = new QLabel;
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // The message, the busy mark and the text share this stretch of the page, and redraw() makes
    // one of them visible at a time.
    v->addWidget(m_message, 1);
    m_busy = new ZuvBusyIndicator;
    m_busy->setObjectName(QStringLiteral("zevaFiskPreviewBusy"));
    v->addWidget(m_busy, 1, Qt::AlignCenter);
    m_text = new QTextEdit;
    m_text->setAcceptRichText(false);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QTextEdit::NoWrap);
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(zuvDesignFont(m_text->font(), 13).pointSizeF());
    m_text->setFont(mono);
    m_text->setStyleSheet(QStringLiteral("QTextEdit { background: white; color: black; }"));
    v->addWidget(m_text, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Zatvori"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] {
        if (onFinished)
            onFinished(std::nullopt);
    });
    bottom->addWidget(close);
    v->addLayout(bottom);
    redraw();
    load();
}

// Reads the receipt's file, with a redraw before the read to put up the busy mark and one after it
// for the outcome.
QCoro::Task<void> ZevaFiskReceiptPreview::load()
{
    QPointer<ZevaFiskReceiptPreview> self(this);
    m_loading = true;
    m_error.clear();
    redraw();
    QString failure;
    std::optional<QJsonObject> file;
    try {
        const FiskRepository repo(m_session);
        const QString pfr = FiskReceipt(m_row).pfr();
        file = co_await repo.getFile(pfr);

    } catch (const std::exception& e) {
        failure = mail::emailErrorText(e);
    }
    if (!self)
        co_return;
    // The three members are set together before the redraw, which picks what to show from them.
    m_file = file;
    m_error = failure;
    m_loading = false;
    redraw();
}

void ZevaFiskReceiptPreview::redraw()
{
    const bool showText = !m_loading && m_error.isEmpty();
    // While the file is read, the busy mark alone; a failure, its text in the middle.
    m_text->setVisible(showText);
    m_message->setText(m_error);
    m_message->setVisible(!m_loading && !m_error.isEmpty());
    m_busy->setRunning(m_loading);
    m_busy->setVisible(m_loading);
    if (showText) {
        m_text->setPlainText(extractReceiptText(m_file ? QJsonValue(*m_file) : QJsonValue(m_row)));
        // The journal's lines a quarter of a line apart.
        QTextCursor all(m_text->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat spaced;
        spaced.setLineHeight(125, QTextBlockFormat::ProportionalHeight);
        // setPlainText() replaces the content, so the spacing has to be laid over the new blocks
        // on every redraw. Merging changes the line height and leaves their other formatting
        // alone.
        all.mergeBlockFormat(spaced);
        m_text->setFocus();
    }
}

// The receipt text held by the value itself, without unwrapping. A string is the text; in an
// object the first of these keys with non-blank text wins, and the names must match in case,
// unlike in firstText().
QString ZevaFiskReceiptPreview::extractReceiptTextDirect(const QJsonValue& value)
{
    if (value.isString()) {
        const QString t = value.toString().trimmed();
        return t;
    }
    if (!value.isObject())
        return {};
    const QJsonObject o = value.toObject();
    for (const char* key : {"journal", "journal_text", "journalText", "receipt_journal", "receipt_text", "text", "body"}) {
        const QJsonValue v = o.value(QLatin1StringView(key));
        if (!v.isString() || v.toString().trimmed().isEmpty())
            continue;
        QString t = v.toString();
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Runs after the pairs are replaced; the other way round "\r\n" would turn into two line
        // breaks.
        t.replace(u'\r', u'\n');
        return t;
    }
    return {};
}

// Tries the value itself, then the object inside raw_json, then "data", which may be a text or an
// object. If none holds a text, the formatted JSON is shown instead.
QString ZevaFiskReceiptPreview::extractReceiptText(const QJsonValue& value)
{
    QString t = extractReceiptTextDirect(value);
    if (t.isEmpty() && value.isObject()) {
        const QJsonObject o = value.toObject();
        const QJsonValue raw = o.value(QStringLiteral("raw_json"));
        if (raw.isString() && !raw.toString().trimmed().isEmpty()) {
            const QJsonDocument doc = QJsonDocument::fromJson(raw.toString().toUtf8());
            if (doc.isObject())
                t = extractReceiptTextDirect(doc.object());
        }
        if (t.isEmpty())
            t = extractReceiptTextDirect(o.value(QStringLiteral("data")));
    }
    return t.isEmpty() ? FiskRepository::prettyJson(value) : t;
}

// The session and the row are taken by value: a coroutine can outlive its caller's variables, and
// references to them would dangle. The factory holds copies of its own for the same reason.
QCoro::Task<void> ZevaFiskReceiptPreview::show(QWidget* context, AppSession session, QJsonObject row)
{
    const std::function<ZevaFiskReceiptPreview*()> make = [session, row] { return new ZevaFiskReceiptPreview(session, row); };
    const QString title = QStringLiteral("Fiskalni račun ") + FiskReceipt(row).pfr();
    co_await zevaShowPicker<bool, ZevaFiskReceiptPreview>(context, title, make, QSize(860, 620));
}

bool ZevaFiskReceiptPicker::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_list || watched == m_search) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose();
            // Swallows the key, so that Enter does not also reach the field or a default button of
            // the dialog.
            return true;
        }
        if (watched == m_search && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            // The selection stops at both ends: with 5 rows, Down on row 4 stays on 4. The inner
            // max keeps the upper bound at 0 for an empty list, since std::clamp needs a lower
            // bound no greater than the upper.
            const int next = std::clamp(m_list->currentRow() + (key == Qt::Key_Down ? 1 : -1), 0, std::max(0, m_list->count() - 1));
            m_list->setCurrentRow(next);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<std::optional<QJsonObject>> ZevaFiskReceiptPicker::pick(QWidget* context, AppSession session)
{
    const std::function<ZevaFiskReceiptPicker*()> make = [session] { return new ZevaFiskReceiptPicker(session); };
    const QString title = QStringLiteral("Odaberi fiskalni račun");
    co_return co_await zevaShowPicker<QJsonObject, ZevaFiskReceiptPicker>(context, title, make, QSize(920, 620));
}

ZevaFiskScanner::ZevaFiskScanner(const AppSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("ZevaFiskScanner"));
    auto* v = new QVBoxLayout(this);
    m_hint = new QLabel(QStringLiteral("Postavite QR kod fiskalnog računa u okvir kamere."));
    v->addWidget(m_hint);
    // A keyboard-wedge scanner types into the focused field and presses Enter.
    m_wedge = new QLineEdit;
    m_wedge->setPlaceholderText(QStringLiteral("Očitajte QR kod čitačem ili nalepite link"));
    connect(m_wedge, &QLineEdit::returnPressed, this, [this] {
        // The links found inside the text come first and the whole text last; takeCodes() uses the
        // first that passes as a verification link.
        takeCodes(fiskExtractVerificationLinks(m_wedge->text()) << m_wedge->text());
        if (!m_done)
            m_wedge->selectAll();
    });
    v->addWidget(m_wedge);
    auto* area = new QWidget;
    area->setMinimumHeight(160);
    v->addWidget(area, 1);
    if (FiskCameraSource* camera = FiskCameraSource::create(area)) {
        // Ties the camera source to the scanner, which deletes it along with itself.
        camera->setParent(this);
        connect(camera, &FiskCameraSource::detected, this, [this](const QStringList& texts) { takeCodes(texts); });
    } else {
        m_hint->setText(m_hint->text() + QStringLiteral("\nKamera nije dostupna: koristite čitač QR koda ili sliku QR koda."));
    }
    auto* buttons = new QHBoxLayout;
    auto* picture = new QPushButton(QStringLiteral("Učitaj sliku QR koda"));
    connect(picture, &QPushButton::clicked, this, [this] { readPicture(); });
    auto* stored = new QPushButton(QStringLiteral("Odaberi fiskalni račun"));
    connect(stored, &QPushButton::clicked, this, [this] { chooseStored(); });
    auto* cancel = new QPushButton(QStringLiteral("Otkaži"));
    connect(cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    buttons->addWidget(picture);
    buttons->addWidget(stored);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    // A scanner's keystrokes go wherever the focus is, so the field has it from the start.
    m_wedge->setFocus();
}

// One function shared by all scanners and empty until set. Once set, readPicture() asks it for the
// path instead of opening the file dialog.
std::function<QString(QWidget*)>& ZevaFiskScanner::pictureChooser()
{
    static std::function<QString(QWidget*)> chooser;
    return chooser;
}

void ZevaFiskScanner::finish(std::optional<ZevaFiskScan> result)
{
    // The first result wins, as the camera may report the same code again. An empty result still
    // passes after that, so cancelling is never held back.
    if (m_done && result)
        return;
    m_done = true;
    if (onFinished)
        onFinished(std::move(result));
}

// Takes the first verification link among the texts and ignores the rest. Other codes in view
// change nothing, and scanning goes on.
void ZevaFiskScanner::takeCodes(const QStringList& texts)
{
    if (m_done)
        return;
    for (const QString& t : texts) {
        if (zevaIsTaxCoreUrl(t)) {
            finish(ZevaFiskScan(t.trimmed()));
            return;
        }
    }
}

QCoro::Task<void> ZevaFiskScanner::readPicture()
{
    QPointer<ZevaFiskScanner> self(this);
    const QString path = pictureChooser() ? pictureChooser()(this)
                                          : zuvAskOpenFileName(this, QStringLiteral("Slika QR koda"),
                                                             QStringLiteral("Slike (*.png *.jpg *.jpeg *.bmp)"));
    if (path.isEmpty())
        co_return;
    QFile file(path);
    // Reads at most 20 * 1024 * 1024 = 20,971,520 bytes. A file that cannot be opened goes on as
    // empty bytes.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(20 * 1024 * 1024) : QByteArray();
    // Decoding runs on a worker thread so the window keeps responding. The lambda owns its copy of
    // the bytes and touches no widget, so the scanner may be closed meanwhile.
    QFuture<QString> decoding = QtConcurrent::run([bytes] { return fiskDecodeVerificationLinkFromBytes(bytes); });
    const QString link = co_await zeva::awaited(std::move(decoding));
    if (!self)
        co_return;
    // A missing decoder is reported ahead of "nothing found", which would wrongly blame the
    // picture. A link that was found still has to pass the check in takeCodes().
    if (const QString missing = fiskQrDecoderMissingMessage(); link.isEmpty() && !missing.isEmpty())
        m_hint->setText(missing);
    else if (link.isEmpty())
        m_hint->setText(QStringLiteral("Na slici nije pronađen QR kod fiskalnog računa."));
    else
        takeCodes({link});
}

QCoro::Task<void> ZevaFiskScanner::chooseStored()
{
    QPointer<ZevaFiskScanner> self(this);
    const std::optional<QJsonObject> chosen = co_await ZevaFiskReceiptPicker::pick(this, m_session);
    // The camera keeps running behind the picker and may have delivered a link by now; in that
    // case the stored receipt is dropped.
    if (self && chosen && !m_done)
        finish(ZevaFiskScan(*chosen));
}

// Ends with whichever finish() takes first, a link from takeCodes() or a stored receipt's data
// from chooseStored(); "Otkaži" reports no value.
QCoro::Task<std::optional<ZevaFiskScan>> ZevaFiskScanner::scan(QWidget* context, AppSession session)
{
    const std::function<ZevaFiskScanner*()> make = [session] { return new ZevaFiskScanner(session); };
    const QString title = QStringLiteral("Očitaj QR kod fiskalnog računa");
    co_return co_await zevaShowPicker<ZevaFiskScan, ZevaFiskScanner>(context, title, make, QSize(520, 420));
}

} // namespace zuv
