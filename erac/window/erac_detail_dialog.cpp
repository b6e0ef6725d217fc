/*
 * Shows one electronic invoice as a card with a basic-data tab and an article tab, and runs the
 * operator's steps on it. rebuild turns the state into widgets: coroutines set members such as
 * m_loading, m_busy or m_detail and call it, and it makes the tabs anew. An accept, reject, cancel
 * or storno goes from its button through a question to runAction, which sends the request and
 * loads the detail again. The loading coroutines hold a QPointer to the dialog and stop when a
 * wait outlives it. showEracDetailDialog opens the card first and starts the loads after.
 */
#include "erac/window/erac_detail_dialog.h"

#include "erac/window/erac_article_keys.h"
#include "erac/window/erac_document_posting.h"
#include "erac/window/erac_tab_keys.h"
#include "erac/window/erac_window_support.h"
#include "erac/window/erac_xml_preview.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/desktop/zuv_user_dictionaries.h"
#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "erac/register/erac_zuv_links.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/zuv_async.h"

#include <QCoro/QCoroFuture>

#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_fixed_scroll_bar.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QColor>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QWheelEvent>
#include <QScrollBar>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QDebug>

namespace zuv {

namespace {

// Status codes with their words, in the order basicTab walks them: code 30 is looked up in the raw
// record as st_30. The place in this list also decides between two entries with the same time, as
// the sort there is stable.
const QList<QPair<QString, QString>> kStatuses{{QStringLiteral("30"), QStringLiteral("Poslat")},
    {QStringLiteral("40"), QStringLiteral("Slanje u toku")}, {QStringLiteral("45"), QStringLiteral("Opozvan / otkazan")},
    {QStringLiteral("50"), QStringLiteral("Odobren")}, {QStringLiteral("60"), QStringLiteral("Storniran")},
    {QStringLiteral("70"), QStringLiteral("Greška")}, {QStringLiteral("90"), QStringLiteral("Odbijen")}};

// A viewer set in the EracDetailDesktop service comes first; without the service, or with its
// function left empty, the PDF opens in ZuvPdfDialog. The result can therefore be called without a
// test.
EracDetailDialog::PdfViewer pdfViewer(const QObject* from)
{
    if (const auto* desktop = ZuvServices::find<EracDetailDesktop>(from); desktop && desktop->pdfViewer)
        return desktop->pdfViewer;
    return [](QByteArray pdf, QWidget* context, QString fileName, QString title) {
        return ZuvPdfDialog::open(std::move(pdf), context, std::move(fileName), std::move(title));
    };
}

EracDetailDialog::SaveLocation saveLocation(const QObject* from)
{
    if (const auto* desktop = ZuvServices::find<EracDetailDesktop>(from); desktop && desktop->saveLocation)
        return desktop->saveLocation;
    return [](QWidget* context, const QString& suggested, const QString& filter) {
        return zuvAskSaveFileName(context, QStringLiteral("Sačuvaj"), suggested, filter);
    };
}

// Finds a key whatever its letter case, so ST_30 in the record answers a question for st_30. A
// missing key and a null value both give an empty text.
QString rawValue(const QVariantMap& raw, const QString& key)
{
    for (auto it = raw.begin(); it != raw.end(); ++it)
        if (it.key().toLower() == key.toLower())
            return it.value().isNull() ? QString() : it.value().toString().trimmed();
    return {};
}

// Moves a leading code in brackets behind the name: "(380) Račun" becomes "Račun (380)". A text
// without such a code stays as it is, and a blank one gives the general word Račun.
QString documentTypeTitle(const EracRow& row)
{
    const QString s = row.subjectDisplay().trimmed();
    if (s.isEmpty())
        return QStringLiteral("Račun");
    static const QRegularExpression coded(QStringLiteral("^\\((\\d+)\\)\\s*(.+)$"));
    const auto m = coded.match(s);
    return m.hasMatch() ? m.captured(2).trimmed() + QStringLiteral(" (") + m.captured(1) + u')' : s;
}

// Joins the figures that are there and leaves out the missing ones, so no heading stands without
// its amount. When nothing is given the text is empty, which the basic tab shows as a dash.
QString amountWithVat(const std::optional<ZuvDecimal>& amount, const QString& currency, const QStringList& reasons,
                      const std::optional<ZuvDecimal>& vat10, const std::optional<ZuvDecimal>& vat20)
{
    QStringList parts;
    if (amount)
        parts.append(QStringLiteral("Iznos: ") + ubl::money(amount, currency));
    if (vat10)
        parts.append(QStringLiteral("PDV 10%: ") + ubl::money(vat10, currency));
    if (vat20)
        parts.append(QStringLiteral("PDV 20%: ") + ubl::money(vat20, currency));
    // The exempt part of the amount is named also beside the taxed ones: the amount holds its base.
    if (!reasons.isEmpty())
        parts.append(QStringLiteral("Poresko oslobođenje: ") + reasons.join(QStringLiteral("; ")));
    return parts.join(QStringLiteral("  |  "));
}

constexpr qsizetype kPreviewLineLimit = 1600;
constexpr int kPreviewDepthLimit = 30;

QStringView tagName(QStringView text, qsizetype at, bool* closing)
{
    return erac_window::xmlTagLocalName(text, at, closing);
}

// Every embedded file's content replaced by a note, its tags kept. One pass over the text, so a
// file of many megabytes costs what reading it costs.
QString withoutEmbeddedContent(const QString& text)
{
    static const QString kObject = QStringLiteral("EmbeddedDocumentBinaryObject");
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), 1 << 20));
    // Everything before this position is already in out or was dropped as content. Tags of other
    // elements are passed over without copying, so they go out in one stretch with the next
    // replacement or at the end.
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(u'<'); at >= 0 && at < text.size(); at = text.indexOf(u'<', at + 1)) {
        bool closing = false;
        const bool object = tagName(text, at, &closing).compare(kObject, Qt::CaseInsensitive) == 0;
        if (!object || closing)
            continue;
        const qsizetype openEnd = text.indexOf(u'>', at);
        // A tag that is never closed ends the search, and the rest of the text goes out unchanged
        // below the loop.
        if (openEnd < 0)
            break;
        if (text[openEnd - 1] == u'/') {
            at = openEnd;
            continue;
        }
        // The first closing tag of the same name ends the content.
        qsizetype close = text.indexOf(u'<', openEnd);
        for (; close >= 0; close = text.indexOf(u'<', close + 1)) {
            bool isClosing = false;
            if (tagName(text, close, &isClosing).compare(kObject, Qt::CaseInsensitive) == 0 && isClosing)
                break;
        }
        // Without a closing tag the end of the content is unknown, so the element is left as it
        // stands.
        if (close < 0)
            break;
        // Copies up to and including the '>' of the opening tag, then the note. copied moves to
        // the closing tag, which goes out with the next stretch; what lay between the two is
        // dropped.
        out += QStringView(text).mid(copied, openEnd + 1 - copied);
        out += QStringLiteral("[ugrađeni binarni prilog – otvorite preko dugmeta Prilozi]");
        copied = close;
        at = close;
    }
    out += QStringView(text).mid(copied);
    return out;
}

// A line that is one whole element: <a ...>text</a> with the same name at both ends.
bool wholeElement(QStringView line)
{
    // The second character must begin a name, so a closing tag, a declaration and a comment are
    // turned away here.
    if (line.size() < 2 || line[0] != u'<' || !(line[1].isLetter() || line[1] == u'_'))
        return false;
    qsizetype i = 1;
    while (i < line.size() && (line[i].isLetterOrNumber() || line[i] == u'_' || line[i] == u':' || line[i] == u'.' || line[i] == u'-'))
        ++i;
    const QStringView name = line.mid(1, i - 1);
    const QString closing = QStringLiteral("</") + name.toString() + u'>';
    const qsizetype openEnd = line.indexOf(u'>', i);
    // The closing tag has to begin after the '>' that ends the opening one. For an element a
    // holding 5 the line has 8 characters, the closing tag 4, and the first '>' is at 2: 8 - 4 = 4
    // is past 2, so it counts as whole.
    return openEnd >= 0 && line.endsWith(closing) && line.size() - closing.size() > openEnd;
}

} // namespace

