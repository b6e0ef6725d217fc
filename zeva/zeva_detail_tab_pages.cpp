/*
 * Builds the five pages of a document's detail tabs from one content snapshot. Everything goes
 * through rebuild: it stores the new content first, then builds all pages from it and swaps them
 * into an existing tab widget, so the page builders depend on that content being set. Scroll
 * positions live in m_scroll by tab index and outlast the pages, which is how a rebuilt page
 * returns to where the user was. Clicks leave through the callbacks in m_actions, and the pages
 * change nothing in the document themselves. The helpers above the class turn loosely keyed maps
 * into display text and decide which of several possible keys wins.
 */
#include "zeva/zeva_detail_tab_pages.h"

#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_elided_label.h"

#include "zeva/detail/zeva_detail_files.h"
#include "zeva/detail/zeva_workflow_reply.h"
#include "zeva/zeva_detail_goods_model.h"
#include "zeva/zeva_detail_widgets.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QDate>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The text of the first key that is present and not null; a present empty text ends the search.
QString firstPresentText(const QVariantMap& row, std::initializer_list<const char*> keys)
{
    // The order of the keys is their priority. With {"naziv", "filename"}, a null naziv and a
    // filename of "a.pdf" give "a.pdf", while an empty naziv gives an empty text.
    for (const char* key : keys) {
        const auto it = row.constFind(QLatin1String(key));
        if (it != row.cend() && !it->isNull())
            return zevaDetailUi::s(*it);
    }
    return {};
}

// A double click on an attachment's row opens it, as its "Otvori" does.
class DoubleClickOpens : public QObject
{
public:
    // The parent owns the filter, so it must not outlive what the callback needs. buildAttachments
    // passes the row as parent, and the filter goes when the row does.
    DoubleClickOpens(std::function<void()> open, QObject* parent)
        : QObject(parent)
        , m_open(std::move(open))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true ends the event here, so a selectable label does not also select the word
        // under the pointer. Single clicks and drags pass on, which keeps selecting text by mouse
        // working.
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_open();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_open;
};

