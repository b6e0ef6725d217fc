/*
 * Shows one bank statement, has the server make a posting proposal from it and hands that proposal
 * back to the opener; it posts nothing itself. A stored statement is read by load() and then
 * proposed by prepare(), as often as rules, choices or settings change. The proposal is kept
 * twice, as the record to hand back and as JSON for display, and redraw() derives the whole screen
 * from this state. m_busy keeps the tasks apart: most run between begin() and finish(). A
 * statement from a refused file can only be inspected, together with its PDF.
 */
#include "bank/dialogs/bank_statement_dialog.h"
#include "mail/email_error_text.h"
#include "mail/email_messages.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/sifarnik_repository.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "bank/dialogs/bank_dialog_support.h"
#include "bank/dialogs/bank_item_rules_dialog.h"
#include "bank/bank_question_rules.h"
#include "bank/bank_recognition_copy.h"
#include "bank/bank_statement_repository.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/help/zuv_help.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"

#include <QCoro/QCoroSignal>
#include <QCloseEvent>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

const QColor kMarked(0xFF, 0xDA, 0xD6);
const QColor kMarkedSelected(0xB7, 0x1C, 0x1C);

// Goes through JSON text, so that statement items and proposal rows have one form and can be read
// by the same code. Text that doesn't parse to an object gives an empty object.
QJsonObject jsonOf(const BankMap& map)
{
    return QJsonDocument::fromJson(bankJson(map)).object();
}

// Only the first ten characters are read, so a time after the date does no harm:
// "2026-03-05T08:00" gives "05.03.2026". Text that isn't a date is returned unchanged.
QString dayText(const QString& isoDate)
{
    const QDate day = QDate::fromString(isoDate.left(10), Qt::ISODate);
    return day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) : isoDate;
}

// A proposal row can stand for several statement items and lists their numbers here. A plain
// statement item has no such list and gives an empty one; callers then fall back on its own
// "sequence".
QList<int> sequencesOf(const QJsonObject& row)
{
    QList<int> out;
    for (const QJsonValue& v : row.value(QStringLiteral("source_sequences")).toArray())
        out.append(v.toInt());
    return out;
}

QString errorText(const std::exception& e)
{
    return mail::emailErrorText(e);
}

// A text in a box that scrolls beyond its cap (`fitTextBoxes`), on the dialog's own background.
QScrollArea* textBox(QLabel* label)
{
    QScrollArea* box = zuvScrollingContent(label);
    box->viewport()->setAutoFillBackground(false);
    label->setAutoFillBackground(false);
    return box;
}

} // namespace

BankStatementDialog::BankStatementDialog(AppSession session, QString statementId, bool allowPosting, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_statementId(std::move(statementId))
    , m_allowPosting(allowPosting)
{
    build();
    redraw();
}

// For a file that was not taken in. The reason shown is the caller's message if there is one.
// Otherwise the tax numbers decide: the same PIB means that the PDF and its companion file
// disagree, a different one that the statement belongs to another firm. The statement itself may
// be absent; its PIB then counts as empty.
BankStatementDialog::BankStatementDialog(AppSession session, std::optional<BankStatement> statement, QString pdfPath,
                                         std::optional<QString> message, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_pdfPath(std::move(pdfPath))
    , m_allowPosting(false)
{
    build();
    m_statement = std::move(statement);
    // start() loads nothing for an inspection, so no finish() would follow to end the busy state.
    // Without this line the dialog couldn't even be closed, because escape() does nothing while
    // busy.
    m_busy = false;
    const auto pibOf = [this]() -> QString {
        if (!m_statement)
            return {};
        const BankValue* pib = m_statement->document().find(QStringLiteral("pib"));
        return pib && pib->isText() ? pib->text() : QString();
    };
    if (message) {
        m_message = *message;
    } else if (BankStatement::normalizePib(pibOf()) == BankStatement::normalizePib(m_session.firmPib())) {
        m_message = QStringLiteral("Izvod nije dodat u kontejner: podaci PDF-a i pratećeg fajla se razlikuju.");
    } else {
        const BankValue* name = m_statement ? m_statement->document().find(QStringLiteral("company_name")) : nullptr;
        const QString company = name && name->isText() && !name->text().isEmpty() ? name->text() : QStringLiteral("Naziv firme nije očitan");
        m_message = QStringLiteral("Izvod pripada firmi: ") + company + QStringLiteral(" (PIB: ") + pibOf()
            + QStringLiteral("). Nije dodat u kontejner jer ne pripada izabranoj firmi.");
    }
    redraw();
}

void BankStatementDialog::build()
{
    setObjectName(QStringLiteral("bankStatementDialog"));
    auto* layout = new QVBoxLayout(this);
    // The frame pads the content; the statement uses all of its width.
    layout->setContentsMargins(0, 0, 0, 0);

    // The statement's date stands at the end of the frame's title.
    m_date = new QLabel(this);
    m_date->setObjectName(QStringLiteral("bankStatementDate"));

    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setIndicatorSize(6);
    layout->addWidget(m_progress);

    m_companions = new QLabel(this);
    m_companions->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_companions->setWordWrap(true);
    m_companions->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // A long list of differences scrolls in its box; the statement stays in sight under it.
    m_companionsBox = textBox(m_companions);
    layout->addWidget(m_companionsBox);

    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("bankStatementMessage"));
    m_messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold;"));
    zuvSetDesignFont(m_messageLabel, 18);
    layout->addWidget(m_messageLabel);

    m_details = new QWidget(this);
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    auto* kindRow = new QHBoxLayout;
    m_kindLine = new QLabel(m_details);
    m_kindLine->setTextFormat(Qt::RichText);
    m_count = new QLabel(m_details);
    kindRow->addWidget(m_kindLine, 1);
    kindRow->addWidget(m_count);
    details->addLayout(kindRow);
    m_balances = new QLabel(m_details);
    m_balances->setStyleSheet(QStringLiteral("font-weight: bold;"));
    zuvSetDesignFont(m_balances, 20);
    details->addWidget(m_balances);
    m_proposalLine = new QLabel(m_details);
    details->addWidget(m_proposalLine);
    m_warnings = new QLabel(m_details);
    m_warnings->setObjectName(QStringLiteral("bankStatementWarnings"));
    m_warnings->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_warnings->setWordWrap(true);
    m_warnings->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_warnings->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_warningsBox = textBox(m_warnings);
    details->addWidget(m_warningsBox);
    m_table = new ZuvTable(m_details);
    m_table->setObjectName(QStringLiteral("bankStatementTable"));
    details->addWidget(m_table, 1);
    layout->addWidget(m_details, 1);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("bankStatementNotice"));
    m_notice->setStyleSheet(QStringLiteral("background:#323232;color:white;padding:6px;border-radius:4px;"));
    m_notice->hide();
    layout->addWidget(m_notice, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_settings = new QPushButton(QStringLiteral("Postavke izvoda"), this);
    m_pdf = new QPushButton(QStringLiteral("Pregled PDF izvoda"), this);
    m_propose = new QPushButton(QStringLiteral("Predloži knjiženje"), this);
    m_post = new QPushButton(QStringLiteral("Proknjiži izvod"), this);
    m_post->setDefault(true);
    buttons->addWidget(m_close);
    buttons->addWidget(m_settings);
    buttons->addStretch(1);
    buttons->addWidget(m_pdf);
    buttons->addStretch(1);
    buttons->addWidget(m_propose);
    buttons->addWidget(m_post);
    layout->addLayout(buttons);
    m_post->setObjectName(QStringLiteral("bankStatementPost"));
    // A refused file's inspection offers only closing: the keyboard starts there. A stored
    // statement's items take it once they are read (load).
    if (inspectionOnly())
        zuvSetInitialFocus(m_close);

    connect(m_close, &QPushButton::clicked, this, [this] { escape(); });
    // The task is not awaited: it runs by itself and may still be waiting when the dialog is
    // destroyed. For that reason the coroutines here keep a QPointer to the dialog and test it
    // after an await before they touch a member.
    connect(m_propose, &QPushButton::clicked, this, [this] { prepare(); });
    connect(m_pdf, &QPushButton::clicked, this, [this] { showPdf(); });
    connect(m_settings, &QPushButton::clicked, this, [this] { openSettings(); });
    connect(m_post, &QPushButton::clicked, this, [this] { post(); });
}

BankStatementDialog::~BankStatementDialog() = default;

// Until now redraw() could only remember the title, as there was no frame to show it. The redraw
// here passes the current title on.
void BankStatementDialog::attach(ZuvResizableAlertDialog* frame)
{
    m_frame = frame;
    frame->setTitleEnd(m_date);
    redraw();
}

void BankStatementDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The statement stands 65 % of the window high, whatever the frame's size: a taller frame
    // leaves room below it, a shorter one scrolls it.
    // A window it no longer stands in is passed over by eventFilter.
    if (QWidget* top = window(); m_sizedBy != top) {
        m_sizedBy = top;
        top->installEventFilter(this);
    }
    fitToWindow();
}