// Breaks the text into lines, then indents them by counting open elements. It does not parse, so a
// text that is no proper XML still gives a preview. With original set the embedded files are shown
// in full.
QStringList EracDetailDialog::xmlPreviewLines(const QString& source, bool original)
{
    const QString text = original ? source : withoutEmbeddedContent(source);
    // Tags one per line: white space between two tags, or two tags that touch, break the line.
    QStringList raw;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'>')
            continue;
        qsizetype j = i + 1;
        while (j < text.size() && text[j].isSpace())
            ++j;
        // A line ends at a '>' that is followed by '<' with at most white space between. An
        // element a with text 5 inside an element r gives three lines: the opening r, the whole of
        // a, and the closing r.
        if (j < text.size() && text[j] == u'<') {
            raw.append(text.mid(begin, i + 1 - begin));
            begin = j;
            i = j - 1;
        }
    }
    raw.append(text.mid(begin));
    QStringList out;
    int depth = 0;
    for (const QString& piece : std::as_const(raw)) {
        for (const QString& part : piece.split(u'\n')) {
            const QString line = part.trimmed();
            if (line.isEmpty())
                continue;
            const bool closing = line.startsWith(QStringLiteral("</"));
            // A closing tag steps back before it is written, so that it stands under its opening
            // tag. The floor of 0 holds when a text closes more than it opened.
            if (closing)
                depth = std::max(0, depth - 1);
            const QString indent(depth * 2, u' ');
            // A long line is cut into pieces with the same indent: 4000 characters give 1600, 1600
            // and 800. The cut takes no regard of words or tags.
            for (qsizetype at = 0; at < line.size(); at += kPreviewLineLimit)
                out.append(indent + line.mid(at, kPreviewLineLimit));
            // Lines that leave the depth as it is: declarations, comments, closing tags (already
            // counted above), self-closed tags and whole elements. Another line beginning with '<'
            // opens a level; plain text does not.
            const bool keeps = line.startsWith(QStringLiteral("<?")) || line.startsWith(QStringLiteral("<!")) || closing
                               || line.endsWith(QStringLiteral("/>")) || wholeElement(line);
            if (!keeps && line.startsWith(u'<'))
                depth = std::min(kPreviewDepthLimit, depth + 1);
        }
    }
    return out;
}

namespace {

// A line's number with either decimal separator (the last of "," and "." decides), blanks and
// non-breaking spaces left out, written with a decimal point.
QString lineNumberText(QString n)
{
    n.remove(QChar(0x00A0));
    n.remove(u' ');
    // With both signs present the later one is the decimal sign and the other groups thousands:
    // 1.234,56 and 1,234.56 both become 1234.56. One kind of sign alone is taken as the decimal
    // sign, so 12,5 becomes 12.5 and 1.234 stays a little over one.
    if (n.contains(u',') && n.contains(u'.')) {
        if (n.lastIndexOf(u',') > n.lastIndexOf(u'.')) {
            n.remove(u'.');
            n.replace(u',', u'.');
        } else {
            n.remove(u',');
        }
    } else {
        n.replace(u',', u'.');
    }
    return n;
}

// The same number as a value; none when it does not read.
std::optional<double> lineNumber(const QString& n)
{
    bool ok = false;
    const double v = lineNumberText(n).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// The line columns that hold amounts (the price has a format of its own).
bool isAmountColumn(const QString& key)
{
    // These keys must match those in kArticleColumns: a column named here is written with
    // formatAmount and summed in the total row.
    return key == u"neto_iznos" || key == u"popust" || key == u"osnovica_pdv" || key == u"pdv_iznos" || key == u"ukupno_sa_pdv";
}

// The same number exactly, for the sums of amounts; zero when it does not read.
ZuvDecimal lineAmount(const QString& n)
{
    const QString text = lineNumberText(n.trimmed());
    if (text.isEmpty() || text == u"-")
        return {};
    try {
        return ZuvDecimal::parse(text);
    } catch (const AppError&) {
        return {};
    }
}

} // namespace

// Writes a rate without needless decimals and with a comma: 20.00 becomes "20 %" and 7,50 becomes
// "7,5 %". Blank or a dash gives a dash, and a text that is no number comes back as it was.
QString EracDetailDialog::formatVatRate(const QString& text)
{
    QString t = text;
    t.remove(u'%');
    t = t.trimmed();
    if (t.isEmpty() || t == u"-")
        return QStringLiteral("-");
    const std::optional<double> v = lineNumber(t);
    if (!v)
        return text;
    // Two fixed decimals put a point in the text, and there the chopping of zeros stops: 100 is
    // written 100.00, loses two zeros, then the bare point, and keeps its own zeros. Without the
    // point 100 would shrink to 1.
    QString written = QString::number(*v, 'f', 2);
    while (written.endsWith(u'0'))
        written.chop(1);
    if (written.endsWith(u'.'))
        written.chop(1);
    return written.replace(u'.', u',') + QStringLiteral(" %");
}

// Goes through ZuvDecimal rather than double, so no binary rounding comes in before the amount is
// written. A text that does not parse is returned unchanged.
QString EracDetailDialog::formatAmount(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == u"-")
        return QStringLiteral("-");
    try {
        return zuvAmountText(ZuvDecimal::parse(lineNumberText(t)));
    } catch (const AppError&) {
        return text;
    }
}

QString EracDetailDialog::formatPrice(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == u"-")
        return QStringLiteral("-");
    ZuvDecimal price;
    try {
        price = ZuvDecimal::parse(lineNumberText(t));
    } catch (const AppError&) {
        return text;
    }
    // Written as the amounts beside it, with two decimals; a price's further places stay while
    // they count (SEF's 100.000000000000 is 100,00, 0.3333 stays).
    QString written = price.toFixed(std::max(2, price.scale()));
    // The length from the point to the end is 3 when two decimals are left, and there the loop
    // stops. toFixed was asked for at least two decimals, so there is a point to find. 2.5000 is
    // cut to 2.50.
    while (written.endsWith(u'0') && written.size() - written.indexOf(u'.') > 3)
        written.chop(1);
    return zuvGroupedAmountText(written);
}

double EracDetailDialog::articleNumber(const QString& text)
{
    const QString n = text.trimmed();
    if (n.isEmpty() || n == u"-")
        return 0;
    return lineNumber(n).value_or(0);
}

// Builds the frame that stays for the dialog's whole life: title row, stacked body, action buttons
// and close button. What depends on the invoice is left to rebuild, and no loading starts here;
// showEracDetailDialog does that once the card is made.
EracDetailDialog::EracDetailDialog(EracRepository repository, EracRow row, std::optional<EracPreparedView> prepared, QWidget* parent)
    : QFrame(parent)
    , m_repository(std::move(repository))
    , m_openedRow(std::move(row))
    , m_prepared(std::move(prepared))
{
    setObjectName(QStringLiteral("eracDetailDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    // Fixed, as the card shows them inside its dialog, so that the title row can end short of the
    // help button: a style gives a window other margins than the card it becomes.
    layout->setContentsMargins(9, 9, 9, 9);
    auto* titleRow = new QHBoxLayout();
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    m_title->setFont(bold);
    m_sefId = new QLabel(this);
    m_sefId->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_sefId);
    zuvLeaveRoomForHelp(titleRow, layout->contentsMargins().right() + frameWidth());
    layout->addLayout(titleRow);
    m_body = new QStackedWidget(this);
    m_message = new QLabel(this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_body->addWidget(m_message);
    // While the detail loads, the busy circle in the middle of the body.
    auto* loadingPage = new ZuvBusyPage(this);
    m_loadingMark = loadingPage->indicator();
    m_loadingMark->setObjectName(QStringLiteral("eracDetailLoading"));
    m_body->addWidget(loadingPage);
    m_tabs = new QTabWidget(this);
    m_body->addWidget(m_tabs);
    layout->addWidget(m_body, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    auto* bottom = new QHBoxLayout();
    // The actions wrap onto further lines where the dialog is too narrow for them.
    ZuvFlowLayout* actions = ZuvFlowLayout::inNewBox(this);
    m_actions = actions->parentWidget();
    m_actions->setObjectName(QStringLiteral("eracDetailActions"));
    // The object name is the text the button starts with, and it stays. button() and the rules in
    // rebuild look a button up by it, so it must not follow the text when rebuild changes that to
    // a loading message.
    const auto addAction = [&](const QString& text, std::function<QCoro::Task<void>()> run) {
        auto* b = new QPushButton(text, m_actions);
        b->setObjectName(text);
        b->setAutoDefault(true);
        // "Prihvati" is the filled one, the other workflow steps tonal, the views outlined.
        using erac_window::EracButtonLook;
        erac_window::setButtonLook(b, text == u"Prihvati"                                                      ? EracButtonLook::Filled
                                      : (text == u"Odbij" || text == u"Otkaži" || text == u"Storniraj") ? EracButtonLook::Tonal
                                                                                                         : EracButtonLook::Outlined);
        actions->addWidget(b);
        m_actionButtons.append(b);
        // The returned task is dropped: a QCoro task starts at once and runs on without its Task
        // object. Each action tests m_busy at its own start, so a click that comes while a request
        // runs ends there.
        connect(b, &QPushButton::clicked, this, [run] { run(); });
    };
    addAction(QStringLiteral("PDF sa SEF-a"), [this] { return showPdf(); });
    addAction(QStringLiteral("UBL / XML"), [this] { return showXml(); });
    addAction(QStringLiteral("Prilozi"), [this] { return showAttachments(); });
    addAction(QStringLiteral("Prihvati"), [this] { return acceptReject(true); });
    addAction(QStringLiteral("Odbij"), [this] { return acceptReject(false); });
    addAction(QStringLiteral("Otkaži"), [this] { return cancel(); });
    addAction(QStringLiteral("Storniraj"), [this] { return storno(); });
    bottom->addWidget(m_actions, 1);
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_close->setObjectName(QStringLiteral("Zatvori"));
    m_close->setAutoDefault(true);
    // While a request runs the dialog stays open, so that its outcome can still be told; Escape is
    // held to the same rule.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            emit closeRequested();
    });
    // At the right end also while the bar is hidden (loading, a failed load).
    bottom->addWidget(m_close, 0, Qt::AlignRight | Qt::AlignBottom);
    layout->addLayout(bottom);
    // The keys go where the tab shown is worked: the lines' grid, else the tab bar, whose current
    // tab then shows the focus.
    new EracTabKeys(this, [this](int step) {
        const int count = m_tabs->count();
        if (m_body->currentWidget() != m_tabs || count < 2)
            return;
        // Adding count before the remainder keeps the index from going negative: with two tabs,
        // tab 0 and step -1 give (0 - 1 + 2) % 2 = 1.
        m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + count) % count);
        // Index 1 is the article tab, as rebuild adds it second. m_articles is null when the
        // invoice has no lines, and the tab bar takes the keys then.
        if (m_tabs->currentIndex() == 1 && m_articles)
            m_articles->setFocus(Qt::TabFocusReason);
        else
            m_tabs->tabBar()->setFocus(Qt::TabFocusReason);
    });
    rebuild();
}

