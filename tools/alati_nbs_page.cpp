/*
 * Lets a user look up a company by bank account, registration number or PIB, and shows its data
 * and accounts. A check clears the previous answer, asks the server in a coroutine, and stores
 * either a reply or an error text. What is on screen is then derived from that state by `redraw`,
 * which has to be called after each change to it. The chosen account row is tracked apart from the
 * table's own selection, so clicks, keys and the wheel all go through `selectAccount`.
 */
#include "tools/alati_nbs_page.h"

#include "app/server/api_client.h"
#include "platform/zuv_awaited.h"
#include "platform/zuv_date_display.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_icon.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QWheelEvent>

namespace zuv {

namespace {

// Adds a label and its field to the row as one unit and returns the field, which the parent owns
// through the box. Every unit has the same stretch, so the fields share the row's width evenly.
QLineEdit* input(QWidget* parent, QBoxLayout* row, const QString& name, const QString& label, const QString& hint, int maxLength)
{
    auto* box = new QWidget(parent);
    // The label stays on its field: a page with room to spare gives it to the space below.
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(label, box));
    auto* field = new QLineEdit(box);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setMaxLength(maxLength);
    column->addWidget(field);
    row->addWidget(box, 1);
    return field;
}

QFrame* card(QWidget* parent, const QString& name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    // The rule is tied to the object's name because a label is a frame too: a rule without the
    // name would draw the border round each label inside the card as well.
    frame->setStyleSheet(QStringLiteral("#%1 { background: palette(base); border: 1px solid #d0d7de; border-radius: 8px; }").arg(name));
    return frame;
}

// Reads a value that may come as a string or a number; anything else, a missing key included,
// gives an empty text. Fifteen significant digits keep long numbers whole: 123456789 stays as it
// is, where the default of six would give 1.23457e+08.
QString text(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : (v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : QString());
}

} // namespace

// Builds all widgets once and in full; later changes only fill, show or hide them. The closing
// `redraw` needs every one of them to exist, and it hides the error and the result, as there is no
// reply yet.
AlatiNbsPage::AlatiNbsPage(QString centralUrl, QString authorization, QWidget* parent)
    : QWidget(parent)
    , m_url(std::move(centralUrl))
    , m_authorization(std::move(authorization))
{
    setObjectName(QStringLiteral("alatiNbsPage"));
    setMaximumWidth(900);
    auto* column = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Unesite najmanje jedan podatak firme."), this);
    intro->setStyleSheet(QStringLiteral("color: #666;"));
    column->addWidget(intro);
    m_inputs = new QBoxLayout(QBoxLayout::LeftToRight);
    // The limit of 30 leaves room for dashes and blanks, which `digits` drops before the query.
    m_account = input(this, m_inputs, QStringLiteral("nbsRacun"), QStringLiteral("Tekući račun"), QStringLiteral("npr. 105-0000000000000-00"), 30);
    m_mb = input(this, m_inputs, QStringLiteral("nbsMaticniBroj"), QStringLiteral("Matični broj"), QStringLiteral("8 cifara"), 8);
    m_pib = input(this, m_inputs, QStringLiteral("nbsPib"), QStringLiteral("PIB"), QStringLiteral("9 cifara"), 9);
    column->addLayout(m_inputs);
    for (QLineEdit* f : {m_account, m_mb, m_pib})
        connect(f, &QLineEdit::returnPressed, this, &AlatiNbsPage::proveri);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_check = new QPushButton(zuvIcon(ZuvIcon::Search), QStringLiteral("Proveri"), this);
    m_check->setObjectName(QStringLiteral("nbsProveri"));
    connect(m_check, &QPushButton::clicked, this, &AlatiNbsPage::proveri);
    buttons->addWidget(m_check);
    column->addLayout(buttons);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("nbsGreska"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("background: #fde7e9; color: #8c1d18; padding: 8px; border-radius: 6px;"));
    column->addWidget(m_error);

    m_result = new QWidget(this);
    auto* result = new QVBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    // The company's data, the accounts table and the word that there are none each stand on a card.
    auto* companyCard = card(m_result, QStringLiteral("nbsKarticaFirme"));
    auto* companyColumn = new QVBoxLayout(companyCard);
    companyColumn->addWidget(new QLabel(QStringLiteral("<b>Podaci firme</b>"), companyCard));
    m_company = new QLabel(companyCard);
    m_company->setObjectName(QStringLiteral("nbsPodaciFirme"));
    m_company->setTextInteractionFlags(Qt::TextSelectableByMouse);
    companyColumn->addWidget(m_company);
    result->addWidget(companyCard);
    m_accountsHeading = new QLabel(m_result);
    m_accountsHeading->setObjectName(QStringLiteral("nbsRacuniNaslov"));
    result->addWidget(m_accountsHeading);
    m_accounts = new QTableWidget(0, 5, m_result);
    m_accounts->setObjectName(QStringLiteral("nbsRacuni"));
    m_accounts->setHorizontalHeaderLabels({QStringLiteral("Račun"), QStringLiteral("Banka"), QStringLiteral("Status"), QStringLiteral("Otvoren"),
                                           QStringLiteral("Zatvoren")});
    m_accounts->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_accounts->setSelectionMode(QAbstractItemView::SingleSelection);
    m_accounts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_accounts->verticalHeader()->hide();
    m_accounts->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Keys arrive at the table itself but the wheel at its viewport, so `eventFilter` has to watch
    // both.
    m_accounts->installEventFilter(this);
    m_accounts->viewport()->installEventFilter(this);
    // The table has already selected the row by itself; this keeps `m_selected` in step, from
    // which the keys and the wheel go on.
    connect(m_accounts, &QTableWidget::cellClicked, this, [this](int row, int) { selectAccount(row); });
    m_accountsCard = card(m_result, QStringLiteral("nbsKarticaRacuna"));
    auto* accountsColumn = new QVBoxLayout(m_accountsCard);
    // The table was made under `m_result` and moves to its card here, which owns it from now on;
    // hiding the card hides the table too.
    m_accounts->setParent(m_accountsCard);
    accountsColumn->addWidget(m_accounts);
    result->addWidget(m_accountsCard, 1);
    m_noAccountsCard = card(m_result, QStringLiteral("nbsKarticaBezRacuna"));
    auto* noneColumn = new QVBoxLayout(m_noAccountsCard);
    m_noAccounts = new QLabel(QStringLiteral("NBS nije vratio račune za zadati kriterijum."), m_noAccountsCard);
    m_noAccounts->setObjectName(QStringLiteral("nbsBezRacuna"));
    noneColumn->addWidget(m_noAccounts);
    result->addWidget(m_noAccountsCard);
    column->addWidget(m_result, 1);
    column->addStretch(0);
    redraw();
}

