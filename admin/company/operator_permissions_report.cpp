/*
 * Prints the operator rights of one firm to a PDF, draws that PDF as page images and shows them in
 * a dialog. The three steps are separate: the bytes from `buildOperatorPermissionsPdf` go to
 * `renderOperatorPermissionsPages`, and the dialog needs both results, the images to look at and
 * the bytes to print and save. Inside the report each link gets its own block, with its operator
 * looked up by id and its code-list rights decoded from `sif_prava`. The marks show the row as
 * stored; the read-only and letter rules of `OperatorLinkRow::toRow` are not applied to them.
 */
#include "admin/company/operator_permissions_report.h"

#include "admin/company/company_settings_data.h"
#include "admin/console/supervisor_console.h"
#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_pdf_pages.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv::admin {

namespace {

QString orDash(const QString& s) { return s.trimmed().isEmpty() ? QStringLiteral("-") : s; }
QString text(const QJsonObject& row, const char* key) { return firmRawText(row.value(QLatin1StringView(key))).trimmed(); }
QString mark(bool on) { return on ? QStringLiteral("*") : QString(); }

// Letter case separates the applications: `R` and `r` are two columns. `writeBlock` lays out nine
// columns of equal weight, so an entry added here needs that number changed too.
const std::pair<char16_t, const char*> kApplications[] = {
    {u'R', "Robno"},   {u'F', "Finansijsko"},     {u'K', "Kasa (POS)"}, {u'Z', "Zarade"},     {u'r', "Robni izveštaji"},
    {u'f', "Fin. izveštaji"}, {u'e', "eRačuni"}, {u'o', "eOtpremnice"}, {u'x', "Fiskalni"},
};

// Sets the order and the labels of the rows in the report. A key that is missing here but has
// rights stored is still printed, at the end of the table and under its bare key.
const std::pair<const char*, const char*> kCodeLists[] = {
    {"s_mag", "Magacini"},
    {"s_mag_roba_pp", "Uporedni šifarnik robe za magacine"},
    {"s_roba", "Roba"},
    {"s_pp", "Poslovni partneri"},
    {"s_pp_posl", "Poslovnice partnera"},
    {"s_pp_voz", "Vozila i vozači partnera"},
    {"s_pp_roba_pp", "Uporedni šifarnik robe partnera"},
    {"s_kom", "Komercijalisti"},
    {"s_kp", "Kontni plan"},
    {"s_gs", "Grupe subanalitike"},
    {"s_sub", "Subanalitike"},
    {"s_sd", "Standardna dokumenta"},
    {"s_obj", "Objekti"},
    {"s_s1", "Korisnički šifarnik 1 (S_S1)"},
    {"s_s2", "Korisnički šifarnik 2 (S_S2)"},
    {"s_s3", "Korisnički šifarnik 3 (S_S3)"},
    {"s_kl", "Kursne liste"},
    {"s_ks", "Kamatne liste"},
    {"s_zr", "Tekući računi"},
    {"s_gr", "Grupe robe / materijala"},
    {"s_tbr", "Tarifni brojevi"},
    {"s_rn", "Radni nalozi"},
    {"s_amg", "Amortizacione grupe"},
    {"s_rvg", "Poreske grupe"},
    {"popis", "Popis"},
    {"s_aop", "AOP izveštaji"},
};

// The fields are those of `linkEracRights`, with the report's own labels; the two lists have to be
// kept in step by hand.
const std::pair<const char*, const char*> kEracRights[] = {
    {"erac_accept_reject", "Prihvatanje / odbijanje"},
    {"erac_storno", "Storniranje"},
    {"erac_povezi_artikle", "Povezivanje artikala sa šifrom iz ZUV-a"},
    {"erac_kontiraj", "Kontiranje"},
    {"erac_knjizi_robno", "Knjiženje u robno"},
    {"erac_ulazni_pdv", "Ulazni PDV"},
    {"erac_saglasnost_umanjenje", "Saglasnost za umanjenje"},
};

const QColor kRule(158, 158, 158);

ZuvPdfRowStyle style(const QList<qreal>& weights, qreal width, bool head, const QList<ZuvAlign>& alignments)
{
    ZuvPdfRowStyle s;
    // Weights are shares of the content width, so their sum is free: the tables here add up to 10,
    // 9, 9.1 and 6.6.
    s.widths = zuvPdfScaledWidths(weights, width);
    s.alignments = alignments;
    s.inset = 4;
    s.size = head ? 7.7 : 7.6;
    s.bold = head;
    if (head)
        s.fill = QColor(224, 224, 224);
    return s;
}

void table(ZuvPdfTableWriter& w, const QList<qreal>& weights, const QList<ZuvAlign>& headAlign, const QList<ZuvAlign>& bodyAlign,
           const QStringList& head, const QList<QStringList>& rows)
{
    // Head and body get the same weights, which keeps the columns of the head above those of the
    // rows; alignment, size and fill may differ.
    w.startTable({{style(weights, w.contentWidth(), true, headAlign), head}}, style(weights, w.contentWidth(), false, bodyAlign));
    for (const QStringList& r : rows)
        w.addRow(r);
    w.endTable();
}

// An empty value prints as a dash, so a label does not stand without content.
void valueRow(ZuvPdfTableWriter& w, const QString& label, const QString& value) { w.addLabelledText(label, orDash(value), 105, 8, 3); }

const QJsonObject* operatorOf(const OperatorPermissionsData& data, const QString& operId)
{
    // Ids of the operators are trimmed before comparing; callers pass a trimmed id. The pointer
    // goes into `data.operators` and is valid as long as that list is unchanged. No match gives
    // null, and the callers then print the link without a name.
    for (const QJsonObject& o : data.operators) {
        if (text(o, "oper_id") == operId)
            return &o;
    }
    return nullptr;
}

void writeBlock(ZuvPdfTableWriter& w, const OperatorPermissionsData& data, const QJsonObject& link)
{
    const QString operId = text(link, "oper_id");
    const QJsonObject* oper = operatorOf(data, operId);
    const QString name = oper ? text(*oper, "fullname") : QString();
    w.startBlock({.padding = 8, .radius = 0, .lineWidth = 0.6, .spaceAfter = 0, .color = kRule});
    w.addText(QStringLiteral("Operater ") + operId + (name.isEmpty() ? QString() : QStringLiteral(" - ") + name), 10, 0, 5, true);
    valueRow(w, QStringLiteral("ID operatera:"), operId);
    valueRow(w, QStringLiteral("Ime operatera:"), name);
    const QString komer = text(link, "komer");
    // An empty field has a meaning of its own in this line and the next: no sales representative
    // is assigned, but goods documents of all kinds are open.
    valueRow(w, QStringLiteral("Komercijalista:"), komer.isEmpty() ? QStringLiteral("Nije dodeljen") : komer);
    const QString robDok = text(link, "rob_dok");
    valueRow(w, QStringLiteral("Robni dokumenti:"), robDok.isEmpty() ? QStringLiteral("Svi") : robDok);
    valueRow(w, QStringLiteral("Izmena podataka:"),
             firmAsBool(link.value(QStringLiteral("readonly"))) ? QStringLiteral("Zabranjena (samo čitanje)") : QStringLiteral("Dozvoljena"));

    const QString apl = text(link, "apl");
    w.addText(QStringLiteral("Aplikacije"), 8.8, 4, 4, true);
    QStringList heads, marks;
    // Head and marks grow together, so the single row of the table has a cell for each letter. For
    // `apl` `RFe` the marks stand under Robno, Finansijsko and eRačuni.
    for (const auto& [letter, label] : kApplications) {
        heads.append(QString::fromUtf8(label));
        marks.append(mark(apl.contains(QChar(letter))));
    }
    const QList<ZuvAlign> centred(9, ZuvAlign::Center);
    table(w, QList<qreal>(9, 1.0), centred, centred, heads, {marks});

    w.addText(QStringLiteral("Dozvole po šifarnicima"), 8.8, 10, 4, true);
    const QList<QPair<QString, LinkCodeListRight>> rights = decodeCodeListRights(link.value(QStringLiteral("sif_prava")));
    const auto rightOf = [&](const QString& key) -> std::optional<LinkCodeListRight> {
        for (const auto& [k, r] : rights) {
            if (k == key)
                return r;
        }
        return std::nullopt;
    };
    QList<QStringList> rows;
    QStringList fixed;
    const auto row = [&](const QString& label, const QString& key) {
        const std::optional<LinkCodeListRight> r = rightOf(key);
        rows.append({label, mark(r && r->active), mark(r && r->add), mark(r && r->edit), mark(r && r->remove)});
    };
    // `fixed` remembers the keys already printed, so the next loop adds just the lists that are
    // stored but not in `kCodeLists`.
    for (const auto& [key, label] : kCodeLists) {
        fixed.append(QString::fromLatin1(key));
        row(QString::fromUtf8(label), QString::fromLatin1(key));
    }
    for (const auto& [key, r] : rights) {
        if (!fixed.contains(key))
            row(key, key);
    }
    const QList<ZuvAlign> listAlign{ZuvAlign::Left, ZuvAlign::Center, ZuvAlign::Center, ZuvAlign::Center, ZuvAlign::Center};
    table(w, {4.7, 1.1, 1.1, 1.1, 1.1}, listAlign, listAlign, {"Šifarnik", "Aktivan", "Dodaj", "Izmeni", "Obriši"}, rows);

    // Without the letter `e` the section is left out. A missing or empty field counts as granted,
    // as in `OperatorLinkRow::fromRow`.
    if (apl.contains(u'e')) {
        w.addText(QStringLiteral("Posebna ovlašćenja za eRačune"), 8.8, 10, 4, true);
        QList<QStringList> erac;
        for (const auto& [field, label] : kEracRights)
            erac.append({QString::fromUtf8(label), mark(firmAsBoolDefaultTrue(link.value(QLatin1StringView(field))))});
        table(w, {5.4, 1.2}, {ZuvAlign::Left, ZuvAlign::Center}, {ZuvAlign::Left, ZuvAlign::Center}, {"Ovlašćenje", "Dozvoljeno"}, erac);
    }
    w.endBlock();
}

void writeReport(ZuvPdfTableWriter& w, const OperatorPermissionsData& data, bool pagePerOperator)
{
    w.addText(QStringLiteral("Osnovni podaci o firmi"), 11, 0, 6, true);
    valueRow(w, QStringLiteral("Šifra firme:"), data.firmId);
    const std::pair<const char*, const char*> firm[] = {{"Naziv:", "naziv"},     {"PIB:", "pib"},       {"Matični broj:", "mb"},
                                                        {"JBKJS:", "jbkjs"},     {"Adresa:", "adresa"}, {"Mesto:", "mesto"},
                                                        {"Telefon:", "tel"},     {"Kontakt:", "kontakt"}, {"E-mail:", "email"},
                                                        {"Web:", "web"}};
    for (const auto& [label, key] : firm)
        valueRow(w, QString::fromUtf8(label), data.firm.value(QString::fromLatin1(key)).trimmed());
    w.addText(QStringLiteral("Operateri"), 11, 8, 5, true);
    // Used in two places: a firm without links still gets both headings, each followed by this
    // sentence.
    const QString none = QStringLiteral("Nema povezanih operatera za ovu firmu.");
    if (data.links.isEmpty()) {
        w.addText(none, 8);
    } else {
        QList<QStringList> rows;
        for (const QJsonObject& link : data.links) {
            const QString operId = text(link, "oper_id");
            const QJsonObject* oper = operatorOf(data, operId);
            // A link whose operator is not in `data.operators` keeps its row, with dashes for name
            // and e-mail.
            rows.append({orDash(operId), orDash(oper ? text(*oper, "fullname") : QString()), orDash(oper ? text(*oper, "email") : QString())});
        }
        table(w, {1.2, 4.1, 4.7}, {ZuvAlign::Center, ZuvAlign::Left, ZuvAlign::Left}, {ZuvAlign::Center, ZuvAlign::Left, ZuvAlign::Left},
              {"Oznaka", "Pun naziv", "eMail"}, rows);
    }
    w.addText(QStringLiteral("Dozvole po operaterima"), 11, 8, 0, true);
    if (data.links.isEmpty()) {
        w.addText(none, 8, 8);
        return;
    }
    for (const QJsonObject& link : data.links) {
        // A section per operator, or else an empty line of text as the gap before the frame.
        if (pagePerOperator)
            w.startSection({});
        else
            w.addText(QString(), 1, 9);
        writeBlock(w, data, link);
    }
}

// One page image on its white sheet with a shadow, as wide as the list and as tall as its
// proportions ask.
class PageSheet : public QWidget
{
public:
    PageSheet(QImage image, QWidget* parent)
        : QWidget(parent)
        , m_image(std::move(image))
    {
        // The size policy and `hasHeightForWidth` tell the layout that the height follows from the
        // width; without them it would go by the size hint and the pages would lose their
        // proportions.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The shadow is taken off the width and added to the height, so the sheet itself keeps the
        // image's proportions. An image of 1000 by 1414 at width 400 gives a sheet 396 wide and
        // 396 * 1414 / 1000 = 559 high, 563 with the shadow. An image without width asks for the
        // shadow alone.
        const int sheet = std::max(1, width - kShadow);
        return m_image.width() > 0 ? sheet * m_image.height() / m_image.width() + kShadow : kShadow;
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    QSize imageSize() const { return m_image.size(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect sheet(0, 0, width() - kShadow, height() - kShadow);
        painter.fillRect(sheet.translated(kShadow, kShadow), QColor(0, 0, 0, 60));
        painter.fillRect(sheet, Qt::white);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(sheet, m_image);
    }

private:
    static constexpr int kShadow = 4;
    QImage m_image;
};

// "Pregled izveštaja - dozvole operatera": the pages one under another, and a bar with print and
// share-or-save, both through the program's PDF operations.
class PermissionsPreview : public QFrame
{
public:
    PermissionsPreview(QByteArray pdf, const QList<QImage>& pages, const QString& firmId, ZuvDialogSurface* surface)
        : m_surface(surface)
    {
        setObjectName(QStringLiteral("operatorPermissionsPreview"));
        setProperty("zuvDialogCard", true);
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        QWidget* window = surface ? surface->window() : nullptr;
        // The dialog stays 48 smaller than the window: 1024 by 768 gives 976 by 720, while 1280 by
        // 900, also assumed when there is no window, reaches the upper limit of 1100 by 780.
        const QSize room = window ? window->size() : QSize(1280, 900);
        setFixedSize(std::min(1100, room.width() - 48), std::min(780, room.height() - 48));
        auto* layout = new QVBoxLayout(this);
        auto* top = new QHBoxLayout;
        auto* title = new QLabel(QStringLiteral("Pregled izveštaja - dozvole operatera"), this);
        title->setObjectName(QStringLiteral("permissionsReportTitle"));
        zuvSetDesignFont(title, 18, QFont::Bold);
        top->addWidget(title);
        top->addStretch();
        auto* close = new QPushButton(this);
        zuvSetIconOnly(close, ZuvIcon::Close, QStringLiteral("Zatvori"));
        close->setObjectName(QStringLiteral("permissionsReportClose"));
        close->setToolTip(QStringLiteral("Zatvori"));
        top->addWidget(close);
        layout->addLayout(top);
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        layout->addWidget(divider);

        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("permissionsReportPages"));
        // With the bar always there the width of the pages does not depend on whether they need
        // scrolling, and neither does their height, which follows from the width.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        auto* sheets = new QWidget(scroll);
        sheets->setAutoFillBackground(true);
        QPalette grey = sheets->palette();
        grey.setColor(QPalette::Window, QColor(158, 158, 158));
        sheets->setPalette(grey);
        auto* column = new QVBoxLayout(sheets);
        column->setContentsMargins(18, 18, 18, 18);
        column->setSpacing(18);
        for (const QImage& image : pages) {
            auto* sheet = new PageSheet(image, sheets);
            sheet->setObjectName(QStringLiteral("permissionsReportSheet"));
            column->addWidget(sheet);
        }
        column->addStretch();
        scroll->setWidget(sheets);
        layout->addWidget(scroll, 1);

        // The program's PDF page does the printing and the saving; it is not shown.
        ZuvPdfPageOptions options;
        options.compactToolbar = true;
        options.embedded = true;
        // The page takes over the bytes and belongs to the dialog through its parent, so it lives
        // as long as the dialog whose buttons are connected to it.
        m_page = new ZuvPdfPage(std::move(pdf), operatorPermissionsFileName(firmId), std::nullopt, QStringLiteral("Dozvole operatera"),
                                options, this);
        m_page->hide();

        auto* bar = new QFrame(this);
        bar->setObjectName(QStringLiteral("permissionsReportBar"));
        bar->setFixedHeight(48);
        bar->setAutoFillBackground(true);
        QPalette primary = bar->palette();
        primary.setColor(QPalette::Window, palette().color(QPalette::Highlight));
        bar->setPalette(primary);
        auto* actions = new QHBoxLayout(bar);
        actions->addStretch();
        const auto icon = [bar](const QString& name, ZuvIcon glyph, const QString& tip) {
            auto* b = new QToolButton(bar);
            b->setObjectName(name);
            b->setToolTip(tip);
            b->setAutoRaise(true);
            b->setIconSize(QSize(26, 26));
            zuvSetDesignFont(b, 25);
            QPalette light = b->palette();
            light.setColor(QPalette::ButtonText, Qt::white);
            b->setPalette(light);
            b->setIcon(zuvIcon(glyph, Qt::white));
            return b;
        };
        QToolButton* print = icon(QStringLiteral("permissionsReportPrint"), ZuvIcon::Print,
                                  QStringLiteral("Štampaj"));
        QToolButton* share = icon(QStringLiteral("permissionsReportShare"), ZuvIcon::Share,
                                  QStringLiteral("Podeli / sačuvaj PDF"));
        actions->addWidget(print);
        actions->addSpacing(80);
        actions->addWidget(share);
        actions->addStretch();
        layout->addWidget(bar);

        connect(print, &QToolButton::clicked, m_page, &ZuvPdfPage::print);
        connect(share, &QToolButton::clicked, m_page, &ZuvPdfPage::save);
        // `m_surface` is a guarded pointer and turns null when the surface is destroyed first, so
        // the check here and in `keyPressEvent` covers that as well as a dialog made without one.
        connect(close, &QPushButton::clicked, this, [this] {
            if (m_surface)
                m_surface->finish();
        });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && m_surface) {
            m_surface->finish();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    QPointer<ZuvDialogSurface> m_surface;
    ZuvPdfPage* m_page = nullptr;
};

} // namespace

QList<QPair<QString, LinkCodeListRight>> decodeCodeListRights(const QJsonValue& sifPrava)
{
    QList<QPair<QString, LinkCodeListRight>> out;
    // The value may come as an object or as text; an object is written out as text so that both
    // take the same path. Its members are then already in Qt's sorted order.
    const QString stored = sifPrava.isObject() ? QString::fromUtf8(QJsonDocument(sifPrava.toObject()).toJson(QJsonDocument::Compact))
                                               : firmRawText(sifPrava);
    // Used for `otherRights` alone, the unknown members in written order. Its `rights` would not
    // do, since `fromRow` fills them for lists the text does not name; the empty letters do not
    // matter here.
    OperatorLinkRow probe = OperatorLinkRow::fromRow({{"sif_prava", stored}}, {}, {});
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
    // Text that is no JSON object gives an empty result, and the report then prints the code lists
    // without marks.
    if (!doc.isObject())
        return out;
    const QJsonObject object = doc.object();
    QStringList order;
    // Each kept member is `"name":value`; braces around it make an object with one key, from which
    // Qt returns the name unescaped.
    for (const QString& kept : probe.otherRights)
        order.append(QJsonDocument::fromJson(('{' + kept + '}').toUtf8()).object().keys().value(0));
    // The lists of the table in its order, then the others as written (Qt's object sorts them).
    QStringList names = linkCodeListStoredOrder();
    names.append(order);
    for (const QString& name : names) {
        // A list that is not stored, or stored as something other than an object, is left out
        // rather than given defaults. From `{"x_novo": {}, "s_kp": 5, "s_mag": {}}` come `s_mag`
        // and `x_novo`, in that order.
        const QJsonValue v = object.value(name);
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        out.append({name,
                    {firmAsBool(o.value(QStringLiteral("active"))), firmAsBool(o.value(QStringLiteral("add"))),
                     firmAsBool(o.value(QStringLiteral("edit"))), firmAsBool(o.value(QStringLiteral("delete")))}});
    }
    return out;
}

QString operatorPermissionsFileName(const QString& firmId) { return QStringLiteral("Dozvole_operatera_") + firmId + QStringLiteral(".pdf"); }

QByteArray buildOperatorPermissionsPdf(const OperatorPermissionsData& data, bool pagePerOperator, const QDateTime& made)
{
    const auto [regular, bold] = zuvNotoSansFaces();
    // Formed once from the time passed in, so the footers of the pages agree.
    const QString stamp = QStringLiteral("Datum izrade: ") + made.toString(QStringLiteral("dd.MM.yyyy. HH:mm"));
    // The writer comes from a function that makes a fresh one at each call, and the content from a
    // second one that just reads `data`, so the report can be run through more than once with the
    // same result.
    return ZuvPdfTableWriter::withPageTotal(
        [regular, bold, stamp] {
            auto writer = std::make_unique<ZuvPdfTableWriter>(regular, zuvA4Portrait(), 28, 7);
            writer->setBoldFace(bold);
            // Every rule of the tables half a point wide, in grey.
            writer->setTableLines(kRule, 0.5);
            writer->setDocumentTitle(QStringLiteral("Dozvole operatera"));
            writer->setFooterLeft([stamp](int) { return stamp; });
            return writer;
        },
        [&data, pagePerOperator](ZuvPdfTableWriter& w) { writeReport(w, data, pagePerOperator); });
}

QList<QImage> renderOperatorPermissionsPages(const QByteArray& pdf, int dpi)
{
    // The function returns at least one page or throws, so a caller never gets an empty list. A
    // null document has a message of its own, apart from one that is not ready or has no pages.
    const std::unique_ptr<ZuvPdfPages> document = ZuvPdfPages::open(pdf);
    if (!document)
        throw AppError(ZuvPdfPages::missingMessage());
    if (document->status() != ZuvPdfPages::Status::Ready || document->pageCount() < 1)
        throw AppError(QStringLiteral("PDF dokument nije čitljiv."));
    QList<QImage> pages;
    for (int i = 0; i < document->pageCount(); ++i) {
        const QSizeF points = document->pagePointSize(i);
        // Page sizes are in points, 72 to the inch. A page of 595 by 842 points at 150 dpi becomes
        // 1240 by 1754 pixels.
        const QSize pixels(qRound(points.width() * dpi / 72.0), qRound(points.height() * dpi / 72.0));
        QImage page = document->render(i, pixels, false);
        if (page.isNull())
            throw AppError(QStringLiteral("Strana %1 nije iscrtana.").arg(i + 1));
        // The report has no colour: a grey page holds a quarter of the memory, and all are held.
        // The page is drawn on white paper first, its transparent ground would turn black.
        QImage grey(page.size(), QImage::Format_Grayscale8);
        grey.fill(Qt::white);
        QPainter painter(&grey);
        painter.drawImage(0, 0, page);
        // Ended before the image goes into the list: copying a QImage with an active painter makes
        // a deep copy instead of sharing the pixels.
        painter.end();
        pages.append(grey);
    }
    return pages;
}

QCoro::Task<> showOperatorPermissionsPreview(QWidget* context, QByteArray pdf, QList<QImage> pages, QString firmId)
{
    // The bytes, images and id are taken by value because the coroutine may outlive the caller's
    // own variables; the lambda's copies are cheap, as Qt shares the data of byte arrays and
    // images.
    ZuvDialogSurface* surface = showSupervisorDialog(
        context, [pdf, pages, firmId](ZuvDialogSurface* s) { return new PermissionsPreview(pdf, pages, firmId, s); }, false);
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await closed;
}

} // namespace zuv::admin