// A scroll area chooses its bars at each resize before its content has taken the new width and
// corrects them only a frame later; choosing again at once keeps a sideways bar from showing for
// nothing to scroll.
void chooseBarsNow(QAbstractScrollArea* area)
{
    // The policy goes to a different value and back, so that the area works out its bars anew.
    // AsNeeded passes through AlwaysOff, and AlwaysOff passes through AsNeeded; in both cases the
    // area ends with the policy it came with.
    const Qt::ScrollBarPolicy policy = area->horizontalScrollBarPolicy();
    area->setHorizontalScrollBarPolicy(policy == Qt::ScrollBarAlwaysOff ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(policy);
}

// Chooses the column's bars again when it shows (a tab turned to).
class BarsOnShow : public QObject
{
public:
    // The area is both the parent and the watched object, so the filter lives exactly as long as
    // the area and callers need not keep the pointer.
    explicit BarsOnShow(QAbstractScrollArea* area)
        : QObject(area)
        , m_area(area)
    {
        area->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event is still handed on below, because the area has to handle its own showing as
        // well.
        if (watched == m_area && event->type() == QEvent::Show)
            chooseBarsNow(m_area);
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractScrollArea* m_area;
};

} // namespace

using namespace zevaDetailUi;

namespace {

using R = ZevaWorkflowRules;
namespace reply = zevaWorkflowReply;

QCheckBox* smallCheck(const QString& label, bool on)
{
    auto* c = new QCheckBox(label);
    c->setChecked(on);
    // Mouse and focus are refused instead of disabling the box, so the user cannot change the tick
    // while a set one keeps its normal look. The grey of an unset one comes from the style sheet.
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    c->setFocusPolicy(Qt::NoFocus);
    c->setStyleSheet(on ? QString() : QStringLiteral("color: grey;"));
    return c;
}

// hh:mm of "yyyy-MM-dd HH:mm:ss" or "dd.MM.yyyy HH:mm"; nothing for a "T" form.
QString timeOnly(const QString& value)
{
    // Both forms have ten characters of date, one separator and five of time, hence at least 16
    // characters and the cut at 11. "2024-05-07 13:45:00" and "07.05.2024 13:45" both give
    // "13:45"; "2024-05-07" is too short and gives nothing.
    const QString t = value.trimmed();
    return t.size() >= 16 && t.contains(u' ') ? t.mid(11, 5) : QString();
}

// The first ten characters decide. "2024-05-07T13:45:00" starts with an ISO date and becomes
// "07.05.2024"; "07.05.2024 13:45" does not, so its first ten characters are returned as they are.
// An empty value stays empty.
QString dateOnly(const QString& value)
{
    const QString t = value.trimmed();
    const QString head = t.left(10);
    const QDate iso = QDate::fromString(head, Qt::ISODate);
    if (iso.isValid())
        return iso.toString(QStringLiteral("dd.MM.yyyy"));
    return head;
}

// One raw value fills both boxes. A value in the "T" form therefore shows its date beside an empty
// time, and an empty value shows two empty boxes.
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

// The receipt's quantities are only the note's when the detail did not come from a receipt
// advice's XML, no line holds a received or returned quantity and the server says so (a JSON true).
bool receiptQuantitiesEstimated(const QVariantMap& detail, const QVariantList& goods)
{
    const auto lower = [&detail](const char* key) { return s(detail.value(QLatin1String(key))).toLower(); };
    // One sign of a receipt's XML in these three fields is enough to rule the estimate out,
    // whatever the lines or the server's flag say.
    if (lower("source").contains(u"receipt_xml") || lower("doc_type").contains(u"receiptadvice") || lower("xml_file").contains(u"receipt"))
        return false;
    const auto isTrue = [](const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool(); };
    bool lineSaysEstimated = false;
    for (const QVariant& line : goods) {
        const QVariantMap m = line.toMap();
        for (const char* key : {"primljeno", "primljena_kolicina", "received", "received_quantity", "vraceno", "odbijena_kolicina",
                                "kratka_kolicina", "returned", "rejected_quantity", "short_quantity"}) {
            // The test is whether there is text, not what it is worth, so a quantity written as
            // "0" also counts as received data.
            if (!s(m.value(QLatin1String(key))).isEmpty())
                return false;
        }
        lineSaysEstimated = lineSaysEstimated || isTrue(m.value(QStringLiteral("receipt_quantities_estimated")));
    }
    return isTrue(detail.value(QStringLiteral("receipt_quantities_estimated"))) || lineSaysEstimated;
}

// The panel of one party of the document.
QGroupBox* partyPanel(const QString& title, const QVariantMap& p)
{
    // Both parties use the same keys, so one function serves the sender and the recipient. Rows
    // appear in the order they are added to the layout of the group box.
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

} // namespace

// No page is built here. The builders read m_content, which rebuild sets, so rebuild has to come
// before any of them.
ZevaDetailTabPages::ZevaDetailTabPages(Actions actions, QObject* parent)
    : QObject(parent)
    , m_actions(std::move(actions))
{
}

// Puts a finished page into a scroll area, which takes ownership of it. The tab number is the key
// into m_scroll and must match the page's position in the list in rebuild, or two tabs would share
// or swap their positions.
QWidget* ZevaDetailTabPages::wrapScroll(QWidget* content, int tab)
{
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setWidget(content);
    new BarsOnShow(area);
    QScrollBar* bar = area->verticalScrollBar();
    // The saved position is copied now and applied from a zero timer, because a new bar has no
    // range before layout and would clamp the value to 0. Having its own copy, the timer is not
    // affected by what the bar reports meanwhile. With the bar as context, the timer does nothing
    // if the bar is gone by then.
    const int at = m_scroll[tab];
    QTimer::singleShot(0, bar, [bar, at] { bar->setValue(at); });
    // Each move is stored at once, so nothing has to be collected from the old pages before a
    // rebuild. A restored position beyond the end of a now shorter page is clamped by the bar, and
    // the clamped value is what gets stored.
    connect(bar, &QScrollBar::valueChanged, this, [this, tab](int value) { m_scroll[tab] = value; });
    return area;
}

// Replaces the pages in place. The tab widget must already hold a page at each of the five
// positions, since the old page and its label are taken from there; the labels are kept.
void ZevaDetailTabPages::rebuild(QTabWidget* tabs, Content content)
{
    // The content must be stored before the builders run, as they take no arguments and read it
    // from the member.
    m_content = std::move(content);
    // Read before the swap, because removing the current tab makes the tab widget select another
    // one.
    const int current = tabs->currentIndex();
    // The position in this list is the tab index, and also the number each page uses for m_scroll:
    // 0 to 3 through wrapScroll and 4 in buildGoods. Moving a page here means changing its number
    // there.
    const QList<QWidget*> pages{buildOsnovno(), buildParties(), buildCarrier(), buildDestination(), buildGoods()};
    // Painting is held back until the swap is complete, so the user does not see tabs vanish and
    // return or the selection jump.
    tabs->setUpdatesEnabled(false);
    for (int i = 0; i < pages.size(); ++i) {
        QWidget* old = tabs->widget(i);
        const QString label = tabs->tabText(i);
        // removeTab does not delete the page, so it is deleted separately below. Using deleteLater
        // lets a handler of a widget on the old page finish first if the rebuild was started from
        // it.
        tabs->removeTab(i);
        tabs->insertTab(i, pages[i], label);
        old->deleteLater();
    }
    // An index of -1, meaning no current tab, becomes 0.
    tabs->setCurrentIndex(std::max(0, current));
    // The first four pages are scroll areas and get their bars chosen at once. The goods page is a
    // plain widget around its table, so the cast gives null and it is skipped.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(tabs->currentWidget()))
        chooseBarsNow(area);
    tabs->setUpdatesEnabled(true);
}

// Relies on m_content like the other builders. Its box has a fixed size, so the number of
// attachments does not change the height of the page around it.
QWidget* ZevaDetailTabPages::buildAttachments()
{
    // A bordered box of 560 x 150: the header "Prilog:" over its line, then the files, which
    // scroll when more than fit.
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("zevaDetailAttachments"));
    box->setFrameShape(QFrame::Box);
    box->setFixedSize(560, 150);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(1, 1, 1, 1);
    v->setSpacing(0);
    auto* header = new QLabel(QStringLiteral("Prilog:"));
    header->setObjectName(QStringLiteral("zevaDetailAttachmentsHeader"));
    header->setFixedHeight(28);
    header->setStyleSheet(QStringLiteral("QLabel { border-bottom: 1px solid #bdbdbd; padding: 0 8px; }"));
    v->addWidget(header);
    const QVariantList list = m_content->rules.attachments();
    if (list.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Nema priloga."));
        none->setAlignment(Qt::AlignCenter);
        v->addWidget(none, 1);
        return box;
    }
    auto* rows = new QListWidget;
    rows->setObjectName(QStringLiteral("zevaDetailAttachmentList"));
    rows->setFrameShape(QFrame::NoFrame);
    for (int i = 0; i < list.size(); ++i) {
        const QVariantMap a = list[i].toMap();
        auto* item = new QListWidgetItem(rows);
        // The list takes the row height from the item, not from the widget placed on it, so the
        // height has to be given here.
        item->setSizeHint(QSize(0, 36));
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 0, 4, 0);
        const QString name = firstPresentText(a, {"naziv", "filename", "file_name", "id", "uri"});
        // The type is put in brackets after the name: filename "a.pdf" with mime "application/pdf"
        // shows as "a.pdf   (application/pdf)". Without a type the brackets are left out.
        const QString type = firstPresentText(a, {"mime", "tip", "source", "uri"});
        auto* label = new ZuvElidedLabel(type.isEmpty() ? name : name + QStringLiteral("   (") + type + u')');
        label->setObjectName(QStringLiteral("zevaDetailAttachmentName"));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        h->addWidget(label, 1);
        auto* open = new QPushButton(QStringLiteral("Otvori"));
        // The index and the map are captured by value, because both are locals of this loop and
        // the click comes long after it.
        connect(open, &QPushButton::clicked, this, [this, i, a] { m_actions.openAttachment(i, a); });
        h->addWidget(open);
        rows->setItemWidget(item, row);
        auto* opens = new DoubleClickOpens([this, i, a] { m_actions.openAttachment(i, a); }, row);
        // The filter goes on the row and on the label, since a label with selectable text handles
        // mouse events itself and a double click on the name would not reach the row.
        row->installEventFilter(opens);
        label->installEventFilter(opens);
    }
    v->addWidget(rows, 1);
    return box;
}