EracDetailDialog::~EracDetailDialog()
{
    m_closed = true;
}

// The detail's own row wins over the listed one as soon as it is read, so the title, the status
// rules and the requests follow a status that changed since the list was filled.
EracRow EracDetailDialog::row() const
{
    return m_detail ? m_detail->row : m_openedRow;
}

QPushButton* EracDetailDialog::button(const QString& text) const
{
    return findChild<QPushButton*>(text);
}

QString EracDetailDialog::statusCode() const
{
    return row().status.trimmed().toUpper();
}

// Falls back to the status field when the row has no status text, so a rule written on words still
// has something to compare.
QString EracDetailDialog::statusWord() const
{
    const EracRow r = row();
    return (r.statusText.isEmpty() ? r.status : r.statusText).trimmed().toLower();
}

// A received invoice can be answered while it stands at Poslat. Code or word is enough, so a row
// that carries the word in place of the code passes too.
bool EracDetailDialog::canAcceptReject() const
{
    return row().direction == u"IN" && (statusCode() == u"30" || statusWord() == u"poslat");
}

// For documents that are not incoming: no status at all, code 40 (sending) or 70 (error), or a
// word that contains one of the named parts. "Slanje u toku" passes by slanje; "Poslat" contains
// none of them and is a case for canStorno.
bool EracDetailDialog::canCancel() const
{
    const QString code = statusCode();
    const QString word = statusWord();
    return row().direction != u"IN"
           && (code.isEmpty() || code == u"40" || code == u"70" || word.contains(QStringLiteral("novo"))
               || word.contains(QStringLiteral("nacrt")) || word.contains(QStringLiteral("slanje")) || word.contains(QStringLiteral("greška")));
}

// Here the words must match whole, so a longer text that merely mentions one of them does not open
// the storno. Codes 45 (Opozvan / otkazan) and 60 (Storniran) are not listed, so a document
// already withdrawn is not offered it by its code.
bool EracDetailDialog::canStorno() const
{
    const QString code = statusCode();
    const QString word = statusWord();
    return row().direction != u"IN"
           && (code == u"30" || code == u"50" || code == u"90" || word == u"poslat" || word == u"odobren" || word == u"odbijen");
}

// Gives the basic tab as text, one "label: value" line per row, read back from the labels
// themselves. It leans on each eracInfoLabel being created before its eracInfoValue, as basicTab
// does; a value that came first would have no line to join.
QString EracDetailDialog::infoText() const
{
    QStringList lines;
    if (!m_tabs->count())
        return m_message->text();
    const QWidget* basic = m_tabs->widget(0);
    for (const QLabel* label : basic->findChildren<QLabel*>()) {
        if (label->objectName() == u"eracInfoLabel")
            lines.append(label->text());
        else if (label->objectName() == u"eracInfoValue")
            lines.last() += QStringLiteral(": ") + label->text();
    }
    return lines.join(u'\n');
}

// Sets m_loading and draws the busy page, reads the detail, then draws again with the result or
// the error. m_loading has to be cleared before the last rebuild, or the busy page would stay.
QCoro::Task<void> EracDetailDialog::load(bool force)
{
    QPointer<EracDetailDialog> self(this);
    m_loading = true;
    m_loadError.clear();
    rebuild();
    // A draft is shown as it was read; SEF knows nothing of it yet.
    if (m_prepared) {
        m_detail = m_prepared->detail;
        m_loading = false;
        rebuild();
        co_return;
    }
    try {
        EracDetail d = co_await m_repository.detail(force, m_openedRow);
        if (!self)
            co_return;
        // The server's record may carry other posting links than the listed row: the lists
        // that show them are told.
        notifyEracPostingLinkChange(m_repository.session(), m_openedRow, d.row);
        // Moved only after the call above, which still reads d.row.
        m_detail = std::move(d);
        // The right to link articles is asked anew with each detail read; without it linkArticle
        // returns at once and its button is disabled.
        const bool canLink = co_await m_repository.currentCanPoveziArtikle();
        if (!self)
            co_return;
        m_canLink = canLink;
    } catch (const AppError& e) {
        if (!self)
            co_return;
        m_loadError = e.message();
    }
    m_loading = false;
    rebuild();
}

// Draws the whole card from the members and may be called again and again. It drops both tabs, so
// the first one comes to the front; callers that want another set it afterwards, as linkArticle
// and loadDocumentNames do.
void EracDetailDialog::rebuild()
{
    const EracRow r = row();
    const bool inbound = r.direction == u"IN";
    m_title->setText((inbound ? QStringLiteral("Ulazni računi") : QStringLiteral("Izlazni računi")) + QStringLiteral(" - ")
                     + documentTypeTitle(r) + QStringLiteral(": ") + r.invoiceNo);
    m_sefId->setText(QStringLiteral("SEF ID: ") + r.invoiceId);
    while (m_tabs->count()) {
        // removeTab takes the page out but does not delete it. deleteLater frees it once control
        // is back in the event loop, so a signal handler of a widget on the page can still finish.
        QWidget* w = m_tabs->widget(0);
        m_tabs->removeTab(0);
        w->deleteLater();
    }
    m_articles = nullptr;
    m_loadingMark->setRunning(m_loading);
    if (m_loading) {
        m_body->setCurrentWidget(m_loadingMark->parentWidget());
    } else if (!m_loadError.isEmpty()) {
        m_message->setText(QStringLiteral("Greška: ") + m_loadError);
        m_body->setCurrentWidget(m_message);
    } else {
        m_tabs->addTab(basicTab(), QStringLiteral("Osnovno"));
        m_tabs->addTab(articlesTab(), QStringLiteral("Artikli"));
        m_body->setCurrentWidget(m_tabs);
    }
    m_actions->setVisible(!m_loading && m_loadError.isEmpty());
    const bool draft = draftMode();
    // First whether the button is seen, then whether it can be pressed. The step buttons are
    // hidden when the status does not allow them, and shown but disabled when the operator lacks
    // the right. A draft keeps its three view buttons, with the PDF disabled.
    const QMap<QString, std::pair<bool, bool>> rules{
        {QStringLiteral("PDF sa SEF-a"), {true, !m_pdfLoading && !draft}},
        {QStringLiteral("UBL / XML"), {true, true}},
        {QStringLiteral("Prilozi"), {true, !m_attachmentsLoading}},
        {QStringLiteral("Prihvati"), {!draft && canAcceptReject(), m_repository.canAcceptReject()}},
        {QStringLiteral("Odbij"), {!draft && canAcceptReject(), m_repository.canAcceptReject()}},
        // Cancelling at SEF is a storno right too.
        {QStringLiteral("Otkaži"), {!draft && canCancel(), m_repository.canStorno()}},
        {QStringLiteral("Storniraj"), {!draft && canStorno(), m_repository.canStorno()}},
    };
    QPushButton* pdf = button(QStringLiteral("PDF sa SEF-a"));
    QPushButton* attachments = button(QStringLiteral("Prilozi"));
    // A finished download gives its button back before the rules below decide its state.
    if (!m_pdfLoading)
        ZuvButtonBusy::set(pdf, false);
    if (!m_attachmentsLoading)
        ZuvButtonBusy::set(attachments, false);
    // A name missing from the rules gives a pair of false values, so a new button stays hidden
    // until it has a rule. m_busy disables them all while a request runs, whatever the rule says.
    for (QPushButton* b : std::as_const(m_actionButtons)) {
        const auto rule = rules.value(b->objectName());
        b->setVisible(rule.first);
        b->setEnabled(!m_busy && rule.second);
    }
    pdf->setText(m_pdfLoading ? QStringLiteral("SEF priprema / preuzima PDF...") : QStringLiteral("PDF sa SEF-a"));
    attachments->setText(m_attachmentsLoading ? QStringLiteral("Preuzimanje priloga...") : QStringLiteral("Prilozi"));
    ZuvButtonBusy::set(pdf, m_pdfLoading);
    ZuvButtonBusy::set(attachments, m_attachmentsLoading);
    m_close->setEnabled(!m_busy);
}

