#include "erac/window/erac_detail_dialog.h"
#include "erac/window/erac_document_posting.h"

#include <QCoro/QCoroFuture>

#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

const QList<QPair<QString, QString>> kStatuses{{QStringLiteral("30"), QStringLiteral("Poslat")},
    {QStringLiteral("40"), QStringLiteral("Slanje u toku")}, {QStringLiteral("45"), QStringLiteral("Opozvan / otkazan")},
    {QStringLiteral("50"), QStringLiteral("Odobren")}, {QStringLiteral("60"), QStringLiteral("Storniran")},
    {QStringLiteral("70"), QStringLiteral("Greška")}, {QStringLiteral("90"), QStringLiteral("Odbijen")}};

EracDetailDialog::PdfViewer& pdfViewer()
{
    static EracDetailDialog::PdfViewer viewer = [](QByteArray pdf, QWidget* context, QString fileName, QString title) {
        return ZuvPdfDialog::open(std::move(pdf), context, std::move(fileName), std::move(title));
    };
    return viewer;
}

EracDetailDialog::SaveLocation& saveLocation()
{
    static EracDetailDialog::SaveLocation provider = [](QWidget* context, const QString& suggested, const QString& filter) {
        return QFileDialog::getSaveFileName(context, QStringLiteral("Sačuvaj"), suggested, filter);
    };
    return provider;
}

QString rawValue(const QVariantMap& raw, const QString& key)
{
    for (auto it = raw.begin(); it != raw.end(); ++it)
        if (it.key().toLower() == key.toLower())
            return it.value().isNull() ? QString() : it.value().toString().trimmed();
    return {};
}

QString documentTypeTitle(const EracRow& row)
{
    const QString s = row.subjectDisplay().trimmed();
    if (s.isEmpty())
        return QStringLiteral("Račun");
    static const QRegularExpression coded(QStringLiteral("^\\((\\d+)\\)\\s*(.+)$"));
    const auto m = coded.match(s);
    return m.hasMatch() ? m.captured(2).trimmed() + QStringLiteral(" (") + m.captured(1) + u')' : s;
}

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
    if (!vat10 && !vat20 && !reasons.isEmpty())
        parts.append(QStringLiteral("Poresko oslobođenje: ") + reasons.join(QStringLiteral("; ")));
    return parts.join(QStringLiteral("  |  "));
}

// The XML as indented lines, embedded files shown as a note (they open through "Prilozi").
QString previewText(const QByteArray& bytes, bool original)
{
    QString text = QString::fromUtf8(bytes);
    if (!original) {
        static const QRegularExpression embedded(
            QStringLiteral("(<(?:[A-Za-z0-9_]+:)?EmbeddedDocumentBinaryObject\\b[^>]*>)(.*?)(</(?:[A-Za-z0-9_]+:)?EmbeddedDocumentBinaryObject>)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        text.replace(embedded, QStringLiteral("\\1[ugrađeni binarni prilog – otvorite preko dugmeta Prilozi]\\3"));
    }
    static const QRegularExpression between(QStringLiteral(">\\s*<"));
    text.replace(between, QStringLiteral(">\n<"));
    QStringList out;
    int depth = 0;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const bool closing = line.startsWith(QStringLiteral("</"));
        if (closing)
            depth = std::max(0, depth - 1);
        out.append(QString(depth * 2, u' ') + line);
        const bool opening = line.startsWith(u'<') && !closing && !line.startsWith(QStringLiteral("<?"))
                             && !line.startsWith(QStringLiteral("<!")) && !line.endsWith(QStringLiteral("/>"))
                             && !line.contains(QStringLiteral("</"));
        if (opening)
            depth = std::min(30, depth + 1);
    }
    return out.join(u'\n');
}

} // namespace