// Keeps the ASCII digits alone, so 105-0000000000000-00 becomes an unbroken run of 18 digits.
// Digits of other scripts are dropped, and a text without digits counts as not filled in.
QString AlatiNbsPage::digits(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            out.append(c);
    return out;
}

void AlatiNbsPage::proveri()
{
    // The button is disabled during a check, but Enter in a field still gets here, so a second
    // request is stopped by this flag.
    if (m_checking)
        return;
    server::NbsCompanyQuery query;
    query.racun = digits(m_account->text());
    query.maticniBroj = digits(m_mb->text());
    query.pib = digits(m_pib->text());
    // The old reply goes before the input is judged, so an empty form does not leave a former
    // company standing beside the error.
    m_reply.reset();
    m_selected = -1;
    if (query.racun.isEmpty() && query.maticniBroj.isEmpty() && query.pib.isEmpty()) {
        m_errorText = QStringLiteral("Unesite tekući račun, matični broj ili PIB.");
        redraw();
        return;
    }
    m_checking = true;
    m_errorText.clear();
    redraw();
    // The lambda captures nothing and takes everything as parameters: those are kept with the
    // coroutine, while the lambda object itself is gone at the end of this statement, long before
    // the reply.
    [](QPointer<AlatiNbsPage> self, server::NbsCompanyQuery query) -> QCoro::Task<> {
        std::optional<QJsonObject> reply;
        QString failure;
        try {
            const server::ApiClient api(self->m_url);
            QCoro::Task<QJsonObject> asking = zuvAwaited(api.nbsCompany(self->m_authorization, query));
            reply = co_await asking;
        } catch (const std::exception& e) {
            failure = zuvErrorText(e);
            // Cuts off the 11 characters of the prefix, so that the user reads the message alone.
            if (failure.startsWith(QLatin1String("Exception: ")))
                failure = failure.mid(11);
        }
        // The page may have been closed during the wait; the pointer is then null and no member
        // may be touched.
        if (!self)
            co_return;
        self->m_checking = false;
        // After a failure the reply is still empty, so `redraw` hides the result and shows the
        // error; after a success it is the other way round.
        self->m_reply = reply;
        self->m_errorText = failure;
        self->redraw();
    }(this, query);
}