// Fills the first tab from the maps "osnovno" and "zeva" of the detail. Notes and receipts share
// the layout; the receipt flag changes the titles and adds the row for the linked despatch note.
QWidget* ZevaDetailTabPages::buildOsnovno()
{
    const ZevaWorkflowRules r = m_content->rules;
    const bool receipt = r.isReceiptDocument();
    const QVariantMap o = mapOf(m_content->detail, "osnovno");
    const QVariantMap zeva = mapOf(m_content->detail, "zeva");
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);

    static const QHash<QString, QString> boxTitles{{"IO", "Izlazna otpremnica"}, {"UO", "Ulazna otpremnica"},
                                                   {"IP", "Izlazna prijemnica"}, {"UP", "Ulazna prijemnica"}};
    // The code is upper-cased before the lookup, so "up" finds "Ulazna prijemnica". An unknown
    // code becomes the title itself.
    const QString box = s(m_content->detail.value("box")).toUpper();
    auto* first = section(boxTitles.value(box, box));
    const QString ei = s(zevaDetailFiles::ciValue(zeva, QStringLiteral("ei"))).toUpper();
    const QString tip = ei == u"E" ? QStringLiteral("Eksterna") : ei == u"I" ? QStringLiteral("Interna") : ei;
    first->layout()->addWidget(labelValue(receipt ? QStringLiteral("Tip prijemnice:") : QStringLiteral("Tip otpremnice:"), tip, 220));
    first->layout()->addWidget(labelValue(receipt ? QStringLiteral("Broj prijemnice:") : QStringLiteral("Broj otpremnice:"),
                                          s(o.value("broj_dokumenta")), 220, 150, true, QStringLiteral("#c62828")));
    const QString packages = s(o.value("broj_paketa"));
    first->layout()->addWidget(labelValue(QStringLiteral("Broj paketa:"), packages.isEmpty() ? QStringLiteral("0") : packages, 100));
    auto* checks = new QHBoxLayout;
    // The key order outranks the place: a key is tried in the detail and then in osnovno before
    // the next key is considered. Only a map counts, so a plain value such as "da" under
    // opasne_materije is passed over here and picked up later by dgValue.
    const QVariantMap dangerous = [&] {
        for (const char* key : {"opasne_materije", "opasneMaterije", "hazardous_goods", "dangerous_goods", "hazardous", "dangerousGoods"}) {
            for (const QVariantMap* from : std::initializer_list<const QVariantMap*>{&m_content->detail, &o}) {
                const QVariant val = from->value(QString::fromLatin1(key));
                if (val.typeId() == QMetaType::QVariantMap)
                    return val.toMap();
            }
        }
        return QVariantMap();
    }();
    // The first text that is not empty wins, with the object ahead of osnovno. An object saying
    // checked "false" therefore beats a "true" in osnovno. When no object was found, the osnovno
    // keys decide.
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
    // Whatever is not on the list counts as no, an empty text included. Case and outer spaces do
    // not matter, so " Da " is a yes.
    const auto yes = [](const QString& t) {
        static const QStringList truths{"true", "1", "yes", "y", "da", "d"};
        return truths.contains(t.trimmed().toLower());
    };
    const bool hazardous = yes(dgValue({"opasne_materije", "checked", "enabled", "value", "hazardous", "hazardous_goods", "dangerous_goods"},
                                       {"opasne_materije", "opasneMaterije", "hazardous", "hazardous_goods", "dangerous_goods"}));
    // This flag too is looked for in the dangerous goods object before osnovno.
    const bool thirdParty = yes(dgValue({"roba_tudje_strane", "roba_tudja_strana", "third_party_goods", "thirdPartyGoods"},
                                        {"roba_tudje_strane", "roba_tudja_strana", "roba_tudje", "third_party_goods", "thirdPartyGoods"}));
    checks->addWidget(smallCheck(QStringLiteral("Povrat robe"), yes(s(o.value("povrat_robe")))));
    checks->addWidget(smallCheck(QStringLiteral("Opasne materije"), hazardous));
    checks->addWidget(smallCheck(QStringLiteral("Roba tuđe strane"), thirdParty));
    checks->addStretch(1);
    // addLayout belongs to the box layouts and not to QLayout, hence the cast. It is unchecked and
    // holds only as long as section() gives its group a QVBoxLayout.
    static_cast<QVBoxLayout*>(first->layout())->addLayout(checks);
    // The details depend on the flag: a name or comment that is filled in while the flag is off is
    // not shown.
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
    // The start in the period wins, and the single planned date stands in when it is empty. The
    // end has no such substitute and stays blank without a period.
    const QString start = s(period.value("start")).isEmpty() ? s(o.value("planirani_datum_otpreme")) : s(period.value("start"));
    dates->layout()->addWidget(dateTimeRow(receipt ? QStringLiteral("Datum izdavanja prijemnice:") : QStringLiteral("Datum izdavanja:"),
                                           s(o.value("datum_izdavanja"))));
    dates->layout()->addWidget(dateTimeRow(receipt ? QStringLiteral("Stvarni datum i vreme prijema:") : QStringLiteral("Stvarni datum i vreme otpreme:"),
                                           s(o.value("stvarni_datum_otpreme"))));
    dates->layout()->addWidget(dateTimeRow(QStringLiteral("Planirani datum i vreme početka otpreme:"), start));
    dates->layout()->addWidget(dateTimeRow(QStringLiteral("Planirani datum i vreme završetka otpreme:"), s(period.value("end"))));
    v->addWidget(dates);

    auto* measures = section(QStringLiteral("Mere"));
    // A missing value shows as "0.000", but a missing unit stays an empty box.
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
        // Inside this block the name hides the group box called first above. The lambda skips
        // texts that are blank after trimming and returns the first remaining one trimmed, or an
        // empty text.
        const auto first = [](const QStringList& texts) {
            for (const QString& t : texts) {
                if (!t.trimmed().isEmpty())
                    return t.trimmed();
            }
            return QString();
        };
        // The fields in osnovno are asked first and the zeva map last, for the id here as for the
        // number below.
        const QString linkedId = first({s(o.value("o_id")), s(o.value("linked_despatch_id")), s(o.value("despatch_document_uuid")),
                                        s(zevaDetailFiles::ciValue(zeva, QStringLiteral("o_id")))});
        const QString linkedNo = first({s(o.value("broj_otpremnice")), s(o.value("linked_despatch_no")), s(o.value("despatch_document_id")),
                                        s(zevaDetailFiles::ciValue(zeva, QStringLiteral("o_brdok")))});
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(fieldLabel(QStringLiteral("Broj otpremnice:"), 210));
        h->addWidget(valueBox(linkedNo, 260, true));
        auto* pdf = new QPushButton(zuvIcon(ZuvIcon::Pdf), QStringLiteral("PDF otpremnica"));
        pdf->setObjectName(QStringLiteral("zevaLinkedDespatchPdf"));
        // The PDF needs the linked note's id, while the status button below is also enabled by the
        // number alone.
        pdf->setEnabled(!linkedId.isEmpty());
        connect(pdf, &QPushButton::clicked, this, [this] { m_actions.openLinkedDespatchPdf(); });
        h->addWidget(pdf);
        // The waiting text comes from the content snapshot, so a change of statusesLoading shows
        // on the button only after another rebuild.
        auto* statuses = new QPushButton(zuvIcon(ZuvIcon::List),
                                         m_content->statusesLoading ? QStringLiteral("Čekanje na odgovor...") : QStringLiteral("Pregled statusa"));
        statuses->setObjectName(QStringLiteral("zevaLinkedDespatchStatuses"));
        statuses->setEnabled(!linkedId.isEmpty() || !linkedNo.isEmpty());
        connect(statuses, &QPushButton::clicked, this, [this] { m_actions.showLinkedStatuses(); });
        // From the request until its dialog closes: a turning circle in place of the icon, disabled.
        if (m_content->statusesLoading)
            ZuvButtonBusy::set(statuses, true);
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
    // The stretch takes up spare height, so on a tall window the sections stay together at the top
    // instead of spreading out.
    v->addStretch(1);
    return wrapScroll(page, 0);
}