// Builds the label and value grid from row() and, once read, m_detail; each row of it is placed
// through rowIndex. infoText reads this page back by the labels' object names, so a new row needs
// the same two names to appear there.
QWidget* EracDetailDialog::basicTab()
{
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    // Its bar stands whether or not there is more to see.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget();
    auto* grid = new QGridLayout(content);
    // The labels stand in a column of one width, 165; a longer label wraps within it.
    grid->setColumnMinimumWidth(0, 165);
    grid->setColumnStretch(1, 1);
    const auto labelCell = [content](const QString& text) {
        auto* l = new QLabel(text, content);
        l->setObjectName(QStringLiteral("eracInfoLabel"));
        l->setStyleSheet(QStringLiteral("background:#eeeeee;font-weight:600;padding:4px;"));
        l->setFixedWidth(165);
        l->setWordWrap(true);
        return l;
    };
    int rowIndex = 0;
    const auto add = [&](const QString& label, const QString& value, bool bold, const QString& color = {}) {
        QLabel* l = labelCell(label);
        auto* v = new QLabel(value.trimmed().isEmpty() ? QStringLiteral("-") : value, content);
        v->setObjectName(QStringLiteral("eracInfoValue"));
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setWordWrap(true);
        QString style = QStringLiteral("padding:4px;");
        if (bold)
            style += QStringLiteral("font-weight:bold;");
        if (!color.isEmpty())
            style += QStringLiteral("color:") + color + u';';
        v->setStyleSheet(style);
        grid->addWidget(l, rowIndex, 0);
        grid->addWidget(v, rowIndex, 1);
        ++rowIndex;
    };
    const EracRow r = row();
    const bool inbound = r.direction == u"IN";
    // Status history: newest first.
    struct Entry
    {
        QString label;
        QString stamp;
        QString key;
        int order;
    };
    QList<Entry> history;
    for (int i = 0; i < kStatuses.size(); ++i) {
        const QString stamp = rawValue(r.raw, QStringLiteral("st_") + kStatuses[i].first);
        QString digits;
        for (QChar c : stamp)
            if (c.isDigit())
                digits.append(c);
        if (stamp.isEmpty() || digits.size() < 8)
            continue;
        // The first 14 digits make the sort key: 2024-03-05T10:20:30 gives 20240305102030.
        // Comparing them as text works as long as the stamps begin with the year; fractions of a
        // second behind them are cut off.
        history.append({kStatuses[i].second, stamp, digits.left(14), i});
    }
    // Stable, so entries with the same key keep the order of kStatuses. A date without a time is a
    // shorter text and sorts below a full stamp of the same day.
    std::stable_sort(history.begin(), history.end(), [](const Entry& a, const Entry& b) { return a.key > b.key; });
    // The colour comes from the words of the present status, not from the history: blue for an
    // approved document, red for a rejected one or a storno, else none.
    const QString lowered = (r.status + u' ' + (r.statusText.isEmpty() ? r.status : r.statusText)).toLower();
    const QString color = lowered.contains(QStringLiteral("odobren")) ? QStringLiteral("#1976D2")
                          : (lowered.contains(QStringLiteral("odbij")) || lowered.contains(QStringLiteral("odba")) || lowered.contains(QStringLiteral("storn")))
                              ? QStringLiteral("#D32F2F")
                              : QString();
    if (!history.isEmpty()) {
        QStringList lines;
        for (int i = 0; i < history.size(); ++i) {
            const QString line = history[i].label + QStringLiteral(" – ") + EracRow::formatDateTime(history[i].stamp);
            lines.append(i == 0 ? QStringLiteral("<b style=\"color:%1\">%2</b>").arg(color.isEmpty() ? QStringLiteral("black") : color, line.toHtmlEscaped())
                                : line.toHtmlEscaped());
        }
        QLabel* l = labelCell(QStringLiteral("Status"));
        auto* v = new QLabel(lines.join(QStringLiteral("<br>")), content);
        v->setObjectName(QStringLiteral("eracInfoValue"));
        v->setTextFormat(Qt::RichText);
        v->setStyleSheet(QStringLiteral("padding:4px;"));
        grid->addWidget(l, rowIndex, 0);
        grid->addWidget(v, rowIndex, 1);
        ++rowIndex;
    } else if (!r.lastModified.isEmpty()) {
        add(QStringLiteral("Status"), (r.statusText.isEmpty() ? r.status : r.statusText) + QStringLiteral(" – ") + r.lastModified, true, color);
    }
    if (!r.comment.trimmed().isEmpty())
        add(QStringLiteral("Komentar"), r.comment.trimmed(), false);
    add(inbound ? QStringLiteral("Dobavljač") : QStringLiteral("Kupac"), r.partnerName, true);
    add(QStringLiteral("PIB"), r.pib, false);
    // m_documentNames is empty until loadDocumentNames has finished; that method then rebuilds the
    // card, and these rows get their names.
    const QMap<QString, QString> links = eracZuvLinks(r.raw, m_documentNames);
    for (auto it = links.begin(); it != links.end(); ++it)
        add(it.key(), it.value(), true);
    if (m_detail && !m_detail->partnerAddress.trimmed().isEmpty())
        add(QStringLiteral("Adresa"), m_detail->partnerAddress.trimmed(), false);
    add(QStringLiteral("Datum izdavanja"), r.issueDate, false);
    add(QStringLiteral("Datum prometa"), r.supplyDate, false);
    add(QStringLiteral("Datum dospeća"), r.dueDate, false);
    const QString code = r.taxPointCode.trimmed();
    const QString date = r.taxObligationDate.trimmed();
    // An empty code and 0 both mean that there is no obligation. Otherwise code 35 with the date
    // 05.03.2024 is written "(35) - 05.03.2024", and without a date just "(35)".
    add(QStringLiteral("Poreska obaveza"),
        !code.isEmpty() && code != u"0" ? (date.isEmpty() ? QStringLiteral("(%1)").arg(code) : QStringLiteral("(%1) - %2").arg(code, date))
                                        : QStringLiteral("nema poreske obaveze"),
        true);
    const EracAmounts a = m_detail ? m_detail->amounts : EracAmounts{};
    const bool hasAdvances = m_detail && !m_detail->advances.isEmpty();
    // The detail's amounts are preferred, as they carry the VAT split; when it holds none of the
    // three, the row's own amount text is shown.
    const QString amount = (a.taxInclusiveAmount || a.vat10 || a.vat20)
                               ? amountWithVat(a.taxInclusiveAmount, a.currency, a.exemptionReasons, a.vat10, a.vat20)
                               : r.amountText();
    add(QStringLiteral("Iznos"), amount, !hasAdvances);
    if (a.hasReducedTotals)
        add(QStringLiteral("Za uplatu"), amountWithVat(a.payableAmount, a.currency, a.reducedExemptionReasons, a.reducedVat10, a.reducedVat20), true);
    if (m_detail) {
        for (int i = 0; i < m_detail->advances.size(); ++i) {
            const EracAdvance& adv = m_detail->advances[i];
            QStringList parts;
            parts.append(adv.number + (adv.date.isEmpty() ? QString() : QStringLiteral(" (") + adv.date + u')'));
            if (adv.grossAmount)
                parts.append(QStringLiteral("Ukupno: ") + ubl::money(adv.grossAmount, adv.currency));
            // One line per tax group of the advance; its total is the base plus the tax, added as
            // decimals: 1000.00 and 200.00 give 1200.00.
            for (const EracAdvanceTax& t : adv.taxes)
                parts.append(QStringLiteral("%1 • %2%  |  Osnovica: %3  |  PDV: %4  |  Ukupno: %5")
                                 .arg(t.categoryId, t.percent.toFixed(0), ubl::money(t.taxableAmount, adv.currency),
                                      ubl::money(t.taxAmount, adv.currency), ubl::money(t.taxableAmount + t.taxAmount, adv.currency)));
            add(m_detail->advances.size() == 1 ? QStringLiteral("Avansni račun") : QStringLiteral("Avansni račun %1").arg(i + 1),
                parts.join(u'\n'), false);
        }
        for (const auto& [label, value] : m_detail->references)
            add(label, value, false);
        if (!m_detail->remote.isEmpty()) {
            // The server's own record, for support: collapsed, so it does not stand among the invoice's data.
            auto* divider = new QFrame(content);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Sunken);
            grid->addWidget(divider, rowIndex++, 0, 1, 2);
            auto* toggle = new QToolButton(content);
            toggle->setObjectName(QStringLiteral("eracTechnicalToggle"));
            toggle->setText(QStringLiteral("SEF tehnički podaci"));
            toggle->setCheckable(true);
            toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            // The program's own marks: a chevron while closed, pointing down while open.
            toggle->setIcon(zuvIcon(ZuvIcon::ChevronRight));
            toggle->setAutoRaise(true);
            toggle->setStyleSheet(QStringLiteral("font-weight:600;"));
            auto* technical = new QPlainTextEdit(technicalJson(m_detail->remote), content);
            technical->setObjectName(QStringLiteral("eracTechnical"));
            technical->setReadOnly(true);
            technical->setTabChangesFocus(true);
            technical->setMaximumHeight(120);
            technical->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            technical->hide();
            // technical is the context object, so the connection ends with it and the lambda does
            // not meet a deleted text box.
            QObject::connect(toggle, &QToolButton::toggled, technical, [toggle, technical](bool open) {
                toggle->setIcon(zuvIcon(open ? ZuvIcon::ExpandMore : ZuvIcon::ChevronRight));
                technical->setVisible(open);
            });
            grid->addWidget(toggle, rowIndex++, 0, 1, 2);
            grid->addWidget(technical, rowIndex++, 0, 1, 2);
        }
    }
    grid->setRowStretch(rowIndex, 1);
    scroll->setWidget(content);
    return scroll;
}