void EracDetailDialog::setPdfViewer(PdfViewer viewer)
{
    pdfViewer() = viewer ? std::move(viewer) : [](QByteArray pdf, QWidget* context, QString fileName, QString title) {
        return ZuvPdfDialog::open(std::move(pdf), context, std::move(fileName), std::move(title));
    };
}

void EracDetailDialog::setSaveLocationProvider(SaveLocation provider)
{
    saveLocation() = provider ? std::move(provider) : [](QWidget* context, const QString& suggested, const QString& filter) {
        return QFileDialog::getSaveFileName(context, QStringLiteral("Sačuvaj"), suggested, filter);
    };
}

EracDetailDialog::EracDetailDialog(EracRepository repository, EracRow row, QWidget* parent)
    : QFrame(parent)
    , m_repository(std::move(repository))
    , m_openedRow(std::move(row))
{
    setObjectName(QStringLiteral("eracDetailDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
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
    layout->addLayout(titleRow);
    m_body = new QStackedWidget(this);
    m_message = new QLabel(this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_body->addWidget(m_message);
    m_tabs = new QTabWidget(this);
    m_body->addWidget(m_tabs);
    layout->addWidget(m_body, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    auto* bottom = new QHBoxLayout();
    m_actions = new QWidget(this);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    const auto addAction = [&](const QString& text, std::function<QCoro::Task<void>()> run) {
        auto* b = new QPushButton(text, m_actions);
        b->setObjectName(text);
        b->setAutoDefault(true);
        actions->addWidget(b);
        m_actionButtons.append(b);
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
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            emit closeRequested();
    });
    bottom->addWidget(m_close);
    layout->addLayout(bottom);
    rebuild();
}

EracDetailDialog::~EracDetailDialog()
{
    m_closed = true;
}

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

QString EracDetailDialog::statusWord() const
{
    const EracRow r = row();
    return (r.statusText.isEmpty() ? r.status : r.statusText).trimmed().toLower();
}

bool EracDetailDialog::canAcceptReject() const
{
    return row().direction == u"IN" && (statusCode() == u"30" || statusWord() == u"poslat");
}

bool EracDetailDialog::canCancel() const
{
    const QString code = statusCode();
    const QString word = statusWord();
    return row().direction != u"IN"
           && (code.isEmpty() || code == u"40" || code == u"70" || word.contains(QStringLiteral("novo"))
               || word.contains(QStringLiteral("nacrt")) || word.contains(QStringLiteral("slanje")) || word.contains(QStringLiteral("greška")));
}

bool EracDetailDialog::canStorno() const
{
    const QString code = statusCode();
    const QString word = statusWord();
    return row().direction != u"IN"
           && (code == u"30" || code == u"50" || code == u"90" || word == u"poslat" || word == u"odobren" || word == u"odbijen");
}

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

QCoro::Task<void> EracDetailDialog::load(bool force)
{
    QPointer<EracDetailDialog> self(this);
    m_loading = true;
    m_loadError.clear();
    rebuild();
    try {
        EracDetail d = co_await m_repository.detail(force, m_openedRow);
        if (!self)
            co_return;
        // The server's record may carry other posting links than the listed row: the lists
        // that show them are told.
        notifyEracPostingLinkChange(m_repository.session(), m_openedRow, d.row);
        m_detail = std::move(d);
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

void EracDetailDialog::rebuild()
{
    const EracRow r = row();
    const bool inbound = r.direction == u"IN";
    m_title->setText((inbound ? QStringLiteral("Ulazni računi") : QStringLiteral("Izlazni računi")) + QStringLiteral(" - ")
                     + documentTypeTitle(r) + QStringLiteral(": ") + r.invoiceNo);
    m_sefId->setText(QStringLiteral("SEF ID: ") + r.invoiceId);
    while (m_tabs->count()) {
        QWidget* w = m_tabs->widget(0);
        m_tabs->removeTab(0);
        w->deleteLater();
    }
    m_articles = nullptr;
    if (m_loading) {
        m_message->setText(QStringLiteral("Učitavanje..."));
        m_body->setCurrentWidget(m_message);
    } else if (!m_loadError.isEmpty()) {
        m_message->setText(QStringLiteral("Greška: ") + m_loadError);
        m_body->setCurrentWidget(m_message);
    } else {
        m_tabs->addTab(basicTab(), QStringLiteral("Osnovno"));
        m_tabs->addTab(articlesTab(), QStringLiteral("Artikli"));
        m_body->setCurrentWidget(m_tabs);
    }
    m_actions->setVisible(!m_loading && m_loadError.isEmpty());
    const QMap<QString, std::pair<bool, bool>> rules{
        {QStringLiteral("PDF sa SEF-a"), {true, !m_pdfLoading}},
        {QStringLiteral("UBL / XML"), {true, true}},
        {QStringLiteral("Prilozi"), {true, true}},
        {QStringLiteral("Prihvati"), {canAcceptReject(), m_repository.canAcceptReject()}},
        {QStringLiteral("Odbij"), {canAcceptReject(), m_repository.canAcceptReject()}},
        // Cancelling at SEF is a storno right too.
        {QStringLiteral("Otkaži"), {canCancel(), m_repository.canStorno()}},
        {QStringLiteral("Storniraj"), {canStorno(), m_repository.canStorno()}},
    };
    for (QPushButton* b : std::as_const(m_actionButtons)) {
        const auto rule = rules.value(b->objectName());
        b->setVisible(rule.first);
        b->setEnabled(!m_busy && rule.second);
    }
    if (QPushButton* pdf = button(QStringLiteral("PDF sa SEF-a")))
        pdf->setText(m_pdfLoading ? QStringLiteral("SEF priprema / preuzima PDF...") : QStringLiteral("PDF sa SEF-a"));
    m_close->setEnabled(!m_busy);
}

QWidget* EracDetailDialog::basicTab()
{
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    auto* content = new QWidget();
    auto* grid = new QGridLayout(content);
    grid->setColumnMinimumWidth(0, 165);
    grid->setColumnStretch(1, 1);
    int rowIndex = 0;
    const auto add = [&](const QString& label, const QString& value, bool bold, const QString& color = {}) {
        auto* l = new QLabel(label, content);
        l->setObjectName(QStringLiteral("eracInfoLabel"));
        l->setStyleSheet(QStringLiteral("background:#eeeeee;font-weight:600;padding:4px;"));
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
        history.append({kStatuses[i].second, stamp, digits.left(14), i});
    }
    std::stable_sort(history.begin(), history.end(), [](const Entry& a, const Entry& b) { return a.key > b.key; });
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
        auto* l = new QLabel(QStringLiteral("Status"), content);
        l->setObjectName(QStringLiteral("eracInfoLabel"));
        l->setStyleSheet(QStringLiteral("background:#eeeeee;font-weight:600;padding:4px;"));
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
    if (m_detail && !m_detail->partnerAddress.trimmed().isEmpty())
        add(QStringLiteral("Adresa"), m_detail->partnerAddress.trimmed(), false);
    add(QStringLiteral("Datum izdavanja"), r.issueDate, false);
    add(QStringLiteral("Datum prometa"), r.supplyDate, false);
    add(QStringLiteral("Datum dospeća"), r.dueDate, false);
    const QString code = r.taxPointCode.trimmed();
    const QString date = r.taxObligationDate.trimmed();
    add(QStringLiteral("Poreska obaveza"),
        !code.isEmpty() && code != u"0" ? (date.isEmpty() ? QStringLiteral("(%1)").arg(code) : QStringLiteral("(%1) - %2").arg(code, date))
                                        : QStringLiteral("nema poreske obaveze"),
        true);
    const EracAmounts a = m_detail ? m_detail->amounts : EracAmounts{};
    const bool hasAdvances = m_detail && !m_detail->advances.isEmpty();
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
            auto* technical = new QPlainTextEdit(QString::fromUtf8(QJsonDocument(m_detail->remote).toJson(QJsonDocument::Indented)), content);
            technical->setObjectName(QStringLiteral("eracTechnical"));
            technical->setReadOnly(true);
            technical->setMaximumHeight(120);
            auto* l = new QLabel(QStringLiteral("SEF tehnički podaci"), content);
            l->setStyleSheet(QStringLiteral("font-weight:600;padding-top:8px;"));
            grid->addWidget(l, rowIndex++, 0, 1, 2);
            grid->addWidget(technical, rowIndex++, 0, 1, 2);
        }
    }
    grid->setRowStretch(rowIndex, 1);
    scroll->setWidget(content);
    return scroll;
}

QString EracDetailDialog::unitText(const QString& code, const QMap<QString, QString>& labels)
{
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
    if (!m_articles || !m_detail)
        co_return;
    const int column = 5; // "JM"
    for (int r = 0; r < m_articles->rowCount() && r < m_detail->lines.size(); ++r)
        if (QTableWidgetItem* item = m_articles->item(r, column))
            item->setText(unitText(m_detail->lines[r].value(QStringLiteral("jm")), m_unitLabels));
}

QWidget* EracDetailDialog::articlesTab()
{
    const QList<QPair<QString, QString>> columns{{QStringLiteral("rbr"), QStringLiteral("Rbr")},
        {QStringLiteral("sifra"), QStringLiteral("Šifra dobavljača")}, {QStringLiteral("zuv_sifra"), QStringLiteral("ZUV šifra")},
        {QStringLiteral("naziv"), QStringLiteral("Naziv")}, {QStringLiteral("kolicina"), QStringLiteral("Količina")},
        {QStringLiteral("jm"), QStringLiteral("JM")}, {QStringLiteral("cena"), QStringLiteral("Cena")},
        {QStringLiteral("osnovica"), QStringLiteral("Osnovica")}, {QStringLiteral("pdv_stopa"), QStringLiteral("PDV %")},
        {QStringLiteral("pdv_iznos"), QStringLiteral("PDV")}, {QStringLiteral("ukupno_sa_pdv"), QStringLiteral("Ukupno")}};
    const QList<EracLine> lines = m_detail ? m_detail->lines : QList<EracLine>();
    auto* table = new QTableWidget(int(lines.size()), int(columns.size()));
    table->setObjectName(QStringLiteral("eracArticlesGrid"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    QStringList headers;
    for (const auto& c : columns)
        headers.append(c.second);
    table->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < lines.size(); ++r)
        for (int c = 0; c < columns.size(); ++c) {
            const QString key = columns[c].first;
            auto* item = new QTableWidgetItem(key == u"jm" ? unitText(lines[r].value(key), m_unitLabels) : lines[r].value(key));
            if (c >= 4 && c != 5)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    table->resizeColumnsToContents();
    if (!lines.isEmpty())
        table->selectRow(std::clamp(m_selectedArticle, 0, int(lines.size()) - 1));
    m_articles = table;
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table, 1);
    auto* link = new QPushButton(QStringLiteral("Poveži sa ZUV šifrom"), page);
    link->setObjectName(QStringLiteral("eracLinkArticle"));
    link->setVisible(row().direction == u"IN");
    link->setEnabled(m_canLink && !m_busy && !lines.isEmpty());
    connect(link, &QPushButton::clicked, this, [this] { linkArticle(); });
    layout->addWidget(link, 0, Qt::AlignLeft);
    return page;
}

QCoro::Task<void> EracDetailDialog::linkArticle()
{
    if (m_busy || !m_canLink || !m_detail || !m_articles || m_articles->currentRow() < 0)
        co_return;
    QPointer<EracDetailDialog> self(this);
    const int index = m_articles->currentRow();
    m_selectedArticle = index;
    const EracLine line = m_detail->lines.value(index);
    const QString label = QStringLiteral("ZUV šifra robe za ") + line.value(QStringLiteral("naziv"));
    const QString title = QStringLiteral("Povezivanje artikla");
    const auto code = co_await askText(label, title, true);
    if (!self || !code)
        co_return;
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
    QList<EracLine> lines = m_detail->lines;
    lines[index] = line.withValue(QStringLiteral("zuv_sifra"), *code);
    m_detail->lines = lines;
    rebuild();
    m_tabs->setCurrentIndex(1);
}

void EracDetailDialog::keyPressEvent(QKeyEvent* event)
{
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
    co_await ZuvConfirmDialog::inform(this, message, title);
}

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
        edit->setTabChangesFocus(true);
        layout->addWidget(edit);
        field = edit;
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* ok = dialog->addAction(QStringLiteral("Potvrdi"), ZuvConfirmDialog::ActionStyle::Filled);
        QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, edit, required] {
            const QString text = edit->toPlainText().trimmed();
            if (required && text.isEmpty())
                return;
            dialog->closeWith(text);
        });
        dialog->setKeyboardActions(true);
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        return dialog;
    }, ZuvDialogOptions{.barrierDismissible = false});
    const QVariant answer = co_await zuvDialogResult(surface);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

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
    const auto comment = co_await askText(label, title, !accepted);
    if (!comment)
        co_return;
    const EracRepository repo = m_repository;
    const EracRow r = row();
    const QString text = *comment;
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
        reason->setTabChangesFocus(true);
        layout->addWidget(reason);
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* ok = dialog->addAction(QStringLiteral("Storniraj"), ZuvConfirmDialog::ActionStyle::Filled);
        QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, number, reason] {
            const QString n = number->text().trimmed();
            const QString r = reason->toPlainText().trimmed();
            if (n.isEmpty() || r.isEmpty())
                return;
            dialog->closeWith(QStringList{n, r});
        });
        dialog->setKeyboardActions(true);
        QTimer::singleShot(0, number, [number] { number->setFocus(); });
        return dialog;
    }, ZuvDialogOptions{.barrierDismissible = false});
    const QVariant answer = co_await zuvDialogResult(surface);
    if (!answer.isValid())
        co_return;
    const QStringList parts = answer.toStringList();
    const EracRepository repo = m_repository;
    const EracRow r = row();
    const std::function<QCoro::Task<void>()> action = [repo, r, parts]() { return repo.storno(r, parts.value(1), parts.value(0)); };
    co_await runAction(action);
}