// Brings the widgets in line with the stored state. Without a reply it stops early and leaves the
// old contents in the hidden result, to be overwritten by the next reply.
void AlatiNbsPage::redraw()
{
    // While a check runs the button turns a small circle in place of its icon and is disabled.
    ZuvButtonBusy::set(m_check, m_checking);
    m_error->setText(m_errorText);
    m_error->setVisible(!m_errorText.isEmpty());
    m_result->setVisible(m_reply.has_value());
    if (!m_reply)
        return;
    const QJsonObject firm = m_reply->value(QStringLiteral("firma")).toObject();
    QStringList lines;
    const std::pair<const char*, const char*> rows[] = {{"Naziv", "naziv"}, {"Matični broj", "maticni_broj"}, {"PIB", "pib"},
                                                        {"Adresa", "adresa"},  {"Mesto", "mesto"},              {"Delatnost", "delatnost"}};
    // Empty values get no line at all. The label is rich text, so the server's values are escaped,
    // or a name containing < or & would be taken for markup.
    for (const auto& [label, key] : rows)
        if (const QString v = text(firm, key); !v.isEmpty())
            lines << QStringLiteral("<b>") + QString::fromUtf8(label) + QStringLiteral("</b>: ") + v.toHtmlEscaped();
    m_company->setText(lines.join(QStringLiteral("<br>")));
    QList<QJsonObject> accounts;
    // Entries that are not objects are skipped, so the number in the heading equals the rows in
    // the table.
    for (const QJsonValue& v : m_reply->value(QStringLiteral("racuni")).toArray())
        if (v.isObject())
            accounts << v.toObject();
    m_accountsHeading->setText(QStringLiteral("<b>Računi (%1)</b>").arg(accounts.size()));
    m_accounts->setRowCount(int(accounts.size()));
    for (int i = 0; i < accounts.size(); ++i) {
        const QJsonObject& a = accounts[i];
        // The bank's code stands in only when the name's key is absent; a key that is present but
        // empty leaves the cell empty.
        const QString bank = a.contains(QStringLiteral("banka")) ? text(a, "banka") : text(a, "sifra_banke");
        const QString cells[] = {text(a, "racun"), bank, text(a, "status"), zuvD2c(text(a, "datum_otvaranja")), zuvD2c(text(a, "datum_gasenja"))};
        for (int c = 0; c < 5; ++c)
            m_accounts->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    // No row is marked after a new reply, in agreement with the -1 that `proveri` put into
    // `m_selected`.
    m_accounts->clearSelection();
    m_accountsCard->setVisible(!accounts.isEmpty());
    m_noAccountsCard->setVisible(accounts.isEmpty());
}

// Callers may pass an index beyond either end, as it is clamped here: with 10 rows, PageDown from
// row 7 asks for 15 and gets 9. An empty table returns first, since the clamp's upper bound would
// otherwise be -1, below its lower one.
void AlatiNbsPage::selectAccount(int index)
{
    const int count = m_accounts->rowCount();
    if (count == 0)
        return;
    m_selected = std::clamp(index, 0, count - 1);
    m_accounts->selectRow(m_selected);
    m_accounts->setFocus(Qt::OtherFocusReason);
}

bool AlatiNbsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_accounts && event->type() == QEvent::KeyPress && m_accounts->rowCount() > 0) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key moves one row only; its repeats are swallowed, whichever key it is.
        if (key->isAutoRepeat())
            return true;
        const int current = m_selected < 0 ? 0 : m_selected;
        const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
        const int last = m_accounts->rowCount() - 1;
        // Stays empty for keys that are not for moving, which then go on to the table.
        std::optional<int> to;
        switch (key->key()) {
        case Qt::Key_Down: to = current + 1; break;
        case Qt::Key_Up: to = current - 1; break;
        case Qt::Key_PageDown: to = ctrl ? last : current + 8; break;
        case Qt::Key_PageUp: to = ctrl ? 0 : current - 8; break;
        case Qt::Key_Home: to = 0; break;
        case Qt::Key_End: to = last; break;
        default: break;
        }
        if (to) {
            selectAccount(*to);
            return true;
        }
    }
    if (watched == m_accounts->viewport() && event->type() == QEvent::Wheel && m_accounts->rowCount() > 0) {
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // Turning the wheel towards the user gives a negative delta and the next row; with nothing
        // selected the first turn picks row 0. The event ends here, so the table does not scroll
        // by itself as well.
        selectAccount(m_selected < 0 ? 0 : m_selected + (dy < 0 ? 1 : -1));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AlatiNbsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Below 690 px the three fields stand one under another. The same layout is turned round, so
    // the fields keep their text and focus.
    m_inputs->setDirection(width() >= 690 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

} // namespace zuv