QString EracDetailDialog::technicalJson(const QJsonObject& remote)
{
    // Qt indents by four blanks a level; the section shows two.
    QStringList lines = QString::fromUtf8(QJsonDocument(remote).toJson(QJsonDocument::Indented)).split(u'\n');
    for (QString& line : lines) {
        qsizetype blanks = 0;
        while (blanks < line.size() && line.at(blanks) == u' ')
            ++blanks;
        // Half of the leading blanks go: a line with 8 blanks loses 8 - 8 / 2 = 4 and keeps 4.
        // Blanks inside the line, as in a text value, are not touched.
        line.remove(0, blanks - blanks / 2);
    }
    // The indented form ends with a line break, which the split turns into an empty last line.
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines.join(u'\n');
}

QString EracDetailDialog::unitText(const QString& code, const QMap<QString, QString>& labels)
{
    // The labels are looked up by the upper-case code. A code without a label is shown as the
    // invoice wrote it, so the column is not left blank for an unknown unit.
    const QString label = labels.value(code.trimmed().toUpper()).toUpper().trimmed();
    return label.isEmpty() ? code : label;
}

// The unit labels come on their own; the article grid shows them once they are there, and keeps
// the codes when they do not come.
QCoro::Task<void> EracDetailDialog::loadUnitLabels()
{
    QPointer<EracDetailDialog> self(this);
    QFuture<QMap<QString, QString>> labels = m_repository.unitMeasureLabels();
    co_await labels;
    if (!self || labels.isCanceled() || labels.resultCount() == 0)
        co_return;
    m_unitLabels = labels.result();
    // No grid to update now; articlesTab reads m_unitLabels itself when it builds one.
    if (!m_articles || !m_detail)
        co_return;
    // The place of jm in kArticleColumns, counted from 0. The one column that may be left out,
    // valuta_cene, comes after it, so the number holds either way; a column added before it would
    // change it.
    const int column = 5; // "JM"
    // The grid has one row more than there are lines; the second test keeps the total row out.
    for (int r = 0; r < m_articles->rowCount() && r < m_detail->lines.size(); ++r)
        if (QTableWidgetItem* item = m_articles->item(r, column))
            item->setText(unitText(m_detail->lines[r].value(QStringLiteral("jm")), m_unitLabels));
}

// The legacy document names come from the firm's ZUV.INI; without them the posting-link row
// names the kinds by their codes.
QCoro::Task<void> EracDetailDialog::loadDocumentNames()
{
    QPointer<EracDetailDialog> self(this);
    const ZuvDesktopSession session = zuvDesktopSession(m_repository.session());
    QHash<QString, QString> names;
    try {
        // The lambda holds its own copy of the session and touches no member, so it can go on if
        // the dialog is closed meanwhile.
        QFuture<QHash<QString, QString>> reading = runAsync([session] { return eracDocumentNamesFromIni(ZuvUserDictionaries::load(session).settings()); });
        co_await reading;
        names = reading.result();
    } catch (const std::exception&) {
        co_return; // the kinds keep their codes
    }
    if (!self || names == m_documentNames)
        co_return;
    m_documentNames = names;
    // load rebuilds the card when it ends and will use the names just stored.
    if (m_loading)
        co_return;
    // rebuild puts the first tab in front, so the operator's tab is remembered and set again. With
    // no tabs, after a failed load, the index is -1 and becomes 0.
    const int shown = m_tabs->currentIndex();
    rebuild();
    m_tabs->setCurrentIndex(std::max(0, shown));
}

namespace {

struct ArticleColumn
{
    const char* key;
    const char* heading;
    int width;
    bool right;
};

// The order here is the order on screen. The keys are used elsewhere by name (isAmountColumn, the
// cell texts, the total row, the link click), and loadUnitLabels counts on jm being the sixth
// entry.
const ArticleColumn kArticleColumns[] = {{"rbr", "R.br.", 52, false}, {"sifra", "Šifra", 82, false}, {"zuv_sifra", "ZUV šifra", 86, false},
    {"naziv", "Naziv", 190, false}, {"kolicina", "Količina", 82, true}, {"jm", "JM", 58, false}, {"cena", "Cena bez PDV", 110, true},
    {"valuta_cene", "Valuta", 72, false}, {"neto_iznos", "Neto iznos", 105, true}, {"popust", "Popust", 85, true},
    {"osnovica_pdv", "Osnovica PDV", 112, true}, {"pdv_stopa", "Stopa PDV", 90, true}, {"pdv_iznos", "Iznos PDV", 100, true},
    {"ukupno_sa_pdv", "Ukupno sa PDV", 120, true}};

// The lines' one price currency, upper-cased: every line has it and none differs.
std::optional<QString> commonCurrency(const QList<EracLine>& lines)
{
    // RSD and rsd give RSD; RSD and EUR give none, and so does one line without a currency. An
    // empty list gives none as well.
    std::optional<QString> common;
    for (const EracLine& l : lines) {
        const QString c = l.value(QStringLiteral("valuta_cene")).trimmed().toUpper();
        if (c.isEmpty() || c == u"-" || (common && *common != c))
            return std::nullopt;
        common = c;
    }
    return common;
}


} // namespace