// A window 800 pixels high gives a statement of 520. Minimum and maximum are set alike, which
// fixes the height. When both already have the value nothing is set, so a resize that changes only
// the width causes no new layout from here.
void BankStatementDialog::fitToWindow()
{
    const int height = std::max(1, int(window()->height() * 0.65));
    if (minimumHeight() == height && maximumHeight() == height)
        return;
    setMinimumHeight(height);
    setMaximumHeight(height);
}

// The resize is only observed. The event goes on to the window, since the base class's answer is
// returned.
bool BankStatementDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_sizedBy && event->type() == QEvent::Resize)
        fitToWindow();
    return QWidget::eventFilter(watched, event);
}

void BankStatementDialog::start()
{
    if (!inspectionOnly())
        load();
}

// The way out for the user's closing, by button or Esc: refused while a task is running. post()
// calls leave() directly, after canHandBack() has already ruled out the busy state.
void BankStatementDialog::escape()
{
    if (!m_busy)
        leave();
}

void BankStatementDialog::leave()
{
    // The surface gets only a sign that there is a result. The record itself travels in m_result,
    // which the opener shares and reads after the dialog has closed.
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish(m_result->has_value() ? QVariant(true) : QVariant());
}

void BankStatementDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The warnings take at most 12 % of the window; the proposal's rows keep the rest.
    fitTextBoxes();
}

void BankStatementDialog::fitTextBoxes()
{
    // The companion text has a fixed cap of 130 pixels, while the warnings' cap follows the
    // window: at a height of 740 it is 88 pixels.
    zuvFitScrollingHeight(m_companionsBox, 130);
    zuvFitScrollingHeight(m_warningsBox, int(window()->height() * 0.12));
}

// Takes whole amounts in hundredths, as an integer or as a double without a fraction: 300000
// becomes "3000.00" before the display format is applied. Anything else is returned as its own
// text, so a missing balance, passed as an invalid value, shows as empty and not as zero.
QString BankStatementDialog::money(const QVariant& value)
{
    bool whole = false;
    qint64 minor = 0;
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        minor = value.toLongLong();
        whole = true;
    } else if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        whole = d == double(qint64(d));
        minor = qint64(d);
    }
    if (!whole)
        return value.toString();
    // The sign is set apart from the digits. For -5 the division by 100 gives 0, which has no
    // sign; this way the result is "-0.05".
    const qint64 units = minor < 0 ? -minor : minor;
    const QString text = (minor < 0 ? QStringLiteral("-") : QString()) + QString::number(units / 100) + u'.'
        + QStringLiteral("%1").arg(units % 100, 2, 10, QLatin1Char('0'));
    return salesDisplayMoney(text);
}

// The label shows rich text, so every value from the statement or the settings is escaped first.
// The struck-out PIB appears only in an inspection, and only when the two numbers differ after
// normalizing, not merely in how they are written.
QString BankStatementDialog::pibLineHtml() const
{
    if (!m_statement)
        return {};
    const BankValue* value = m_statement->document().find(QStringLiteral("pib"));
    const QString pib = value && value->isText() ? value->text() : QString();
    QString line = QStringLiteral("Vrsta naloga: ") + m_orderKindText.toHtmlEscaped() + QStringLiteral("&nbsp;&nbsp;&nbsp; PIB: ");
    if (inspectionOnly() && BankStatement::normalizePib(pib) != BankStatement::normalizePib(m_session.firmPib())) {
        line += QStringLiteral("<s style=\"color:#c62828\">") + pib.toHtmlEscaped() + QStringLiteral("</s>&nbsp;&nbsp;&nbsp; PIB izabrane firme: ")
            + m_session.firmPib().toHtmlEscaped();
    } else {
        line += pib.toHtmlEscaped();
    }
    return line;
}

QString BankStatementDialog::titleText() const
{
    return m_titleText;
}

QString BankStatementDialog::messageText() const
{
    return m_message;
}

QString BankStatementDialog::warningsText() const
{
    // isVisible() also takes the parents into account, so this is empty until the dialog is on the
    // screen, even if there are warnings.
    return m_warningsBox->isVisible() ? m_warnings->text() : QString();
}

// Choices are kept under the item's number as text, because they are a JSON object: item 3 is
// found under "3". An entry that isn't an object counts as no answer.
bool BankStatementDialog::questionOpen(const QJsonObject& question) const
{
    const QString sequence = QString::number(question.value(QStringLiteral("sequence")).toInt());
    const QJsonValue choice = m_itemChoices.value(sequence);
    return !bankQuestionResolved(question, choice.isObject() ? std::optional<QJsonObject>(choice.toObject()) : std::nullopt);
}

// The one source for what a row index means: the proposal's rows if there is a proposal, otherwise
// the statement's items. The list is built anew on each call, so an index is good only as long as
// the proposal doesn't change.
QList<QJsonObject> BankStatementDialog::shownRows() const
{
    QList<QJsonObject> rows;
    if (!m_proposalJson.isEmpty()) {
        for (const QJsonValue& v : m_proposalJson.value(QStringLiteral("rows")).toArray())
            rows.append(v.toObject());
    } else if (m_statement) {
        for (const BankValue& item : m_statement->items())
            rows.append(jsonOf(item.map()));
    }
    return rows;
}

bool BankStatementDialog::rowMarked(int index) const
{
    return rowMarkedIn(shownRows(), index);
}

// Works on rows the caller has already built, so that colouring the whole grid doesn't build the
// list again for each row. A row made from items 3 and 4 is marked as soon as a question on either
// of them is open. An unmatched special rule marks a row in any case.
bool BankStatementDialog::rowMarkedIn(const QList<QJsonObject>& rows, int index) const
{
    if (index < 0 || index >= rows.size())
        return false;
    const QJsonObject& row = rows[index];
    if (row.value(QStringLiteral("special_rule_unmatched")).toBool())
        return true;
    if (m_proposalJson.isEmpty())
        return false;
    const QList<int> sequences = sequencesOf(row);
    for (const QJsonValue& q : m_openQuestions) {
        if (sequences.contains(q.toObject().value(QStringLiteral("sequence")).toInt()) && questionOpen(q.toObject()))
            return true;
    }
    return false;
}