QWidget* ZevaDetailTabPages::buildParties()
{
    // A receipt advice keeps the parties of its note; only the titles say whose goods they are.
    const bool receipt = m_content->rules.isReceiptDocument();
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(partyPanel(receipt ? QStringLiteral("Pošiljalac robe") : QStringLiteral("Pošiljalac"), mapOf(m_content->detail, "posiljalac")));
    v->addWidget(partyPanel(receipt ? QStringLiteral("Primalac robe") : QStringLiteral("Primalac"), mapOf(m_content->detail, "primalac")));
    v->addStretch(1);
    return wrapScroll(page, 1);
}

QWidget* ZevaDetailTabPages::buildCarrier()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    addTransportPanels(v, m_content->detail);
    v->addStretch(1);
    return wrapScroll(page, 2);
}

QWidget* ZevaDetailTabPages::buildDestination()
{
    const bool receipt = m_content->rules.isReceiptDocument();
    const QVariantMap o = mapOf(m_content->detail, "odrediste");
    const QVariantMap osnovno = mapOf(m_content->detail, "osnovno");
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    // The suffix completes each key, so "otpreme" reads ulica_otpreme, mesto_otpreme and so on.
    // The two address panels differ just in title and suffix.
    const auto address = [this, &o](const QString& title, const QString& suffix) {
        auto* g = section(title);
        // A number stored in its own field wins. If it is empty, the number is taken from the full
        // address text under adresa_ with the same suffix.
        QString number = s(o.value(QStringLiteral("broj_") + suffix));
        if (number.isEmpty())
            number = reply::streetNumberFromAddress(s(o.value(QStringLiteral("adresa_") + suffix)));
        g->layout()->addWidget(redValue(QStringLiteral("Ulica:"), s(o.value(QStringLiteral("ulica_") + suffix)), 420));
        g->layout()->addWidget(redValue(QStringLiteral("Broj:"), number, 150));
        g->layout()->addWidget(redValue(QStringLiteral("Mesto:"), s(o.value(QStringLiteral("mesto_") + suffix)), 420));
        g->layout()->addWidget(labelValue(QStringLiteral("Poštanski broj:"), s(o.value(QStringLiteral("postanski_broj_") + suffix)), 150));
        g->layout()->addWidget(redValue(QStringLiteral("Šifra objekta / Magacin:"),
                                        reply::warehouseDisplay(s(o.value(QStringLiteral("sifra_objekta_") + suffix)), m_content->warehouses), 260));
        return g;
    };
    v->addWidget(address(QStringLiteral("Adresa otpreme"), QStringLiteral("otpreme")));
    v->addWidget(address(QStringLiteral("Adresa odredišta"), QStringLiteral("odredista")));
    const auto note = [](const QString& title, const QString& text) {
        auto* g = section(title);
        g->layout()->addWidget(valueBox(text, 1060));
        return g;
    };
    // A receipt has one note box; a despatch note has two, one for the delivery and one for the
    // document.
    if (receipt) {
        v->addWidget(note(QStringLiteral("Napomena"), reply::receiptNote(m_content->detail)));
    } else {
        v->addWidget(note(QStringLiteral("Napomena o isporuci"), reply::deliveryNote(m_content->detail)));
        v->addWidget(note(QStringLiteral("Napomena na dokumentu"), s(osnovno.value("napomena"))));
    }
    v->addStretch(1);
    return wrapScroll(page, 3);
}