// Builds the grid anew on each rebuild and sets m_articles, which the tab keys, loadUnitLabels and
// linkArticle use. Grid row r shows line r of m_detail, with the total row after them; linkArticle
// relies on that match, so the grid must not be sorted.
QWidget* EracDetailDialog::articlesTab()
{
    const QList<EracLine> lines = m_detail ? m_detail->lines : QList<EracLine>();
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    if (lines.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("U XML dokumentu nema stavki artikala/usluga."), page);
        none->setObjectName(QStringLiteral("eracArticlesEmpty"));
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none, 1);
        m_articles = nullptr;
        return page;
    }
    // One price currency for every line goes into the total row instead of a column of its own.
    const std::optional<QString> currency = commonCurrency(lines);
    QList<ArticleColumn> columns;
    for (const ArticleColumn& c : kArticleColumns)
        if (!(currency && QLatin1String(c.key) == QLatin1String("valuta_cene")))
            columns.append(c);
    auto* table = new QTableWidget(int(lines.size()) + 1, int(columns.size()), page);
    table->setObjectName(QStringLiteral("eracArticlesGrid"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->verticalHeader()->hide();
    // EracArticleKeys counts with the same 40 pixels for paging and for scrolling a line into
    // view, so the two change together.
    table->verticalHeader()->setDefaultSectionSize(40);
    table->setStyleSheet(QStringLiteral("QTableWidget::item:selected{background:#1E88E5;color:white;}"
                                        "QHeaderView::section{background:#e0e0e0;border:none;border-right:1px solid #c8c8c8;"
                                        "border-bottom:1px solid #c8c8c8;padding:0 4px;}"));
    // The header stands out from the lines: bold, a little larger, on grey, 36 high.
    QFont headerFont = table->horizontalHeader()->font();
    headerFont.setBold(true);
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.1);
    table->horizontalHeader()->setFont(headerFont);
    table->horizontalHeader()->setFixedHeight(36);
    QStringList headers;
    for (const ArticleColumn& c : columns)
        headers.append(QString::fromUtf8(c.heading));
    table->setHorizontalHeaderLabels(headers);
    // Each heading carries the header's type and its column's side itself: the grid's style sheet
    // paints the sections and would otherwise set them in the lines' plain type, centred.
    for (int c = 0; c < columns.size(); ++c) {
        QTableWidgetItem* heading = table->horizontalHeaderItem(c);
        heading->setFont(headerFont);
        heading->setTextAlignment((columns[c].right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    QFont bold = table->font();
    bold.setBold(true);
    for (int r = 0; r < lines.size(); ++r)
        for (int c = 0; c < columns.size(); ++c) {
            const QString key = QString::fromLatin1(columns[c].key);
            const QString value = lines[r].value(key).trimmed();
            QString text = value.isEmpty() ? QStringLiteral("-") : value;
            // The dash for an empty value is set before these branches. An empty amount keeps it,
            // while formatPrice and formatVatRate give the same dash on their own.
            if (key == u"jm")
                text = value.isEmpty() ? QStringLiteral("-") : unitText(value, m_unitLabels);
            else if (key == u"pdv_stopa")
                text = formatVatRate(value);
            else if (key == u"cena")
                text = formatPrice(value);
            else if (isAmountColumn(key) && !value.isEmpty())
                text = formatAmount(value);
            else if (key == u"zuv_sifra")
                text = value; // an unlinked article shows nothing to link yet
            auto* item = new QTableWidgetItem(text);
            if (columns[c].right)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    // The total row closes the list; it is not a line and cannot be selected.
    const int totalRow = int(lines.size());
    for (int c = 0; c < columns.size(); ++c) {
        const QString key = QString::fromLatin1(columns[c].key);
        QString text;
        // The total's caption stands in the price column, as prices are not summed. One common
        // currency is named here, since its own column is then gone.
        if (key == u"cena") {
            text = currency ? QStringLiteral("Ukupno (%1):").arg(*currency) : QStringLiteral("Ukupno:");
        } else if (isAmountColumn(key)) {
            // Added exactly, from the lines' own texts and not from the formatted cells. A value
            // that is missing or unreadable counts as zero.
            ZuvDecimal sum;
            for (const EracLine& l : lines)
                sum = sum + lineAmount(l.value(key));
            text = zuvAmountText(sum);
        }
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled);
        item->setFont(bold);
        item->setBackground(QColor(0xee, 0xee, 0xee));
        if (columns[c].right)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(totalRow, c, item);
    }
    for (int c = 0; c < columns.size(); ++c)
        table->setColumnWidth(c, columns[c].width);
    // Past the last column the grid stays empty; no column is widened to fill it.
    table->horizontalHeader()->setStretchLastSection(false);
    // A rebuild keeps the chosen line by its index. This runs before currentCellChanged is
    // connected, so it does not write m_selectedArticle back.
    if (m_selectedArticle >= 0 && m_selectedArticle < lines.size())
        table->selectRow(m_selectedArticle);
    // A child of the table, so it is deleted with it and a rebuild leaves no old filter behind.
    // lineCount leaves the total row out, and so the keys stop at the last line.
    auto* keys = new EracArticleKeys(table);
    keys->lineCount = int(lines.size());
    QPointer<QTableWidget> guard(table);
    keys->select = [this, guard](int index) {
        if (!guard)
            return;
        m_selectedArticle = index;
        // Choosing the line would let the grid jump to it by itself; it stays put for the glide.
        const int from = guard->verticalScrollBar()->value();
        guard->selectRow(index);
        guard->verticalScrollBar()->setValue(from);
        // ScrollPerPixel, set below, makes the scroll bar's value a pixel count, as reveal
        // expects.
        EracArticleKeys::reveal(guard, index);
    };
    // Key presses reach the table and wheel events its viewport, so the filter has to sit on both.
    table->installEventFilter(keys);
    table->viewport()->installEventFilter(keys);
    // The vertical scrollbar sits in its own gutter at the right edge, which sideways scrolling
    // does not move.
    table->verticalScrollBar()->setObjectName(QStringLiteral("eracArticlesVerticalScrollbar"));
    table->verticalScrollBar()->setFixedWidth(14);
    // The gutter shows the program's fixed bar over the grid's own: a faint track and a thumb of
    // at least 36 however many lines there are; it moves the grid by pixels, as the keys do.
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    auto* fixedBar = new ZuvFixedScrollBar(ZuvFixedScrollBar::Style::List, table->verticalScrollBar());
    fixedBar->setObjectName(QStringLiteral("eracArticlesFixedScrollBar"));
    fixedBar->setAutoFillBackground(true); // the grid's own bar stays unseen beneath it
    fixedBar->placeIn(table->verticalScrollBar()->parentWidget(), 0, 0, 0);
    connect(table, &QTableWidget::currentCellChanged, this, [this, totalRow, guard](int row, int, int previous, int) {
        // A click on the total row keeps the line that was selected.
        if (!guard)
            return;
        if (row == totalRow) {
            // previous is -1 when nothing was chosen before, and the first line is taken then.
            // selectRow raises this signal once more with that row, and the second pass stores it.
            guard->selectRow(std::max(0, previous));
            return;
        }
        if (row >= 0)
            m_selectedArticle = row;
    });
    // The "ZUV šifra" cell of a received invoice's line opens the link when linking is allowed;
    // anywhere else a click only selects the line.
    int zuvColumn = -1;
    for (int c = 0; c < columns.size(); ++c)
        if (QLatin1String(columns[c].key) == QLatin1String("zuv_sifra"))
            zuvColumn = c;
    connect(table, &QTableWidget::cellClicked, this, [this, zuvColumn, totalRow](int row, int column) {
        // this-> is needed because the parameter row hides the method of that name. The total row
        // has a cell in this column too and is left out.
        if (column == zuvColumn && row < totalRow && this->row().direction == u"IN" && m_repository.canPoveziArtikle() && m_canLink && !m_busy)
            linkArticle();
    });
    m_articles = table;
    layout->addWidget(table, 1);
    auto* link = new QPushButton(QStringLiteral("Poveži sa ZUV šifrom"), page);
    link->setObjectName(QStringLiteral("eracLinkArticle"));
    link->setVisible(row().direction == u"IN");
    link->setEnabled(m_canLink && !m_busy && !lines.isEmpty());
    connect(link, &QPushButton::clicked, this, [this] { linkArticle(); });
    layout->addWidget(link, 0, Qt::AlignLeft);
    return page;
}

// Ties the chosen line's article to a code from the goods list: checks the right, fills an empty
// local list, lets the operator pick, saves, and then changes the one line in memory. Leaving the
// picker without a choice ends it silently.
QCoro::Task<void> EracDetailDialog::linkArticle()
{
    // The last test turns the total row away, whose index equals the number of lines.
    if (m_busy || !m_canLink || !m_detail || !m_articles || m_articles->currentRow() < 0
        || m_articles->currentRow() >= m_detail->lines.size())
        co_return;
    QPointer<EracDetailDialog> self(this);
    const int index = m_articles->currentRow();
    m_selectedArticle = index;
    // A copy, so that the code picked after the waits below is saved for the line the operator
    // started from.
    const EracLine line = m_detail->lines.value(index);
    // The server's answer now, not the one the dialog opened with.
    QCoro::Task<bool> asking = m_repository.currentCanPoveziArtikle();
    const bool allowed = co_await asking;
    if (!self)
        co_return;
    if (!allowed) {
        co_await showError(QStringLiteral("Povezivanje artikla nije dozvoljeno"),
                           QStringLiteral("Operater nema ovlašćenje: poveže artikle sa šifrom iz ZUV-a."));
        co_return;
    }
    // The firm's goods code list, at the code the line is linked to now.
    const SifarnikRepository goods(m_repository.session());
    // A workstation that never opened the goods list has it still empty: it is brought first;
    // without the server the picker shows what there is.
    try {
        QFuture<int> counting = goods.getLocalCount(QStringLiteral("s_roba"));
        co_await counting;
        if (counting.result() == 0) {
            QFuture<SifarnikSyncResult> syncing = goods.syncTable(QStringLiteral("s_roba"), false);
            co_await syncing;
            // The future is finished by now, so this does not block; it throws again an exception
            // the future holds, which the catch below can then log.
            syncing.waitForFinished();
        }
    } catch (const AppError& e) {
        // the dialog goes on with the local copy of the articles; why the sync failed goes to the log
        qCritical().noquote() << QStringLiteral("Article code list sync failed: ") << e.message();
    }
    if (!self)
        co_return;
    QCoro::Task<std::optional<QVariantMap>> picking =
        ZuvSifarnik::open(this, goods, QStringLiteral("s_roba"), {.initialCode = line.value(QStringLiteral("zuv_sifra"))});
    const std::optional<QVariantMap> picked = co_await picking;
    if (!self || !picked || picked->value(QStringLiteral("sifra")).toString().trimmed().isEmpty())
        co_return;
    const std::optional<QString> code = picked->value(QStringLiteral("sifra")).toString();
    // co_await is not allowed inside a catch block, so the text is kept and the message shown
    // after it. runAction, showPdf and showXml do the same.
    QString failure;
    try {
        co_await m_repository.saveZuvMapping(*code, line, row());
    } catch (const AppError& e) {
        failure = e.message();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        co_await showError(QStringLiteral("Povezivanje artikla nije uspelo"), failure);
        co_return;
    }
    // The new code is put into the line in memory, with no second reading of the detail. rebuild
    // draws the grid with it and puts the first tab in front, so the article tab is chosen again.
    QList<EracLine> lines = m_detail->lines;
    lines[index] = line.withValue(QStringLiteral("zuv_sifra"), *code);
    m_detail->lines = lines;
    rebuild();
    m_tabs->setCurrentIndex(1);
}

void EracDetailDialog::keyPressEvent(QKeyEvent* event)
{
    // Accepted also while a request runs, so that Escape does not travel on to a parent widget.
    // With a modifier held it is an ordinary key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!m_busy)
            emit closeRequested();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

QCoro::Task<void> EracDetailDialog::showError(QString title, QString message)
{
    if (m_closed)
        co_return;
    co_await ZuvConfirmDialog::inform(this, message, title, QStringLiteral("Zatvori"), 720);
}

namespace {

// The line under a question's fields that says which answer is still missing.
QLabel* requiredNote(QWidget* content)
{
    auto* note = new QLabel(content);
    note->setObjectName(QStringLiteral("eracQuestionRequired"));
    note->setStyleSheet(QStringLiteral("color:#C62828;"));
    // Its line is kept from the start, so that the text appears without the dialog growing.
    note->setMinimumHeight(note->fontMetrics().height());
    return note;
}

// A question's text box: outlined, the outline strong while the box has the keys, since the
// platform style draws no focus on a text box.
void outlineQuestionText(QPlainTextEdit* edit)
{
    edit->setTabChangesFocus(true);
    // Border and padding add up to 2 pixels in both states (1 + 1 and 2 + 0), so the text does not
    // move when the focus comes.
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #8a8a8a; border-radius: 4px; padding: 1px; }"
                                       "QPlainTextEdit:focus { border: 2px solid #1f5fa8; padding: 0px; }"));
}

// Says that the field is required and gives it the keys again.
void demand(QLabel* note, QWidget* field, const QString& label)
{
    note->setText(label + QStringLiteral(" je obavezan."));
    field->setFocus();
}

} // namespace

// Asks for one text. No value means the operator gave up; an empty text is a real answer, possible
// when required is false, so callers test for the value and not for emptiness.
QCoro::Task<std::optional<QString>> EracDetailDialog::askText(QString label, QString title, bool required)
{
    QPointer<QPlainTextEdit> field;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [&](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(title);
        auto* content = new QWidget();
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new QLabel(label, content));
        auto* edit = new QPlainTextEdit(content);
        edit->setObjectName(QStringLiteral("eracQuestionText"));
        edit->setFixedHeight(90);
        outlineQuestionText(edit);
        layout->addWidget(edit);
        QLabel* note = requiredNote(content);
        layout->addWidget(note);
        field = edit;
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* ok = dialog->addAction(QStringLiteral("Potvrdi"), ZuvConfirmDialog::ActionStyle::Filled);
        QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, edit, note, label, required] {
            const QString text = edit->toPlainText().trimmed();
            if (required && text.isEmpty()) {
                demand(note, edit, label);
                return;
            }
            // Closes with a valid QVariant also when the text is empty; the close action carries
            // an invalid one, and the test after the wait tells the two apart.
            dialog->closeWith(text);
        });
        // Enter writes a new line of the text; Ctrl+Enter confirms from the text itself, as in
        // every other form.
        for (const QKeySequence& keys : {QKeySequence(Qt::ControlModifier | Qt::Key_Return), QKeySequence(Qt::ControlModifier | Qt::Key_Enter)}) {
            // Return and the keypad's Enter are two different keys in Qt, hence two shortcuts.
            // They press the button rather than close the dialog, so the test for a missing answer
            // runs as well.
            auto* confirm = new QShortcut(keys, dialog);
            confirm->setContext(Qt::WidgetWithChildrenShortcut);
            QObject::connect(confirm, &QShortcut::activated, ok, &QPushButton::click);
        }
        dialog->setKeyboardActions(true);
        dialog->setInitialFocus(edit);
        return dialog;
    }, ZuvDialogOptions{.barrierDismissible = false});
    const QVariant answer = co_await zuvDialogResult(surface);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