QCoro::Task<void> BankStatementDialog::load()
{
    QPointer<BankStatementDialog> self(this);
    static const QRegularExpression idForm(QStringLiteral("^B[0-9]+$"));
    // Ids such as "B12" go to the server. Any other form, an empty id included, ends here with a
    // message, and m_statement stays empty, which keeps proposing and the settings switched off.
    if (!idForm.match(m_statementId).hasMatch()) {
        finish(QStringLiteral("Ovo je stari zapis izvoda iz ERAC. Uvezite odgovarajući PDF kroz glavnu listu pre kontiranja."));
        co_return;
    }
    QString failure;
    try {
        BankMap fields;
        fields.set("id", m_statementId);
        const BankStatementRepository repository(m_session);
        QFuture<BankMap> reading = repository.call(QStringLiteral("read"), fields);
        const BankMap reply = co_await zuvAwaited(reading);
        if (!self)
            co_return;
        // A reply without a document is treated as a failure, so that the code below can rely on a
        // map.
        const BankValue* document = reply.find(QStringLiteral("document"));
        if (!document || !document->isMap())
            throw BankServiceError(QStringLiteral("Server nije vratio izvod."));
        m_statement.emplace(document->map());
        // The statement is shown before its order kind and its sums have been checked. If the
        // check below throws, the user still sees the items beside the error, but m_statementValid
        // stays false and nothing can be proposed.
        redraw();
        co_await loadOrderType(false);
        if (!self)
            co_return;
        m_statement->validateArithmetic();
        m_statementValid = true;
        // A statement read opens with the keyboard on its items, also where the window manager
        // makes the window active only now (no control of it has had the keyboard yet).
        if (!focusWidget())
            m_table->setFocus();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (self)
        finish(failure);
}

// Finds the order kind set up for this statement's account. It handles its own failures by
// changing the text, so the callers go on whatever happens: "nije definisana" if no single account
// with a kind matches, "nije učitana" if the settings can't be read. It doesn't redraw; both
// callers do that afterwards.
QCoro::Task<void> BankStatementDialog::loadOrderType(bool refresh)
{
    QPointer<BankStatementDialog> self(this);
    if (!m_statement)
        co_return;
    QString text = QStringLiteral("nije definisana");
    try {
        const AutoPostingRepository repository(m_session, QStringLiteral("BANK"));
        ZuvRecord arguments = apMap();
        arguments->set(QStringLiteral("refresh"), ZuvValue(refresh));
        const ZuvRecord settings = co_await repository.call(QStringLiteral("settings/read"), arguments);
        if (!self)
            co_return;
        const QJsonObject answer = apToJson(ZuvValue(settings)).toObject();
        const QJsonArray accounts =
            answer.value(QStringLiteral("effective")).toObject().value(QStringLiteral("BANK")).toObject().value(QStringLiteral("accounts")).toArray();
        QList<QJsonObject> matching;
        for (const QJsonValue& a : accounts) {
            // The try stands inside the loop so that one account that can't be normalized is
            // skipped and the rest are still compared. Around the loop it would lose the matches
            // as well.
            try {
                if (BankStatement::normalizeAccount(a.toObject().value(QStringLiteral("account")).toVariant().toString())
                    == m_statement->account())
                    matching.append(a.toObject());
            } catch (const BankFormatError&) {
                // a stored account of another form is not the statement's
            }
        }
        // Two settings entries for the same account would leave the order kind undecided, so only
        // a single match counts.
        if (matching.size() == 1) {
            const QString vnal = matching[0].value(QStringLiteral("vnal")).toVariant().toString();
            if (!vnal.isEmpty())
                text = vnal;
            // The order kind's name from the local code list; without it the code alone.
            QString name;
            // A separate try for the name alone: if the code list can't be read, the code from the
            // settings is still shown. The name is used only if exactly one row of the list has
            // the code, which gives a text such as "10 - " followed by the name.
            try {
                QList<QString> names;
                auto loading = zuvAwaited(SifarnikRepository(m_session).loadRows(QStringLiteral("f_vnal")));
                const QList<QVariantMap> kinds = co_await loading;
                for (const QVariantMap& row : kinds) {
                    if (row.value(QStringLiteral("vnal")).toString().trimmed() == vnal.trimmed())
                        names.append(row.value(QStringLiteral("naziv")).toString().trimmed());
                }
                if (names.size() == 1)
                    name = names[0];
            } catch (const std::exception&) {
                // without the look-up the partner's name stays as the statement gives it
            }
            if (!self)
                co_return;
            if (!vnal.isEmpty() && !name.isEmpty())
                text = vnal + QStringLiteral(" - ") + name;
        }
    } catch (const std::exception&) {
        text = QStringLiteral("nije učitana");
    }
    if (self)
        m_orderKindText = text;
}

// Opens a task: it clears the last message and, through redraw(), switches the buttons off. Each
// begin() needs a finish() on every path on which the dialog still exists, or the dialog stays
// locked.
void BankStatementDialog::begin()
{
    m_busy = true;
    m_message.clear();
    redraw();
}

void BankStatementDialog::finish(const QString& failure)
{
    m_message = failure;
    // Must come before the redraw, which reads m_busy to decide which buttons are available again,
    // and before the keyboard is placed on one of them.
    m_busy = false;
    redraw();
    // The next step takes the keyboard: posting when it is ready, the proposal's rows once there is
    // one, else making the proposal.
    bankKeepKeyboard(this, {m_post, m_proposalJson.isEmpty() ? nullptr : m_table, m_propose, m_close});
}

// prepareNow() also shows the reply to "prerequisites" as a proposal while questions are open.
// Testing the source as well as can_post keeps such an intermediate reply from being handed back
// for posting.
bool BankStatementDialog::canHandBack() const
{
    // Only an answer of "prepare" names what to post: it carries the source and the statement.
    return !m_busy && m_allowPosting && !inspectionOnly() && !m_proposalJson.isEmpty() && m_proposalJson.value(QStringLiteral("can_post")).toBool()
        && m_proposalJson.value(QStringLiteral("source")).toString() == u"BANK";
}

QCoro::Task<void> BankStatementDialog::editRules(int index)
{
    QPointer<BankStatementDialog> self(this);
    const QList<QJsonObject> rows = shownRows();
    if (m_busy || inspectionOnly() || !m_statement || index < 0 || index >= rows.size())
        co_return;
    const QJsonObject& row = rows[index];
    QList<int> sequences = sequencesOf(row);
    // A proposal row without source items has no item whose rules could be edited.
    if (!m_proposalJson.isEmpty() && sequences.isEmpty())
        co_return;
    if (sequences.isEmpty() && row.contains(QStringLiteral("sequence")))
        sequences.append(row.value(QStringLiteral("sequence")).toInt());
    // The rule row: the proposal row with its statement item's own values over it.
    QJsonObject ruleRow = row;
    // The first matching item in the statement's order gives its values and the loop stops. For a
    // row made from items 3 and 4 the values of item 3 apply, if it comes first in the statement.
    // They replace the row's own values under the same keys, as the rules are recognized by what
    // the bank sent.
    for (const BankValue& value : m_statement->items()) {
        const QJsonObject item = jsonOf(value.map());
        if (sequences.contains(item.value(QStringLiteral("sequence")).toInt())) {
            for (auto it = item.begin(); it != item.end(); ++it)
                ruleRow.insert(it.key(), it.value());
            break;
        }
    }
    std::optional<QJsonObject> question;
    for (const QJsonValue& q : std::as_const(m_openQuestions)) {
        // The question is a copy, so the earlier answer added to it as "initial_choice" doesn't
        // get into m_openQuestions. Only the first question on one of the row's items is passed
        // on.
        QJsonObject open = q.toObject();
        const QString sequence = QString::number(open.value(QStringLiteral("sequence")).toInt());
        if (!sequences.contains(sequence.toInt()))
            continue;
        if (m_itemChoices.contains(sequence))
            open.insert(QStringLiteral("initial_choice"), m_itemChoices.value(sequence));
        question = open;
        break;
    }
    const std::optional<QJsonObject> answer = co_await showBankItemRules(this, m_session, ruleRow, question);
    if (!self || !answer)
        co_return;
    // The order matters. Changed rules make all earlier answers and questions doubtful, so they
    // are dropped first; the choice made in this same visit is then put in and survives. The other
    // way round it would be lost at once.
    if (answer->value(QStringLiteral("rules_changed")).toBool()) {
        m_itemChoices = QJsonObject();
        m_openQuestions = QJsonArray();
    }
    if (answer->value(QStringLiteral("choice")).isObject() && question)
        m_itemChoices.insert(QString::number(question->value(QStringLiteral("sequence")).toInt()), answer->value(QStringLiteral("choice")));
    co_await prepare();
}

void BankStatementDialog::setItemChoice(int sequence, const QJsonObject& choice)
{
    m_itemChoices.insert(QString::number(sequence), choice);
    prepare();
}

// The guarded entry to prepareNow(): it turns an exception into the message and ends the busy
// state. While another task runs the call returns without doing anything, so a caller that has
// begun a task must finish it first.
QCoro::Task<void> BankStatementDialog::prepare()
{
    QPointer<BankStatementDialog> self(this);
    if (m_busy || inspectionOnly() || !m_statement || !m_statementValid)
        co_return;
    begin();
    QString failure;
    try {
        co_await prepareNow();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (self)
        finish(failure);
}

// Works in two steps. "prerequisites" tells which partners are missing and which questions the
// items raise; "prepare" is asked for only when none of that stands in the way. If it stops early,
// the first reply is shown instead, with the rows that need attention marked.
QCoro::Task<void> BankStatementDialog::prepareNow()
{
    QPointer<BankStatementDialog> self(this);
    const AutoPostingRepository repository(m_session, QStringLiteral("BANK"));
    ZuvRecord args = apMap();
    args->set(QStringLiteral("invoice_id"), m_statementId);
    args->set(QStringLiteral("eserv"), QStringLiteral("I"));
    args->set(QStringLiteral("bank_choices"), apFromJson(m_itemChoices));
    const ZuvRecord pre = co_await repository.call(QStringLiteral("prerequisites"), args);
    if (!self)
        co_return;
    const QJsonObject preJson = apToJson(ZuvValue(pre)).toObject();
    // Adding partners to the code list from here is the automatic posting window's; the user
    // adds them there and proposes again.
    if (!preJson.value(QStringLiteral("partners")).toArray().isEmpty())
        throw AppError(QStringLiteral("Nisu dodati svi potrebni partneri. Dopunite preostale partnere i ponovite predlog knjiženja."));
    QJsonArray questions;
    for (const QJsonValue& q : preJson.value(QStringLiteral("bank_resolutions")).toArray()) {
        QJsonObject question = q.toObject();
        // Names the posting order for the question dialog: kind "10" and statement number "2" give
        // "Nalog: 10-2".
        question.insert(QStringLiteral("_document"), QStringLiteral("Nalog: ") + preJson.value(QStringLiteral("vnal")).toString() + u'-'
                                                         + m_statement->number());
        questions.append(question);
    }
    m_openQuestions = questions;
    bool special = false;
    for (const QJsonValue& row : preJson.value(QStringLiteral("rows")).toArray())
        special = special || row.toObject().value(QStringLiteral("special_rule_unmatched")).toBool();
    // Stops before any suggestion is taken over. No answer changes m_itemChoices while a special
    // rule is still without its match.
    if (special) {
        m_proposal = pre;
        m_proposalJson = preJson;
        co_return;
    }
    // The service's suggestion answers a question the user left unanswered, or whose answer no
    // longer settles it; an answer that still does stays.
    QJsonObject choices = m_itemChoices;
    for (const QJsonValue& q : std::as_const(m_openQuestions)) {
        const std::optional<QJsonObject> suggested = bankSuggestedChoice(q.toObject());
        const QString sequence = QString::number(q.toObject().value(QStringLiteral("sequence")).toInt());
        if (suggested && !bankQuestionResolved(q.toObject(), choices.value(sequence).isObject()
                                                                  ? std::optional<QJsonObject>(choices.value(sequence).toObject())
                                                                  : std::nullopt))
            choices.insert(sequence, *suggested);
    }
    // Must be stored before the check below, because questionOpen() reads m_itemChoices and not
    // the local copy. Otherwise questions just settled by a suggestion would still count as open.
    m_itemChoices = choices;
    bool open = false;
    for (const QJsonValue& q : std::as_const(m_openQuestions))
        open = open || questionOpen(q.toObject());
    if (open) {
        m_proposal = pre;
        m_proposalJson = preJson;
        co_return;
    }
    // The same arguments are used again, and this replaces the choices sent with the first request
    // by those completed with suggestions.
    args->set(QStringLiteral("bank_choices"), apFromJson(choices));
    const ZuvRecord proposal = co_await repository.call(QStringLiteral("prepare"), args);
    if (!self)
        co_return;
    // Both forms are set together and must stay a pair: m_proposalJson is what the screen and the
    // checks read, m_proposal is what post() hands back.
    m_proposal = proposal;
    m_proposalJson = apToJson(ZuvValue(proposal)).toObject();
}

QCoro::Task<void> BankStatementDialog::openSettings()
{
    QPointer<BankStatementDialog> self(this);
    if (m_busy || !m_statement || inspectionOnly())
        co_return;
    // The posting setup's BANK section on this account; the button is off in a window put together
    // without it.
    if (!autoPostingOffers(this, &AutoPostingServices::bankAccountSetup))
        co_return;
    const AutoPostingServices::BankAccountSetup setup =
        autoPostingNeeded(this, &AutoPostingServices::bankAccountSetup, "Postavke izvoda", m_message);
    // Without a setup window there is nothing to await; the redraw shows what stands in m_message.
    if (!setup) {
        redraw();
        co_return;
    }
    auto setupTask = setup(this, m_session, m_statement->account());
    co_await setupTask;
    if (!self)
        co_return;
    // Sets the flag without begin(), so a message already on the screen is kept. loadOrderType()
    // catches its own failures, so the flag is sure to be cleared below while the dialog exists.
    m_busy = true;
    redraw();
    // Asks for a refresh, since the settings may just have been changed in the setup window.
    co_await loadOrderType(true);
    if (!self)
        co_return;
    // Another order kind or account makes another proposal; the questions stay for review.
    m_proposal = ZuvRecord();
    m_proposalJson = QJsonObject();
    m_itemChoices = QJsonObject();
    m_busy = false;
    redraw();
}

// Copying and pasting need exactly one partner account per row. All items behind the row are
// gathered and their accounts normalized, so two spellings of one account count once. Items with
// two different accounts, or one account that can't be normalized, give no value, and both menu
// options are then off.
std::optional<QString> BankStatementDialog::ruleAccount(int index) const
{
    const QList<QJsonObject> rows = shownRows();
    if (!m_statement || index < 0 || index >= rows.size())
        return std::nullopt;
    const QJsonObject& row = rows[index];
    QList<int> sequences = sequencesOf(row);
    if (sequences.isEmpty() && row.contains(QStringLiteral("sequence")))
        sequences.append(row.value(QStringLiteral("sequence")).toInt());
    QList<QJsonObject> accounted;
    for (const BankValue& value : m_statement->items()) {
        const QJsonObject item = jsonOf(value.map());
        if (sequences.contains(item.value(QStringLiteral("sequence")).toInt()))
            accounted.append(item);
    }
    // A row without a matching item is judged by its own partner account.
    if (accounted.isEmpty())
        accounted.append(row);
    QSet<QString> accounts;
    for (const QJsonObject& item : accounted) {
        try {
            accounts.insert(BankStatement::normalizeAccount(item.value(QStringLiteral("partner_account")).toVariant().toString()));
        } catch (const BankFormatError&) {
            return std::nullopt;
        }
    }
    if (accounts.size() != 1)
        return std::nullopt;
    return *accounts.begin();
}

bool BankStatementDialog::canCopyRules(int index) const
{
    return !m_busy && !inspectionOnly() && ruleAccount(index).has_value();
}

// Asks for more than copying does: a firm that may be written to and a copy with at least one
// rule, made in the same context. In a read-only firm rules can still be copied.
bool BankStatementDialog::canPasteRules(int index) const
{
    const std::optional<BankRecognitionCopy> copy = bankRecognitionCopy(bankRecognitionCopyContext(m_session));
    return canCopyRules(index) && !m_session.firmReadOnly && copy && copy->count() > 0;
}

namespace {

// The program's own titled question over the statement: "Odustani", then "Nalepi", which has
// the first focus; true only for "Nalepi".
QCoro::Task<bool> askPaste(QWidget* parent, QString text)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        parent,
        [text](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("bankPasteConfirm"));
            dialog->setTitle(QStringLiteral("Nalepi knjiženja"));
            dialog->setText(text);
            dialog->setKeyboardActions(true);
            dialog->addCloseAction(QStringLiteral("Odustani"), false);
            // Only this button closes with true. "Odustani" gives false, and a closing without any
            // value gives an invalid answer, which the last line also turns into false.
            dialog->addCloseAction(QStringLiteral("Nalepi"), true, ZuvConfirmDialog::ActionStyle::Filled, true)
                ->setObjectName(QStringLiteral("bankPasteConfirmYes"));
            return dialog;
        },
        options);
    QCoro::Task<QVariant> answering = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(answering);
    co_return answer.isValid() && answer.toBool();
}

} // namespace

