/*
 * Builds the two-party page of the editor and keeps what the page's fields cannot hold: the
 * recipient's code and the parties' whole address lines. The fields live in a shared
 * ZevaEditorFields under keys such as primalac.pib, so build() has to run before the methods that
 * read or fill them. Typing in the recipient's identifiers starts resolvePrimalacSifra(), while
 * fillRecipient() takes the code straight from a given row. setSenderStandsIn() swaps the
 * recipient's identity rows for read-only mirrors that build() has prepared hidden.
 */
#include "zeva/zeva_editor_parties_tab.h"

#include "zeva/zeva_address_parts.h"

#include "app/local_db/sifarnik_repository.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_editor_fields.h"
#include "zeva/zeva_row.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace zuv {

// The session is copied, but the fields are held by reference and must outlive this object. The
// action has to hold a callable, since an empty std::function throws when the button calls it.
ZevaEditorPartiesTab::ZevaEditorPartiesTab(const AppSession& session, ZevaEditorFields& fields, std::function<void()> choosePartner, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_fields(fields)
    , m_choosePartnerAction(std::move(choosePartner))
{
}

// Returns an area without a parent, so the caller has to give it one. Call it once: the button,
// the form and the mirrors are remembered from this run, and setSenderStandsIn() works on them.
QWidget* ZevaEditorPartiesTab::build()
{
    // The sender, then the recipient, one under the other in a column that scrolls, its bar
    // always shown.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("zevaPartiesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab goes from field to field, not onto the area that scrolls them.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    // The sender comes first because addSenderMirrors(), run in the recipient's turn, needs the
    // sender's fields to exist already.
    for (const auto& [role, title] : {std::pair{"posiljalac", "Pošiljalac"}, std::pair{"primalac", "Primalac"}}) {
        auto* box = new QGroupBox(QString::fromUtf8(title));
        const QString r = QString::fromLatin1(role);
        box->setObjectName(QStringLiteral("zevaParty_") + r);
        auto* form = new QFormLayout(box);
        if (r == u"primalac") {
            m_choosePartner = new QPushButton(QStringLiteral("Odaberi partnera"));
            connect(m_choosePartner, &QPushButton::clicked, this, [this] { m_choosePartnerAction(); });
            form->addRow(m_choosePartner);
            // A 12-pixel gap under the button: the row spacing plus what it lacks of 12.
            const int rowSpacing = qMax(0, form->verticalSpacing());
            // The spacer is a row of its own, so the form's spacing falls on both sides of it.
            // With a spacing of 4 it is 12 - 8 = 4 high and the gap is 4 + 4 + 4 = 12; from a
            // spacing of 6 on it is 0 high.
            form->addItem(new QSpacerItem(0, qMax(0, 12 - 2 * rowSpacing), QSizePolicy::Minimum, QSizePolicy::Fixed));
            m_recipientForm = form;
        }
        m_fields.add(box, r + QStringLiteral(".naziv"), QStringLiteral("Naziv *"));
        // A street typed over is a new address: the whole line it came with no longer holds.
        connect(m_fields.add(box, r + QStringLiteral(".ulica"), QStringLiteral("Ulica *")), &QLineEdit::textEdited, this,
                [this, r] { m_partyAdresa.remove(r); });
        m_fields.add(box, r + QStringLiteral(".mesto"), QStringLiteral("Mesto *"));
        m_fields.add(box, r + QStringLiteral(".postanski_broj"), QStringLiteral("Poštanski broj"));
        m_fields.add(box, r + QStringLiteral(".pib"), QStringLiteral("pib *"));
        m_fields.add(box, r + QStringLiteral(".maticni_broj"), QStringLiteral("Matični broj *"));
        m_fields.add(box, r + QStringLiteral(".jbkjs"), QStringLiteral("jbkjs"));
        if (r == u"primalac")
            addSenderMirrors(form);
        auto* contact = new QLabel(QStringLiteral("Kontakt osoba"));
        contact->setObjectName(QStringLiteral("zevaContactHeading_") + r);
        QFont bold = contact->font();
        bold.setBold(true);
        contact->setFont(bold);
        contact->setContentsMargins(0, 8, 0, 0);
        form->addRow(contact);
        m_fields.add(box, r + QStringLiteral(".kontakt"), QStringLiteral("Ime"));
        m_fields.add(box, r + QStringLiteral(".telefon"), QStringLiteral("Telefon"))->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        m_fields.add(box, r + QStringLiteral(".email"), QStringLiteral("Email"))->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        column->addWidget(box);
    }
    column->addStretch(1);
    scroll->setWidget(page);
    // The recipient's partner code follows the typed identifiers: the PIB at every change typed
    // and at the end of editing.
    for (const char* key : {"primalac.pib", "primalac.jbkjs"})
        connect(m_fields.field(QString::fromLatin1(key)), &QLineEdit::editingFinished, this, [this] { resolvePrimalacSifra(); });
    // textEdited reports typing only, not setText, so fillRecipient() can write the PIB without
    // starting a lookup against the code it takes from the row.
    connect(m_fields.field(QStringLiteral("primalac.pib")), &QLineEdit::textEdited, this, [this] { resolvePrimalacSifra(); });
    return scroll;
}

// Expects the recipient's seven identity rows in the form already, as each mirror is placed by the
// position of its own field. The mirrors' rows start hidden; setSenderStandsIn() shows them.
void ZevaEditorPartiesTab::addSenderMirrors(QFormLayout* form)
{
    // Each mirror stands in the row after the recipient's own field, under the same caption.
    for (const QString& key : senderIdentityKeys()) {
        QLineEdit* own = m_fields.field(QStringLiteral("primalac.") + key);
        QLineEdit* sender = m_fields.field(QStringLiteral("posiljalac.") + key);
        auto* mirror = new QLineEdit(sender->text());
        mirror->setObjectName(QStringLiteral("primalac.") + key + QStringLiteral(".posiljalac"));
        mirror->setReadOnly(true);
        // textChanged also covers text set by the program, so a sender filled from stored data
        // reaches the mirror just as typed text does.
        connect(sender, &QLineEdit::textChanged, mirror, &QLineEdit::setText);
        int row = -1;
        QFormLayout::ItemRole role{};
        // The position is asked anew for each key, since an inserted mirror moves the rows below
        // it down by one: a field at row 2 gets its mirror at row 3, and the next field moves to
        // row 4.
        form->getWidgetPosition(own, &row, &role);
        auto* caption = qobject_cast<QLabel*>(form->labelForField(own));
        form->insertRow(row + 1, caption ? caption->text() : QString(), mirror);
        form->setRowVisible(mirror, false);
        m_mirrors.insert(key, mirror);
    }
}

// Without a postal number in gposta nothing is changed. A field is filled only when it is blank
// and its place equals the firm's, ignoring case, so a different place never gets the firm's
// number.
void ZevaEditorPartiesTab::completeFirmPostal(const QVariantMap& fglobal, bool dispatchAddress)
{
    const auto [postal, city] = zevaPostalCityParts(fglobal.value(QStringLiteral("gposta")).toString().trimmed());
    if (postal.isEmpty())
        return;
    QStringList roles{QStringLiteral("posiljalac")};
    if (dispatchAddress)
        roles << QStringLiteral("otprema");
    for (const QString& role : roles) {
        QLineEdit* code = m_fields.field(role + QStringLiteral(".postanski_broj"));
        const QString place = m_fields.field(role + QStringLiteral(".mesto"))->text().trimmed();
        if (code->text().trimmed().isEmpty() && !place.isEmpty() && place.compare(city, Qt::CaseInsensitive) == 0)
            code->setText(postal);
    }
}

const QStringList& ZevaEditorPartiesTab::senderIdentityKeys()
{
    static const QStringList keys{"naziv", "ulica", "mesto", "postanski_broj", "pib", "maticni_broj", "jbkjs"};
    return keys;
}

// Hides and shows whole rows, caption included, and leaves the texts of the hidden fields as they
// were. Before build() there is no button and no form, so the flag alone is set.
void ZevaEditorPartiesTab::setSenderStandsIn(bool on)
{
    m_senderStandsIn = on;
    if (m_choosePartner)
        m_choosePartner->setVisible(!on);
    if (!m_recipientForm)
        return;
    for (const QString& key : senderIdentityKeys()) {
        m_recipientForm->setRowVisible(m_fields.field(QStringLiteral("primalac.") + key), !on);
        m_recipientForm->setRowVisible(m_mirrors.value(key), on);
    }
}

QString ZevaEditorPartiesTab::storedCode(const QVariantMap& row)
{
    const QString code = row.value(QStringLiteral("sifra")).toString();
    return code.trimmed().isEmpty() ? QString() : code;
}

std::pair<QString, QString> ZevaEditorPartiesTab::postalParts(const QString& posta)
{
    // "21000 Novi Sad": the postal code is the leading five digits, the place what follows.
    static const QRegularExpression postal(QStringLiteral("^(\\d{5})\\s*(.*)$"));
    const auto m = postal.match(posta);
    const QString code = m.hasMatch() ? m.captured(1) : QString();
    // Text without five leading digits gives no code and is the place as a whole: "Novi Sad" gives
    // an empty code and "Novi Sad", while "21000" alone gives 21000 both as the code and as the
    // place.
    const QString city = m.hasMatch() && !m.captured(2).trimmed().isEmpty() ? m.captured(2).trimmed() : posta;
    return {code, city};
}

// The row's keys differ from the field keys: adresa is the street, matbr the maticni_broj, id the
// jbkjs, and posta is split into code and place. setText raises no textEdited, so the street
// handler from build() does not interfere with the whole address stored at the end.
void ZevaEditorPartiesTab::fillRecipient(const QVariantMap& row)
{
    const auto text = [&row](const char* key) { return ZevaRow::text(row.value(QString::fromLatin1(key))); };
    const auto [code, city] = postalParts(text("posta"));
    m_fields.field(QStringLiteral("primalac.naziv"))->setText(text("naziv"));
    m_fields.field(QStringLiteral("primalac.ulica"))->setText(text("adresa"));
    m_fields.field(QStringLiteral("primalac.mesto"))->setText(city);
    m_fields.field(QStringLiteral("primalac.postanski_broj"))->setText(code);
    m_fields.field(QStringLiteral("primalac.pib"))->setText(text("pib"));
    m_fields.field(QStringLiteral("primalac.maticni_broj"))->setText(text("matbr"));
    m_fields.field(QStringLiteral("primalac.jbkjs"))->setText(text("id"));
    m_fields.field(QStringLiteral("primalac.telefon"))->setText(text("tel"));
    m_fields.field(QStringLiteral("primalac.email"))->setText(text("email"));
    // A code keeps its stored form: padded codes ("    1") name their branches as stored.
    m_primalacSifra = storedCode(row);
    m_partyAdresa.insert(QStringLiteral("primalac"), text("adresa"));
}

// Reads both identifiers before the first wait, so each run looks up what the fields held when it
// started. No match, a failed lookup and a row with a blank code all leave the code empty.
QCoro::Task<void> ZevaEditorPartiesTab::resolvePrimalacSifra()
{
    QPointer<ZevaEditorPartiesTab> self(this);
    // Runs may overlap: if run 1 ends after run 2 has started, its 1 no longer equals the
    // counter's 2 and it changes nothing.
    const quint64 generation = ++m_resolveGeneration;
    const QString jbkjs = m_fields.value(QStringLiteral("primalac.jbkjs"));
    const QString pib = m_fields.value(QStringLiteral("primalac.pib"));
    std::optional<QVariantMap> found;
    try {
        QFuture<std::optional<QVariantMap>> lookup = SifarnikRepository(m_session).findPartnerByPibOrJbkjs(jbkjs, pib);
        found = co_await zeva::awaited(std::move(lookup));
    } catch (const std::exception&) {
        // Without the local code list the code stays unknown.
    }
    // Typed digit by digit, the lookups may end out of order; only the newest names the code.
    if (self && generation == m_resolveGeneration)
        m_primalacSifra = found ? storedCode(*found) : QString();
}

} // namespace zuv