// Runs one request with the card locked. m_busy stays set through the request, the message and the
// new load, and is cleared just before the last rebuild, so the rebuilds in between keep the
// buttons disabled. A failed request does not load again, and the card keeps the data it had.
QCoro::Task<void> EracDetailDialog::runAction(std::function<QCoro::Task<void>()> action)
{
    QPointer<EracDetailDialog> self(this);
    m_busy = true;
    rebuild();
    bool ok = false;
    QString failure;
    try {
        co_await action();
        ok = true;
    } catch (const AppError& e) {
        failure = e.message();
    }
    if (!self)
        co_return;
    if (ok) {
        co_await showError(QStringLiteral("SEF"), QStringLiteral("Zahtev je uspešno poslat na SEF."));
        if (!self)
            co_return;
        // The request may have changed the status, and with it the steps allowed, so the detail is
        // read again.
        co_await load(true);
    } else {
        co_await showError(QStringLiteral("Zahtev nije uspeo"), failure);
    }
    if (!self)
        co_return;
    m_busy = false;
    rebuild();
}

QCoro::Task<void> EracDetailDialog::acceptReject(bool accepted)
{
    if (m_busy || !canAcceptReject())
        co_return;
    const QString label = accepted ? QStringLiteral("Komentar (nije obavezan)") : QStringLiteral("Razlog odbijanja");
    const QString title = accepted ? QStringLiteral("Prihvatanje ulaznog računa") : QStringLiteral("Odbijanje ulaznog računa");
    // The reason is required for a rejection and may be left empty for an acceptance.
    const auto comment = co_await askText(label, title, !accepted);
    if (!comment)
        co_return;
    const EracRepository repo = m_repository;
    const EracRow r = row();
    const QString text = *comment;
    // The function holds copies of repository, row and text, and runAction keeps the function by
    // value in its own frame, so what the started task may refer to lives until it has ended.
    const std::function<QCoro::Task<void>()> action = [repo, r, accepted, text]() { return repo.acceptReject(r, accepted, text); };
    co_await runAction(action);
}

QCoro::Task<void> EracDetailDialog::cancel()
{
    if (m_busy || !canCancel())
        co_return;
    const QString label = QStringLiteral("Razlog otkazivanja");
    const QString title = QStringLiteral("Otkazivanje izlaznog računa");
    const auto comment = co_await askText(label, title, true);
    if (!comment)
        co_return;
    const EracRepository repo = m_repository;
    const EracRow r = row();
    const QString text = *comment;
    const std::function<QCoro::Task<void>()> action = [repo, r, text]() { return repo.cancel(r, text); };
    co_await runAction(action);
}

// Asks for two answers at once, the number of the storno document and the reason, so it has a
// dialog of its own instead of askText.
QCoro::Task<void> EracDetailDialog::storno()
{
    if (m_busy || !canStorno())
        co_return;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(QStringLiteral("Storniranje izlaznog računa"));
        auto* content = new QWidget();
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new QLabel(QStringLiteral("Broj storno dokumenta"), content));
        auto* number = new QLineEdit(content);
        number->setObjectName(QStringLiteral("eracStornoNumber"));
        layout->addWidget(number);
        layout->addWidget(new QLabel(QStringLiteral("Razlog storniranja"), content));
        auto* reason = new QPlainTextEdit(content);
        reason->setObjectName(QStringLiteral("eracStornoReason"));
        reason->setFixedHeight(90);
        outlineQuestionText(reason);
        layout->addWidget(reason);
        QLabel* note = requiredNote(content);
        layout->addWidget(note);
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* ok = dialog->addAction(QStringLiteral("Storniraj"), ZuvConfirmDialog::ActionStyle::Filled);
        QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, number, reason, note] {
            const QString n = number->text().trimmed();
            const QString r = reason->toPlainText().trimmed();
            // One missing answer is named at a time, the number first, and its field gets the
            // keys.
            if (n.isEmpty())
                demand(note, number, QStringLiteral("Broj storno dokumenta"));
            else if (r.isEmpty())
                demand(note, reason, QStringLiteral("Razlog storniranja"));
            else
                dialog->closeWith(QStringList{n, r});
        });
        dialog->setKeyboardActions(true);
        dialog->setInitialFocus(number);
        return dialog;
    }, ZuvDialogOptions{.barrierDismissible = false});
    const QVariant answer = co_await zuvDialogResult(surface);
    if (!answer.isValid())
        co_return;
    const QStringList parts = answer.toStringList();
    const EracRepository repo = m_repository;
    const EracRow r = row();
    // The answer holds the number first and the reason second, while the repository's storno is
    // given the reason before the number; hence value(1) before value(0). Both are texts, so a
    // mix-up would still compile.
    const std::function<QCoro::Task<void>()> action = [repo, r, parts]() { return repo.storno(r, parts.value(1), parts.value(0)); };
    co_await runAction(action);
}

QCoro::Task<void> EracDetailDialog::showPdf()
{
    // m_pdfLoading turns away a second press while the first is under way; unlike m_busy it leaves
    // the other buttons usable.
    if (m_busy || m_pdfLoading || draftMode())
        co_return;
    QPointer<EracDetailDialog> self(this);
    m_pdfLoading = true;
    rebuild();
    const EracRow r = row();
    QByteArray pdf;
    QString failure;
    try {
        // The reduced XML first, so that it is kept locally whatever becomes of the PDF.
        QCoro::Task<QByteArray> keeping = m_repository.xmlBytes(r);
        co_await keeping;
        pdf = co_await m_repository.pdfBytes(r);
    } catch (const AppError& e) {
        failure = e.message();
    }
    if (!self)
        co_return;
    // Cleared and drawn before the message or the viewer is opened, as both are waited for below.
    m_pdfLoading = false;
    rebuild();
    if (!failure.isEmpty()) {
        co_await showError(QStringLiteral("PDF sa SEF-a nije dostupan"),
                           failure + QStringLiteral("\n\nUBL/XML je sačuvan lokalno i može se otvoriti dugmetom „UBL / XML“."));
        co_return;
    }
    const QString fileName = eracSafeInvoiceId(r.invoiceNo.isEmpty() ? r.invoiceId : r.invoiceNo) + QStringLiteral(".pdf");
    const QString title = QStringLiteral("PDF sa SEF-a — ") + r.invoiceNo;
    const EracDetailDialog::PdfViewer viewer = pdfViewer(this);
    QCoro::Task<void> viewing = viewer(pdf, this, fileName, title);
    co_await viewing;
}