QCoro::Task<void> BankStatementDialog::copyRecognition(int index)
{
    QPointer<BankStatementDialog> self(this);
    if (!canCopyRules(index))
        co_return;
    // Account and context are taken before the first await, while the index still fits the rows on
    // the screen.
    const QString account = *ruleAccount(index);
    const QString context = bankRecognitionCopyContext(m_session);
    begin();
    QString failure;
    try {
        const QJsonObject settings = co_await bankFreshSettings(m_session);
        if (!self)
            co_return;
        const BankRecognitionCopy copy = BankRecognitionCopy::fromSettings(settings, account);
        // The copy is kept outside this dialog under its context, so it can be pasted into another
        // statement after this one has been closed.
        setBankRecognitionCopy(context, copy);
        notice(QStringLiteral("Kopirano pravila: ") + QString::number(copy.count()) + QStringLiteral(". Račun: ") + account + u'.');
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (self)
        finish(failure);
}

QCoro::Task<void> BankStatementDialog::pasteRecognition(int index)
{
    QPointer<BankStatementDialog> self(this);
    if (!canPasteRules(index))
        co_return;
    const QString target = *ruleAccount(index);
    begin();
    QString failure;
    bool pasted = false;
    try {
        pasted = co_await pasteNow(target);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    // Comes before the new proposal because prepare() returns at once while m_busy is set. A
    // message left by a failure also prevents the proposal, which would clear it.
    finish(failure);
    if (pasted && m_message.isEmpty())
        co_await prepare();
}

// True when some rule was written; the rules already there are skipped by their identity.
QCoro::Task<bool> BankStatementDialog::pasteNow(QString target)
{
    QPointer<BankStatementDialog> self(this);
    const std::optional<BankRecognitionCopy> copy = bankRecognitionCopy(bankRecognitionCopyContext(m_session));
    if (!copy)
        co_return false;
    const QJsonObject settings = co_await bankFreshSettings(m_session);
    if (!self)
        co_return false;
    // For each scope that changes, the result holds the complete list, old rules included, and not
    // just the new ones. That is why the counts below subtract the size of the present list: 6
    // rules after the merge and 4 before mean 2 added.
    const QMap<QString, QJsonArray> changes = copy->mergeInto(settings, target);
    // Nothing is written unless every scope that gains a rule may be written.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const bool user = it.key() == u"USER";
        if (!settings.value(user ? QStringLiteral("can_save_user") : QStringLiteral("can_save_firm")).toBool())
            throw AppError(QStringLiteral("Nemate pravo upisa u ") + (user ? QStringLiteral("Opšta") : QStringLiteral("Firmina"))
                           + QStringLiteral(" pravila. Ništa nije nalepljeno."));
    }
    qsizetype added = 0;
    for (auto it = changes.begin(); it != changes.end(); ++it)
        added += it.value().size() - BankRecognitionCopy::scopeRules(settings, it.key()).size();
    if (added == 0) {
        notice(QStringLiteral("Sva kopirana pravila već postoje za ovaj račun."), 4000);
        co_return false;
    }
    const QString question = QStringLiteral("Dodati ") + QString::number(added) + QStringLiteral(" pravila sa računa ") + copy->account
                             + QStringLiteral(" na račun ") + target + QStringLiteral("? Postojeća pravila ostaju sačuvana.");
    const bool yes = co_await askPaste(this, question);
    if (!self || !yes)
        co_return false;
    const AutoPostingRepository repository(m_session, QStringLiteral("BANK"));
    qsizetype saved = 0;
    bool done = false;
    // The scopes are saved one after the other, so the second can fail when the first is already
    // written. The error then names the number saved so far, and pasting again adds only what is
    // still missing.
    for (const QString& scope : {QStringLiteral("USER"), QStringLiteral("FIRM")}) {
        if (!changes.contains(scope))
            continue;
        const QJsonObject document = settings.value(scope == u"USER" ? QStringLiteral("user") : QStringLiteral("firm")).toObject();
        ZuvRecord arguments = apMap();
        arguments->set(QStringLiteral("scope"), scope);
        arguments->set(QStringLiteral("section"), QStringLiteral("BANK"));
        arguments->set(QStringLiteral("values"), apFromJson(QJsonObject{{"recognition", changes.value(scope)}}));
        // The revision belongs to the settings the merge was made from, not to a newer reading, so
        // it fits the list that is sent.
        arguments->set(QStringLiteral("revision"), ZuvValue(static_cast<long long>(document.value(QStringLiteral("revision")).toInteger())));
        try {
            co_await repository.call(QStringLiteral("settings/save"), arguments);
        } catch (const std::exception& e) {
            throw AppError(QStringLiteral("Sačuvano novih pravila: ") + QString::number(saved) + QStringLiteral(". Upis za ") + scope
                           + QStringLiteral(" nije uspeo: ") + errorText(e) + QStringLiteral(". Ponovljeno lepljenje preskače duplikate."));
        }
        if (!self)
            co_return false;
        saved += changes.value(scope).size() - BankRecognitionCopy::scopeRules(settings, scope).size();
        done = true;
        // Cleared after each successful save and not after the loop. If the second scope fails,
        // the dialog still holds no proposal made under the old rules.
        m_proposal = ZuvRecord();
        m_proposalJson = QJsonObject();
        m_itemChoices = QJsonObject();
        m_openQuestions = QJsonArray();
    }
    notice(QStringLiteral("Nalepljeno pravila: ") + QString::number(saved) + QStringLiteral(". Račun: ") + target + u'.');
    co_return done;
}

void BankStatementDialog::notice(const QString& text, int milliseconds)
{
    m_notice->setText(text);
    m_notice->show();
    QPointer<QLabel> label = m_notice;
    // The timer hides the label only if it still shows the timer's own text. A notice set after 3
    // seconds isn't taken away by the first one's timer a second later. The label is also the
    // timer's context, so nothing fires once it is destroyed.
    QTimer::singleShot(milliseconds > 0 ? milliseconds : 4000, m_notice, [label, text] {
        if (label && label->text() == text)
            label->hide();
    });
}

QString BankStatementDialog::noticeText() const
{
    // isHidden() looks at the label's own state only, so a notice is reported even while the
    // dialog isn't on the screen.
    return m_notice->isHidden() ? QString() : m_notice->text();
}

QCoro::Task<void> BankStatementDialog::showPdf()
{
    QPointer<BankStatementDialog> self(this);
    if (m_busy || (!m_statement && !inspectionOnly()))
        co_return;
    begin();
    QString failure;
    try {
        QByteArray bytes;
        // A refused file was never stored, so its PDF is read from the local path. For a stored
        // statement the bytes come from the server by id and file name.
        if (inspectionOnly()) {
            QFile file(m_pdfPath);
            if (!file.open(QIODevice::ReadOnly))
                throw AppError(QStringLiteral("PDF izvoda nije moguće pročitati: ") + m_pdfPath);
            bytes = file.readAll();
        } else {
            BankMap reference;
            reference.set("id", m_statementId).set("file", m_statement->basename());
            const BankStatementRepository repository(m_session);
            QFuture<QByteArray> reading = repository.pdfBytes(reference);
            bytes = co_await zuvAwaited(reading);
        }
        if (!self)
            co_return;
        const QString title = m_statement ? QStringLiteral("Izvod ") + m_statement->number() : QStringLiteral("PDF izvoda");
        const QString fileName = m_statement ? m_statement->basename() + QStringLiteral(".pdf") : QFileInfo(m_pdfPath).fileName();
        // The viewer is a window of its own; the dialog is free again while it is open.
        finish(QString());
        // With the session the viewer's "Pošalji email" knows who sends, and the firm's archive keeps
        // the stored statement; a refused file (perhaps another firm's) goes into no archive.
        ZuvPdfOpenOptions options;
        if (!inspectionOnly())
            options.session = zuvDesktopSession(m_session);
        // Over the statement's own window with the keyboard, even for an operator who reads other
        // documents in a window of their own: the statement waits for it, modal.
        options.forceInline = true;
        // The busy state has already ended, so the code returns right after the viewer and skips
        // the finish() at the end. If opening throws, the catch below leads there after all and
        // the error is shown.
        co_await ZuvPdfDialog::open(bytes, this, fileName, title, options);
        co_return;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (self)
        finish(failure);
}

void BankStatementDialog::post()
{
    // Checked again although the button is disabled in the same cases, as this method can be
    // reached without the button.
    if (!canHandBack())
        return;
    // The answers travel with the proposal: the posting window prepares the statement again with them.
    ZuvRecord handed = apCopy(m_proposal);
    // Written into a copy, so that m_proposal stays as the server sent it.
    handed->set(QStringLiteral("bank_choices"), apFromJson(m_itemChoices));
    *m_result = handed;
    leave();
}

// Sets every control from the present state and keeps nothing of its own, so it can be called
// after any change, also before the frame is attached or a statement is read. A method that
// changes the state without calling it leaves the old picture on the screen.
void BankStatementDialog::redraw()
{
    m_progress->setRunning(m_busy);
    if (m_statement) {
        const BankMap& d = m_statement->document();
        const auto text = [&](const char* key) {
            const BankValue* v = d.find(QLatin1String(key));
            return v && v->isText() ? v->text() : QString();
        };
        m_titleText = QStringLiteral("Izvod: ") + text("number") + QStringLiteral(", ") + text("account") + QStringLiteral(" - ")
            + mail::emailBankName(text("parser_id"));
        m_date->setText(dayText(text("date")));
        const QString summary = m_statement->companionChecks().empty() ? QString() : m_statement->companionSummary();
        m_companions->setText(summary);
        m_companionsBox->setVisible(!summary.isEmpty());
        m_companions->setStyleSheet(m_statement->companionHasDifferences() ? QStringLiteral("color: #c62828;") : QString());
        m_kindLine->setText(pibLineHtml());
        m_count->setText(QStringLiteral("Stavki izvoda: ") + QString::number(m_statement->items().size()));
        const QString currency = text("currency").isEmpty() ? QStringLiteral("RSD") : text("currency");
        const BankValue* opening = d.find(QStringLiteral("opening_minor"));
        const BankValue* closing = d.find(QStringLiteral("closing_minor"));
        // A missing balance is passed on as an invalid value, so it shows as empty. As a number it
        // would look like a true balance of 0.00.
        m_balances->setText(QStringLiteral("Prethodno stanje: ") + money(opening ? QVariant(opening->toInteger()) : QVariant()) + u' '
                            + currency + QStringLiteral("     Novo stanje: ")
                            + money(closing ? QVariant(closing->toInteger()) : QVariant()) + u' ' + currency);
    } else {
        m_titleText = QStringLiteral("Izvod");
        m_date->clear();
        m_companionsBox->hide();
    }
    if (m_frame)
        m_frame->setTitle(m_titleText);
    m_details->setVisible(m_statement.has_value());
    m_messageLabel->setText(m_message);
    m_messageLabel->setVisible(!m_message.isEmpty());

    const bool shown = !m_proposalJson.isEmpty();
    m_proposalLine->setVisible(shown);
    m_proposalLine->setText(QStringLiteral("Predlog: Finansijsko — ") + m_proposalJson.value(QStringLiteral("vnal")).toString());
    // One line per warning text, with the number of distinct items it stands for.
    QStringList texts;
    QHash<QString, QSet<int>> items;
    if (shown) {
        // The list keeps the order in which the texts first appear, and the sets count each item
        // once. If items 3 and 4 have the same warning and item 3 stands behind two rows, the line
        // ends with "(Stavki: 2)".
        const auto add = [&](const QString& text, const QList<int>& sequences) {
            if (text.isEmpty())
                return;
            if (!texts.contains(text))
                texts.append(text);
            for (int s : sequences)
                items[text].insert(s);
        };
        for (const QJsonValue& row : m_proposalJson.value(QStringLiteral("rows")).toArray()) {
            if (row.toObject().value(QStringLiteral("special_rule_unmatched")).toBool())
                add(row.toObject().value(QStringLiteral("rule_warning")).toString(), sequencesOf(row.toObject()));
        }
        for (const QJsonValue& q : std::as_const(m_openQuestions)) {
            if (questionOpen(q.toObject()))
                add(q.toObject().value(QStringLiteral("reason")).toString(), {q.toObject().value(QStringLiteral("sequence")).toInt()});
        }
    }
    QStringList lines;
    for (const QString& text : texts)
        lines.append(text + QStringLiteral(" (Stavki: ") + QString::number(items.value(text).size()) + u')');
    m_warnings->setText(lines.join(u'\n'));
    m_warningsBox->setVisible(!lines.isEmpty());
    // New text can change the height needed without any resize event, so the boxes are fitted here
    // too.
    fitTextBoxes();

    m_close->setEnabled(!m_busy);
    m_pdf->setEnabled(!m_busy && (m_statement || inspectionOnly()));
    m_settings->setEnabled(!m_busy && m_statement && !inspectionOnly() && autoPostingOffers(this, &AutoPostingServices::bankAccountSetup));
    m_propose->setEnabled(!m_busy && !inspectionOnly() && m_statement && m_statementValid);
    m_post->setEnabled(canHandBack());
    rebuildTable();
}

// Shrinks the columns to the content's width, but none below its least width. With widths 100,
// 200, 200, least widths 90, 60, 60 and 300 pixels, the first scale is 0.6; the first column would
// get 60 and is fixed at 90. The other two share 210 and get 105 each. Spare room is not handed
// out, as the scale is never above 1.
void BankStatementDialog::shareProposalWidths(QList<ZuvTableColumn>& columns, int contentWidth,
                                              const QHash<QString, QStringList>& whole) const
{
    QFont bold = m_table->font();
    bold.setWeight(QFont::Bold);
    const QFontMetrics header(bold);
    QList<double> least;
    for (const ZuvTableColumn& c : columns) {
        int word = 0;
        // The title is split because a header can wrap between words: only its longest word has to
        // fit. Dates and amounts are measured whole.
        for (const QString& part : c.title.split(u' '))
            word = std::max(word, header.horizontalAdvance(part));
        // The footer's totals are bold too.
        for (const QString& text : whole.value(c.key))
            word = std::max(word, header.horizontalAdvance(text));
        // A header's or a cell's text stands 6 pixels in from each side, beside the grid line.
        least.append(std::min(c.width, double(word + 13)));
    }
    // A column that its share would make narrower than its title keeps the title's width; the
    // others share what is left, in their proportions, until no share is too narrow.
    QList<bool> fixed(columns.size(), false);
    // Each further round needs a newly fixed column, so the loop ends after at most one round more
    // than there are columns. If even the least widths don't fit, the room is taken as 0 and all
    // columns end up fixed.
    for (bool changed = true; changed;) {
        changed = false;
        double room = contentWidth;
        double flexible = 0;
        for (int i = 0; i < columns.size(); ++i) {
            if (fixed[i])
                room -= least[i];
            else
                flexible += columns[i].width;
        }
        const double scale = flexible > 0 ? std::min(1.0, std::max(0.0, room) / flexible) : 1.0;
        for (int i = 0; i < columns.size(); ++i) {
            if (!fixed[i] && columns[i].width * scale < least[i]) {
                fixed[i] = true;
                changed = true;
            }
        }
        // The widths are written only in the last round, because the rounds before it need the
        // original ones to work out the proportions.
        if (!changed) {
            for (int i = 0; i < columns.size(); ++i)
                columns[i].width = fixed[i] ? least[i] : columns[i].width * scale;
        }
    }
}

void BankStatementDialog::rebuildTable()
{
    ZuvTableConfig config;
    config.rowActions = {};
    ZuvTableParams params;
    params.editable = false;
    params.showFooter = true;
    // Rebuilding keeps the selected row by its position; with nothing selected the first row is
    // taken.
    params.selectedIndex = std::max(0, m_table->selectedIndex());
    QList<ZuvTableRow> rows;
    const QList<QJsonObject> shown = shownRows();
    const bool proposal = !m_proposalJson.isEmpty();
    if (!proposal) {
        ZuvTableColumn debit = bankColumn("debit_minor", "Duguje", 120, true);
        ZuvTableColumn credit = bankColumn("credit_minor", "Potražuje", 120, true);
        debit.format = credit.format = [](const QVariant& v) { return std::optional<QString>(money(v)); };
        config.columns = {bankColumn("sequence", "R.br.", 55), bankColumn("partner_name", "Partner", 230),
                          bankColumn("partner_account", "Račun", 185), bankColumn("payment_code", "Šif. pl.", 65),
                          bankColumn("description", "Opis", 280), bankColumn("reference", "Poziv na broj", 175), debit, credit};
        qint64 debits = 0, credits = 0;
        for (const QJsonObject& item : shown) {
            QVariantMap row = item.toVariantMap();
            // The amounts are put back as whole numbers of hundredths, which is what the sums
            // below and the column's format work with.
            row.insert(QStringLiteral("debit_minor"), qint64(item.value(QStringLiteral("debit_minor")).toDouble()));
            row.insert(QStringLiteral("credit_minor"), qint64(item.value(QStringLiteral("credit_minor")).toDouble()));
            debits += row.value(QStringLiteral("debit_minor")).toLongLong();
            credits += row.value(QStringLiteral("credit_minor")).toLongLong();
            rows.append(ZuvTableRow(row));
        }
        // One text per column, in the columns' order: five empty ones bring "Total:" under the
        // reference and the sums under their amounts. A column added or moved above needs the same
        // change here.
        params.footerTexts = QStringList{QString(), QString(), QString(), QString(), QString(), QStringLiteral("Total:"),
                                         money(debits), money(credits)};
    } else {
        ZuvTableColumn date = bankColumn("value_date", "Datum", 100);
        date.format = [](const QVariant& v) { return std::optional<QString>(dayText(v.toString())); };
        ZuvTableColumn document = bankColumn("posting_document", "Dokument", 180);
        document.display = [](const ZuvTableRow& row) {
            const QString glk = row.value(QStringLiteral("glk_document")).toString();
            return std::optional<QString>(glk.isEmpty() ? row.value(QStringLiteral("posting_document")).toString() : glk);
        };
        ZuvTableColumn debit = bankColumn("debit", "Duguje", 130, true);
        ZuvTableColumn credit = bankColumn("credit", "Potražuje", 130, true);
        debit.format = credit.format = [](const QVariant& v) { return std::optional<QString>(salesDisplayMoney(v.toString())); };
        config.columns = {bankColumn("posting_sequence", "R.br.", 55), bankColumn("account", "Konto", 100),
                          bankColumn("partner_code", "Partner", 100), bankColumn("partner_account", "Račun", 185), date,
                          bankColumn("payment_code", "Šif. pl.", 65), bankColumn("description", "Opis", 250), document, debit, credit,
                          bankColumn("control_warning", "Razlog kontrole", 260)};
        // The proposal's columns in their proportions within the content's width (the content less
        // the grid's frame and scroll bar, 1352 pixels at the frame's full 1420), so that "Razlog kontrole"
        // is in sight without scrolling; never narrower than a word of the column's title, a date
        // or an amount it shows, so none is cut: where the window is too narrow for that, it scrolls.
        QHash<QString, QStringList> whole;
        qint64 debits = 0, credits = 0;
        int position = 0;
        for (const QJsonObject& r : shown) {
            QVariantMap row = r.toVariantMap();
            // Numbers the proposal's rows from 1 in the order shown. It isn't the statement item's
            // number, which a row keeps in its source_sequences.
            row.insert(QStringLiteral("posting_sequence"), ++position);
            if (row.value(QStringLiteral("value_date")).toString().isEmpty())
                row.insert(QStringLiteral("value_date"), m_statement ? m_statement->date() : QString());
            // The proposal gives its amounts as text. They are turned into hundredths before
            // adding, so the totals are whole-number sums without rounding.
            debits += BankStatement::money(r.value(QStringLiteral("debit")).toVariant().toString());
            credits += BankStatement::money(r.value(QStringLiteral("credit")).toVariant().toString());
            // Collects the texts exactly as the cells will show them, since the column widths are
            // measured from them. The totals are added after the loop, as they can be wider than
            // any single amount.
            for (const char* key : {"debit", "credit"})
                whole[QLatin1String(key)].append(salesDisplayMoney(r.value(QLatin1String(key)).toVariant().toString()));
            whole[QStringLiteral("value_date")].append(dayText(row.value(QStringLiteral("value_date")).toString()));
            rows.append(ZuvTableRow(row));
        }
        params.footerTexts = QStringList{QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                                         QStringLiteral("Total:"), money(debits), money(credits), QString()};
        whole[QStringLiteral("debit")].append(money(debits));
        whole[QStringLiteral("credit")].append(money(credits));
        shareProposalWidths(config.columns, std::max(1, width() - 28), whole);
    }
    QPointer<BankStatementDialog> self(this);
    // The table keeps these callbacks, so they hold a QPointer and do nothing once the dialog is
    // gone.
    params.onActivate = [self](int index) {
        if (self)
            self->editRules(index);
    };
    // Builds a menu entry from a check and an action, both given as member functions. Each takes
    // the row's position from "__row", so the check and the action mean the same row even though
    // the grid passes a copy of it.
    const auto rowOption = [self](const char* label, bool (BankStatementDialog::*allowed)(int) const,
                                  QCoro::Task<void> (BankStatementDialog::*action)(int)) {
        ZuvTableOption option;
        option.label = QString::fromUtf8(label);
        option.enabled = [self, allowed](const ZuvTableRow& row) -> std::optional<bool> {
            return self && (self.data()->*allowed)(row.value(QStringLiteral("__row")).toInt());
        };
        option.action = [self, action](ZuvTableRow row) -> QCoro::Task<void> {
            if (self)
                co_await (self.data()->*action)(row.value(QStringLiteral("__row")).toInt());
        };
        return option;
    };
    config.options = {rowOption("Kopiraj knjiženja", &BankStatementDialog::canCopyRules, &BankStatementDialog::copyRecognition),
                      rowOption("Nalepi knjiženja", &BankStatementDialog::canPasteRules, &BankStatementDialog::pasteRecognition)};
    // The marks are worked out once for the present state and copied into the colour function.
    // They stay right because each change of the proposal or the choices ends in a redraw, which
    // builds the table again.
    QList<bool> marked;
    for (int i = 0; i < shown.size(); ++i)
        marked.append(rowMarkedIn(shown, i));
    // Rows are matched by their position: the grid hands back copies.
    config.rowColor = [marked](const ZuvTableRow& row, bool selected) -> std::optional<QColor> {
        const int at = row.value(QStringLiteral("__row")).toInt();
        if (at < 0 || at >= marked.size() || !marked[at])
            return std::nullopt;
        return selected ? kMarkedSelected : kMarked;
    };
    // Has to be done before the rows are moved into the table. The colours and the menu entries
    // find their row by this key.
    for (int i = 0; i < rows.size(); ++i)
        rows[i].insert(QStringLiteral("__row"), i);
    m_table->build(std::move(rows), std::move(config), std::move(params));
}

// The program's own message: the entries, one paragraph each, as one selectable text that scrolls
// within its cap; "Zatvori" and Esc close it.
QCoro::Task<void> showBankImportReport(QWidget* parent, QStringList entries)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(parent, [entries](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(QStringLiteral("bankImportReport"));
        dialog->setTitle(QStringLiteral("Uvoz PDF izvoda"));
        dialog->setKeyboardActions(true);
        auto* text = new QLabel(entries.join(QStringLiteral("\n\n")));
        text->setObjectName(QStringLiteral("bankImportReportText"));
        // The entries are shown as plain text, so signs such as "<" in a file name or message
        // appear as they are and aren't read as markup.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        // With its width fixed, the wrapped text has a definite height, which the box then cuts
        // off at 400 pixels with a scroll bar.
        text->setFixedWidth(750);
        text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QScrollArea* box = textBox(text);
        box->setMaximumHeight(400);
        dialog->setContent(box);
        dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    });
    QCoro::Task<QVariant> closing = zuvDialogResult(surface);
    co_await std::move(closing);
}

namespace {

// The statement in the program's sized, titled dialog: on the root navigator, over the whole window
// rather than its parent, not closed by a press beside it. Neither Esc nor the inner window's close
// ends it while it works.
BankStatementDialog* showStatementForm(QWidget* parent, const std::function<BankStatementDialog*()>& make, bool withHelp)
{
    // Filled in by the builder below, which takes the local variables by reference. This relies on
    // showZuvDialog() running the builder before it returns.
    BankStatementDialog* made = nullptr;
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.constrainToParent = false;
    options.useRootNavigator = true;
    showZuvDialog(
        parent,
        [&](ZuvDialogSurface* surface) -> QWidget* {
            made = make();
            // The frame's callbacks can still be called after the form is gone. The guarded
            // pointer makes closing do nothing then, and the last callback gives leave to close.
            QPointer<BankStatementDialog> form(made);
            auto* frame = bankFrame(
                surface, made->session(), made,
                {QStringLiteral("bankStatementFrame"), QStringLiteral("bank.statement"), QStringLiteral("Izvod"), QSizeF(1420, 740), true},
                [form] {
                    if (form)
                        form->escape();
                },
                [form] { return !form || !form->isBusy(); });
            if (withHelp)
                ZuvHelpScope::set(frame, bankHelpTopic(), 9);
            made->attach(frame);
            return frame;
        },
        options);
    return made;
}

// The surface is looked up at once, while the form still stands in it. After the await the form
// may be destroyed, so nothing here touches it again.
QCoro::Task<void> closedOver(BankStatementDialog* form)
{
    QCoro::Task<QVariant> closing = zuvDialogResult(ZuvDialogSurface::of(form));
    co_await std::move(closing);
}

} // namespace

BankStatementDialog* openBankStatement(QWidget* parent, AppSession session, QString statementId, bool allowPosting)
{
    BankStatementDialog* form = showStatementForm(
        parent, [&] { return new BankStatementDialog(std::move(session), std::move(statementId), allowPosting); }, true);
    // Loading begins only when the form is inside its frame, so the title and the date of the
    // statement read have a place to go. The preview below isn't started, as it already has all it
    // shows.
    form->start();
    return form;
}

BankStatementDialog* openBankStatementPreview(QWidget* parent, AppSession session, std::optional<BankStatement> statement,
                                              QString pdfPath, std::optional<QString> message)
{
    return showStatementForm(
        parent,
        [&] { return new BankStatementDialog(std::move(session), std::move(statement), std::move(pdfPath), std::move(message)); },
        false);
}

QCoro::Task<void> showBankStatementPreview(QWidget* parent, AppSession session, std::optional<BankStatement> statement,
                                           QString pdfPath, std::optional<QString> message)
{
    BankStatementDialog* form =
        openBankStatementPreview(parent, std::move(session), std::move(statement), std::move(pdfPath), std::move(message));
    QCoro::Task<void> closing = closedOver(form);
    co_await std::move(closing);
}

QCoro::Task<std::optional<ZuvRecord>> showBankStatement(QWidget* parent, AppSession session, QString statementId, bool allowPosting)
{
    BankStatementDialog* form = openBankStatement(parent, std::move(session), std::move(statementId), allowPosting);
    // The shared holder is taken before waiting, because the form may not exist any more once its
    // dialog is closed. It stays empty if the user closed without handing a proposal over, and the
    // caller then gets no value.
    const std::shared_ptr<std::optional<ZuvRecord>> handed = form->handedBack();
    QCoro::Task<void> closing = closedOver(form);
    co_await std::move(closing);
    co_return *handed;
}

} // namespace zuv