QCoro::Task<void> EracDetailDialog::showPdf()
{
    if (m_busy || m_pdfLoading)
        co_return;
    QPointer<EracDetailDialog> self(this);
    m_pdfLoading = true;
    rebuild();
    const EracRow r = row();
    QByteArray pdf;
    QString failure;
    try {
        pdf = co_await m_repository.pdfBytes(r);
    } catch (const AppError& e) {
        failure = e.message();
    }
    if (!self)
        co_return;
    m_pdfLoading = false;
    rebuild();
    if (!failure.isEmpty()) {
        co_await showError(QStringLiteral("PDF sa SEF-a nije dostupan"), failure);
        co_return;
    }
    const QString fileName = eracSafeInvoiceId(r.invoiceNo.isEmpty() ? r.invoiceId : r.invoiceNo) + QStringLiteral(".pdf");
    const QString title = QStringLiteral("SEF PDF ") + r.invoiceNo;
    const EracDetailDialog::PdfViewer viewer = pdfViewer();
    co_await viewer(pdf, this, fileName, title);
}

QCoro::Task<void> EracDetailDialog::showXml()
{
    if (m_busy)
        co_return;
    QPointer<EracDetailDialog> self(this);
    const bool original = QApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
    const EracRow r = row();
    QByteArray bytes;
    QString failure;
    try {
        if (original)
            bytes = co_await m_repository.originalXmlBytes(r);
        else
            bytes = co_await m_repository.xmlBytes(r);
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
    const QString text = previewText(bytes, original);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [text, bytes, suggested](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracXmlPreview"));
        dialog->setTitle(QStringLiteral("UBL / XML"));
        auto* view = new QPlainTextEdit(text);
        view->setObjectName(QStringLiteral("eracXmlText"));
        view->setReadOnly(true);
        view->setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        mono.setStyleHint(QFont::Monospace);
        view->setFont(mono);
        view->setMinimumSize(760, 460);
        dialog->setContent(view);
        QPushButton* save = dialog->addAction(QStringLiteral("Sačuvaj XML"));
        QObject::connect(save, &QPushButton::clicked, dialog, [dialog, bytes, suggested] {
            const QString path = saveLocation()(dialog, suggested, QStringLiteral("XML (*.xml)"));
            if (path.isEmpty())
                return;
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                ZuvConfirmDialog::inform(dialog, QStringLiteral("XML nije sačuvan: ") + file.errorString(), QStringLiteral("UBL / XML"));
                return;
            }
            dialog->setProperty("savedPath", path);
        });
        dialog->addCloseAction(QStringLiteral("Zatvori"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    co_await zuvDialogResult(surface);
}

QCoro::Task<void> EracDetailDialog::showAttachments()
{
    if (m_busy)
        co_return;
    QPointer<EracDetailDialog> self(this);
    const EracRow r = row();
    QList<EracAttachment> list;
    QString failure;
    try {
        list = ubl::attachments(co_await m_repository.originalXmlBytes(r));
    } catch (const AppError& e) {
        failure = e.message();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        co_await showError(QStringLiteral("Prilozi nisu dostupni"), failure);
        co_return;
    }
    if (list.isEmpty()) {
        co_await showError(QStringLiteral("Prilozi"), QStringLiteral("eRačun nema priloge."));
        co_return;
    }
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [list](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracAttachments"));
        dialog->setTitle(QStringLiteral("Prilozi"));
        auto* content = new QWidget();
        auto* layout = new QVBoxLayout(content);
        for (const EracAttachment& a : list) {
            auto* b = new QPushButton(QStringLiteral("%1  (%2, %3 B)").arg(a.name, a.mime).arg(a.size), content);
            b->setObjectName(QStringLiteral("eracAttachment%1").arg(a.index));
            layout->addWidget(b);
            QObject::connect(b, &QPushButton::clicked, dialog, [dialog, index = a.index] { dialog->closeWith(index); });
        }
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Text, true);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    const QVariant chosen = co_await zuvDialogResult(surface);
    if (!self || !chosen.isValid())
        co_return;
    const EracAttachment a = list.value(chosen.toInt());
    QByteArray bytes;
    try {
        bytes = co_await m_repository.attachmentBytes(r, a);
    } catch (const AppError& e) {
        failure = e.message();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        co_await showError(QStringLiteral("Prilog nije dostupan"), failure);
        co_return;
    }
    if (a.mime == u"application/pdf" || a.name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        const EracDetailDialog::PdfViewer viewer = pdfViewer();
        co_await viewer(bytes, this, a.name, a.name);
        co_return;
    }
    const QString path = saveLocation()(this, eracSafeInvoiceId(a.name), QString());
    if (path.isEmpty())
        co_return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        co_await showError(QStringLiteral("Prilog nije sačuvan"), file.errorString());
}

QCoro::Task<bool> showEracDetailDialog(QWidget* context, EracRepository repository, EracRow row)
{
    QPointer<EracDetailDialog> dialog;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [&](ZuvDialogSurface* s) -> QWidget* {
        auto* d = new EracDetailDialog(repository, row);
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
        dialog->load(false);
        dialog->loadUnitLabels();
    }
    co_await zuvDialogResult(surface);
    co_return true;
}

} // namespace zuv