// Does not use wrapScroll, because the table scrolls itself. The restoring and storing of the
// position is therefore repeated here for tab 4.
QWidget* ZevaDetailTabPages::buildGoods()
{
    const bool receipt = m_content->rules.isReceiptDocument();
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    const QVariantList goods = R::asList(m_content->detail.value(QStringLiteral("roba")));
    if (goods.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("XML nema stavke robe ili parser nije pronašao stavke."));
        none->setObjectName(QStringLiteral("zevaDetailNoGoods"));
        none->setAlignment(Qt::AlignCenter);
        v->addWidget(none, 1);
        // Without this the member would keep pointing at the previous rebuild's table, which goes
        // with its page. The stored position is left alone, so it applies again once there are
        // goods.
        m_goods = nullptr;
        return page;
    }
    if (receipt && receiptQuantitiesEstimated(m_content->detail, goods)) {
        auto* estimated = new QLabel(QStringLiteral("Napomena: detaljni pregled nije dobio stvarne količine prijemnice iz ReceiptAdvice "
                                                    "XML-a. Prikazane su samo količine iz otpremnice."));
        estimated->setObjectName(QStringLiteral("zevaDetailEstimated"));
        estimated->setWordWrap(true);
        estimated->setStyleSheet(QStringLiteral("border: 1px solid #f9a825; background: #fff8e1; padding: 6px;"));
        zuvSetDesignFont(estimated, 13);
        v->addWidget(estimated);
    }
    m_goods = new QTableView;
    m_goods->setObjectName(QStringLiteral("zevaDetailGoods"));
    // setModel does not take ownership, so the model is given the table as parent and is deleted
    // with it.
    m_goods->setModel(new GoodsModel(goods, receipt, m_goods));
    m_goods->verticalHeader()->hide();
    // Fixed rows keep their height whatever the cells hold, so the table need not measure them.
    m_goods->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_goods->verticalHeader()->setDefaultSectionSize(28);
    m_goods->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_goods->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_goods->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The titles over the rows: 30 high on a grey ground, bold, each on one line cut short.
    QHeaderView* titles = m_goods->horizontalHeader();
    titles->setFixedHeight(30);
    titles->setTextElideMode(Qt::ElideRight);
    titles->setHighlightSections(false);
    QFont bold = titles->font();
    bold.setBold(true);
    titles->setFont(bold);
    titles->setStyleSheet(QStringLiteral("QHeaderView::section { background: #eeeeee; border: 0; border-right: 1px solid #d0d0d0; "
                                         "border-bottom: 1px solid #d0d0d0; padding: 0 4px; }"));
    // The widths go by column index, 13 for a receipt and 10 for a note, and must follow the
    // column order of GoodsModel. A column added there needs its width at the same place here.
    const QList<int> widths = receipt ? QList<int>{45, 90, 60, 300, 95, 95, 85, 80, 55, 100, 150, 130, 130}
                                      : QList<int>{60, 130, 360, 60, 120, 160, 180, 220, 180, 180};
    // This has to come after setModel, since the header has no columns to size before that.
    for (int c = 0; c < widths.size(); ++c)
        m_goods->setColumnWidth(c, widths[c]);
    const int at = m_scroll[4];
    QScrollBar* bar = m_goods->verticalScrollBar();
    // Delayed for the same reason as in wrapScroll: the new table's bar has no range yet, and a
    // position set now would be lost.
    QTimer::singleShot(0, bar, [bar, at] { bar->setValue(at); });
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) { m_scroll[4] = value; });
    v->addWidget(m_goods);
    return page;
}

} // namespace zuv