QCoro::Task<void> EracDetailDialog::showXml()
{
    if (m_busy)
        co_return;
    QPointer<EracDetailDialog> self(this);
    // Ctrl held at the press asks for the original XML. It is read before the first wait, as the
    // key may be up again afterwards.
    const bool original = QApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
    const EracRow r = row();
    QByteArray bytes;
    QString failure;
    QString pathLine;
    try {
        if (m_prepared) {
            pathLine = original ? QStringLiteral("Pripremljeni izvorni XML") : QStringLiteral("Pripremljeni XML2");
            // A draft without an originalXml function shows its xml in both cases.
            if (original && m_prepared->originalXml) {
                QCoro::Task<QByteArray> fetching = m_prepared->originalXml();
                bytes = co_await fetching;
            } else {
                bytes = m_prepared->xml;
            }
        } else {
            if (original)
                bytes = co_await m_repository.originalXmlBytes(r);
            else
                bytes = co_await m_repository.xmlBytes(r);
            pathLine = m_repository.xmlLocalPath(r);
        }
    } catch (const AppError& e) {
        failure = e.message();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        co_await showError(QStringLiteral("UBL / XML nije dostupan"), failure);
        co_return;
    }
    const QString suggested = eracSafeInvoiceId(r.invoiceNo.isEmpty() ? r.invoiceId : r.invoiceNo) + QStringLiteral(".xml");
    // Carries the bytes as they were read next to the text broken into lines, so the layout for
    // reading does not touch the data.
    EracXmlPreview preview{bytes, xmlPreviewLines(QString::fromUtf8(bytes), original).join(u'\n'), pathLine, suggested, saveLocation(this)};
    QCoro::Task<void> shown = showEracXmlPreview(this, std::move(preview));
    co_await shown;
}

QCoro::Task<void> EracDetailDialog::showAttachments()
{
    if (m_busy || m_attachmentsLoading)
        co_return;
    QPointer<EracDetailDialog> self(this);
    // The flag covers both the reading and the list dialog, since listAttachments waits for the
    // dialog's result; the button shows its loading text for the whole time.
    m_attachmentsLoading = true;
    rebuild();
    QCoro::Task<void> listing = listAttachments();
    co_await listing;
    if (!self)
        co_return;
    m_attachmentsLoading = false;
    rebuild();
}

// Reads the XML, takes the embedded files out of it and shows them in a list. A failed read and a
// document without attachments are each told in a message, and no list opens then.
QCoro::Task<void> EracDetailDialog::listAttachments()
{
    QPointer<EracDetailDialog> self(this);
    const EracRow r = row();
    QList<EracAttachment> list;
    QString failure;
    try {
        QByteArray xml;
        if (m_prepared) {
            // A draft's attachments are in its full XML; nothing is asked of SEF.
            if (m_prepared->originalXml) {
                QCoro::Task<QByteArray> fetching = m_prepared->originalXml();
                xml = co_await fetching;
            } else {
                xml = m_prepared->xml;
            }
        } else {
            xml = co_await m_repository.originalXmlBytes(r);
        }
        list = ubl::attachments(xml);
    } catch (const AppError& e) {
        failure = e.message();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        co_await showError(QStringLiteral("Ne mogu da učitam priloge"), failure);
        co_return;
    }
    if (list.isEmpty()) {
        co_await showError(QStringLiteral("Prilozi"), QStringLiteral("U UBL/XML dokumentu nisu pronađeni ugrađeni prilozi."));
        co_return;
    }
    // Shared by the list's buttons and a running openAttachment, so it lives on when the dialog is
    // closed in the middle of a fetch.
    auto shown = std::make_shared<AttachmentList>();
    shown->attachments = list;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [this, shown](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracAttachments"));
        dialog->setTitle(QStringLiteral("Prilozi"));
        auto* content = new QWidget();
        // On the desktop the list keeps its designed width of 620 logical pixels.
        content->setMinimumWidth(620);
        auto* layout = new QVBoxLayout(content);
        layout->setSpacing(0);
        for (const EracAttachment& a : shown->attachments) {
            if (!shown->entries.isEmpty()) {
                auto* line = new QFrame(content);
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Plain);
                layout->addWidget(line);
            }
            auto* b = new QPushButton(content);
            b->setObjectName(QStringLiteral("eracAttachment%1").arg(a.index));
            b->setStyleSheet(QStringLiteral("text-align:left;padding:6px;"));
            b->setFlat(true);
            layout->addWidget(b);
            shown->entries.append(b);
            // The attachment is copied into its handler; the dialog is handed over as a QPointer,
            // by which openAttachment sees whether the list is still there.
            QObject::connect(b, &QPushButton::clicked, dialog, [this, shown, a, dialog] { openAttachment(shown, a, dialog); });
        }
        dialog->setContent(content);
        shown->close = dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Text, true);
        dialog->setKeyboardActions(true);
        showAttachmentEntries(*shown);
        return dialog;
    });
    co_await zuvDialogResult(surface);
}

// Draws the list from shown.fetching: the index of the attachment being fetched, or a negative
// number for none. During a fetch the entries and the close button are disabled, so one attachment
// is brought at a time.
void EracDetailDialog::showAttachmentEntries(const AttachmentList& shown)
{
    const bool fetching = shown.fetching >= 0;
    for (qsizetype i = 0; i < shown.entries.size() && i < shown.attachments.size(); ++i) {
        QPushButton* b = shown.entries[i];
        if (!b)
            continue;
        const EracAttachment& a = shown.attachments[i];
        // The second line says, in this order: being fetched, not here yet (a size below 1), or
        // the type and the size in bytes, such as "application/pdf  |  2048 B".
        const QString second = a.index == shown.fetching ? QStringLiteral("Preuzimanje priloga...")
                               : a.size < 1             ? QStringLiteral("nije lokalno preuzet")
                                                        : a.mime + QStringLiteral("  |  %1 B").arg(a.size);
        b->setText(a.name + QStringLiteral("\n") + second);
        // The entry being fetched turns its busy circle in place of its mark.
        ZuvButtonBusy::set(b, false);
        b->setIcon(zuvIcon(a.mime.toLower().contains(QStringLiteral("pdf")) ? ZuvIcon::Pdf : ZuvIcon::Attachment));
        b->setEnabled(!fetching);
        ZuvButtonBusy::set(b, a.index == shown.fetching);
    }
    if (shown.close)
        shown.close->setEnabled(!fetching);
}

// Fetches one attachment and shows it when it is a PDF. fetching is set before the first wait and
// serves as the lock; it goes back to -1 after the viewer or message has ended, so the list stays
// disabled until then.
QCoro::Task<void> EracDetailDialog::openAttachment(std::shared_ptr<AttachmentList> shown, EracAttachment a, QPointer<QWidget> list)
{
    if (shown->fetching >= 0)
        co_return;
    QPointer<EracDetailDialog> self(this);
    shown->fetching = a.index;
    showAttachmentEntries(*shown);
    QByteArray bytes;
    QString failure;
    try {
        QCoro::Task<QByteArray> fetch = m_repository.attachmentBytes(row(), a);
        bytes = co_await fetch;
    } catch (const AppError& e) {
        failure = e.message();
    }
    if (!self)
        co_return;
    // When the list was closed during the fetch, neither the file nor an error is shown.
    if (list) {
        if (!failure.isEmpty()) {
            co_await showError(QStringLiteral("Prilog nije dostupan"), failure);
        } else if (a.mime.toLower().contains(QStringLiteral("pdf"))) {
            const EracDetailDialog::PdfViewer viewer = pdfViewer(this);
            QCoro::Task<void> viewing = viewer(bytes, list, a.name, a.name);
            co_await viewing;
        } else {
            co_await showError(QStringLiteral("Prilog"),
                               QStringLiteral("Prilog \"%1\" nije PDF. Otvaranje ostalih vrsta fajlova dodaćemo naknadno.").arg(a.name));
        }
    }
    // Tested again, as the viewer or the message was waited for as well.
    if (!self)
        co_return;
    shown->fetching = -1;
    showAttachmentEntries(*shown);
}

// Opens the card, starts the loads and waits for the surface's result; the answer is true however
// the card was closed.
QCoro::Task<bool> showEracDetailDialog(QWidget* context, EracRepository repository, EracRow row, std::optional<EracPreparedView> prepared)
{
    QPointer<EracDetailDialog> dialog;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [&](ZuvDialogSurface* s) -> QWidget* {
        auto* d = new EracDetailDialog(repository, row, prepared);
        // A window wider than 900 gives a card 850 + 40 = 890 wide, any other 620 + 40 = 660. The
        // height follows the window within limits: 800 gives 575, held to 540, and so a minimum of
        // 640; 500 gives 275, raised to 300, and so 400.
        const int width = context && context->window()->width() > 900 ? 850 : 620;
        const int height = std::clamp((context ? context->window()->height() : 760) - 225, 300, 540);
        d->setFixedWidth(width + 40);
        d->setMinimumHeight(height + 100);
        QObject::connect(d, &EracDetailDialog::closeRequested, s, [s] { s->finish(true); });
        dialog = d;
        return d;
    }, ZuvDialogOptions{.barrierDismissible = false});
    if (dialog) {
        dialog->setFocus();
        // The three loads run side by side and none is waited for here. They may end in any order:
        // unit labels go into a grid that stands or are read when it is built, and the names cause
        // a rebuild of their own.
        dialog->load(false);
        dialog->loadUnitLabels();
        dialog->loadDocumentNames();
    }
    co_await zuvDialogResult(surface);
    co_return true;
}

} // namespace zuv
