/*
 * Builds the PDF report on a user's firms and operators and shows it in a preview dialog with a
 * standard and a detailed view. Showing the preview opens a dialog surface around a card, and the
 * card starts the first build from the event loop and another on each click of a view button. A
 * build hands a copy of the data to a background task, which sorts it and writes the tables, and
 * the finished bytes come back to the card, where a new page replaces the old one. A failed build
 * leaves the last good document in place. The card may be destroyed while a build runs, so it is
 * looked at again only after a check that it still exists.
 */
#include "admin/console/supervisor_report.h"

#include "admin/console/supervisor_console.h"
#include "admin/console/supervisor_firm_dialog.h"
#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "app/session/login_http.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "platform/zuv_async.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QCoro/QCoroFuture>

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv::admin {

namespace {

// Keeps empty values visible in the report: a missing field prints as "-" and not as a blank cell.
QString orDash(const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; }

// The keys are alternative names under which the same value may be stored in the row, handed on in
// the order given. A firm without the value gives an empty string, which callers test for or pass
// through orDash.
QString firmValue(const QJsonObject& firm, std::initializer_list<const char*> keys)
{
    QStringList list;
    for (const char* k : keys)
        list.append(QLatin1String(k));
    return supervisorText(firm, list);
}

// Head and body rows of one table must be given the same weights and width, or their columns would
// not line up. Weights are relative shares: with 1, 4 and 5 the second column has 4 of 10 parts of
// the width.
ZuvPdfRowStyle rowStyle(const QList<qreal>& weights, qreal width, bool head)
{
    ZuvPdfRowStyle style;
    style.widths = zuvPdfScaledWidths(weights, width);
    style.size = head ? 7 : 6.5;
    // Headings 4 on every side; cells 4 at the sides and 3 above and below.
    style.inset = 4;
    // Set after the general inset so that it replaces only the vertical part, which makes body
    // rows lower than the heading.
    if (!head)
        style.insetY = 3;
    style.bold = head;
    if (head)
        style.fill = QColor(0xE0, 0xE0, 0xE0);
    return style;
}

// The owner text of a firm that is not the user's own, or empty when it is.
QString ownerLine(const SupervisorReportData& data, const QJsonObject& firm)
{
    const QString owner = firmOwnerId(firm);
    // This test comes before the one for a missing owner, so if both ids are empty the result is
    // empty and no owner line is printed.
    if (owner == data.userId.trimmed())
        return {};
    if (owner.isEmpty())
        return QStringLiteral("VLASNIK NIJE DEFINISAN");
    // An owner who is not among the loaded users is still named by the bare id, for example
    // "Vlasnik: 17".
    const auto found = data.usersById.constFind(owner);
    return QStringLiteral("Vlasnik: ") + (found == data.usersById.constEnd() ? owner : ownerSummary(*found));
}

// Writes the whole report in order: user header, firm list, operator list and, in detailed mode,
// one block per firm. It only reads the data and expects firms and operators already sorted, as
// buildSupervisorReportPdf does before calling it.
void writeReport(ZuvPdfTableWriter& w, const SupervisorReportData& data, SupervisorReportMode mode)
{
    const QJsonObject& user = data.userRow;
    const QString name = supervisorText(user, {"naziv", "name", "fullname", "user_name"});
    QStringList place{supervisorText(user, {"adresa", "address"}), supervisorText(user, {"mesto", "city"})};
    // Without this a missing part would leave a stray separator: an address with no city would
    // print as "Glavna 1, ". With both missing the join gives an empty string, which infoLine
    // turns into "-".
    place.removeAll(QString());
    // Each line's label in bold, its value in the regular face.
    const auto infoLine = [](const QString& label, const QString& value) {
        return ZuvPdfHeaderLine{.text = orDash(value), .size = 8, .label = label + QStringLiteral(": "), .spaceAfter = 1.5};
    };
    // The name gets its own dash because the id in brackets keeps the whole value from ever being
    // empty: a user 17 without a name prints as "- (17)".
    w.startSection({infoLine(QStringLiteral("Korisnik"), orDash(name) + QStringLiteral(" (") + data.userId + u')'),
                    infoLine(QStringLiteral("Adresa i mesto"), place.join(QStringLiteral(", "))),
                    infoLine(QStringLiteral("PIB"), rowValue(user, QStringLiteral("pib"))),
                    infoLine(QStringLiteral("Matični broj"), supervisorText(user, {"mb", "maticni_broj", "matbr"})),
                    {.text = QStringLiteral("Pregled firmi i operatera"), .size = 14, .bold = true, .centred = true, .spaceBefore = 8, .spaceAfter = 0}},
                   10);
    // Mid-grey rules: the lists' a little stronger than those of the firms' blocks.
    const QColor rule(0x9E, 0x9E, 0x9E);
    w.setTableLines(rule, 0.4);
    w.addText(QStringLiteral("Lista svih firmi korisnika"), 11, 0, 5, true);
    if (data.firms.isEmpty()) {
        w.addText(QStringLiteral("Korisnik nema evidentiranih firmi."), 8);
    } else {
        // One weight per column, in the order of the headings and of the cells added below. They
        // add up to 13, so the name column, with 2.6, has a fifth of the width.
        const QList<qreal> weights{0.8, 2.6, 2.1, 1.5, 1.25, 1.25, 2.0, 1.5};
        w.startTable({{rowStyle(weights, w.contentWidth(), true),
                       {"ID", "Naziv", "Adresa", "Mesto", "PIB", "Matični broj", "eMail", "Telefon"}}},
                     rowStyle(weights, w.contentWidth(), false));
        // The owner stands out in the name's column of the row under its firm.
        ZuvPdfRowStyle ownerStyle = rowStyle(weights, w.contentWidth(), false);
        ownerStyle.boldCells = {false, true};
        for (const QJsonObject& f : data.firms) {
            w.addRow({orDash(firmValue(f, {"firm_id", "id"})), orDash(firmValue(f, {"naziv", "name"})), orDash(firmValue(f, {"adresa", "address"})),
                      orDash(firmValue(f, {"mesto", "city"})), orDash(firmValue(f, {"pib"})), orDash(firmValue(f, {"mb", "maticni_broj", "matbr"})),
                      orDash(firmValue(f, {"email", "e_mail"})), orDash(firmValue(f, {"tel", "telefon", "phone"}))});
            // The owner goes in a row of its own directly after its firm, with dashes in the other
            // seven columns. Firms owned by the user get no such row.
            const QString owner = ownerLine(data, f);
            if (!owner.isEmpty())
                w.addRow({"-", owner, "-", "-", "-", "-", "-", "-"}, ownerStyle);
        }
        w.endTable();
    }
    w.addText(QStringLiteral("Lista operatera"), 11, 14, 5, true);
    if (data.operators.isEmpty()) {
        w.addText(QStringLiteral("Korisnik nema evidentiranih operatera."), 8);
    } else {
        const QList<qreal> weights{1.0, 4.0, 5.0};
        w.startTable({{rowStyle(weights, w.contentWidth(), true), {"ID", "Naziv", "eMail"}}}, rowStyle(weights, w.contentWidth(), false));
        for (const SupervisorReportOperator& o : data.operators)
            w.addRow({orDash(o.operId), orDash(o.name), orDash(o.email)});
        w.endTable();
    }
    // The standard report ends here. The links and the allowed applications are read only for the
    // detailed part.
    if (mode != SupervisorReportMode::Detailed || data.firms.isEmpty())
        return;

    // The applications this user may use, in the order of supervisorApps. This one list later
    // yields the weights, the headings and the cells of each operator table, which keeps their
    // counts equal.
    QList<SupervisorAppDef> apps;
    for (const SupervisorAppDef& a : supervisorApps()) {
        if (data.allowedApl.contains(a.letter))
            apps.append(a);
    }
    w.setTableLines(rule, 0.35);
    w.startSection({{.text = QStringLiteral("Detaljan pregled firmi i operatera"), .size = 14, .bold = true, .centred = true, .spaceAfter = 0}}, 8);
    for (const QJsonObject& f : data.firms) {
        const QString firmId = firmValue(f, {"firm_id", "id"});
        const QString firmName = firmValue(f, {"naziv", "name"});
        // Each startBlock needs its endBlock at the bottom of the loop. A firm without operators
        // therefore takes a branch and does not skip ahead with continue.
        w.startBlock();
        w.addText(QStringLiteral("Firma: ") + firmId + (firmName.isEmpty() ? QString() : QStringLiteral(" – ") + firmName), 10, 0, 3, true);
        w.addText(QStringLiteral("Adresa: ") + orDash(firmValue(f, {"adresa", "address"})) + QStringLiteral("    Mesto: ")
                      + orDash(firmValue(f, {"mesto", "city"})) + QStringLiteral("    PIB: ") + orDash(firmValue(f, {"pib"})),
                  7);
        w.addText(QStringLiteral("Matični broj: ") + orDash(firmValue(f, {"mb", "maticni_broj", "matbr"})) + QStringLiteral("    eMail: ")
                      + orDash(firmValue(f, {"email", "e_mail"})),
                  7);
        const QString owner = ownerLine(data, f);
        if (!owner.isEmpty())
            w.addText(owner, 7, 2, 0, true);
        QSet<QString> linked;
        // Maps an operator id to that operator's link with the current firm. It is rebuilt for
        // each firm, so rights in one firm never show up under another.
        QMap<QString, QJsonObject> linkOf;
        for (const QJsonObject& l : data.links) {
            if (rowValue(l, QStringLiteral("firm_id")) != firmId.trimmed())
                continue;
            const QString operId = rowValue(l, QStringLiteral("oper_id"));
            // Links without an operator id are dropped, and of several links for the same operator
            // the first one in the data wins. The later ones have no effect on the rights shown.
            if (!operId.isEmpty() && !linkOf.contains(operId))
                linkOf.insert(operId, l);
        }
        // Going through the operators and not through the map keeps the sorted order and gives
        // access to name and e-mail. A link to an operator who is not in the list adds no row.
        QList<SupervisorReportOperator> operators;
        for (const SupervisorReportOperator& o : data.operators) {
            if (linkOf.contains(o.operId))
                operators.append(o);
        }
        if (operators.isEmpty()) {
            w.addText(QStringLiteral("Nema operatera povezanih sa ovom firmom."), 7, 6);
        } else {
            // Three fixed columns come first, then one per application, then the read-only column.
            // With three applications that makes seven columns and weights adding up to 9.55.
            // Weights and headings are appended together so that they stay in step.
            QList<qreal> weights{0.65, 2.2, 2.8};
            QStringList heads{"ID", "Naziv operatera", "eMail"};
            for (const SupervisorAppDef& a : apps) {
                weights.append(1.0);
                heads.append(a.name);
            }
            weights.append(0.9);
            heads.append(QStringLiteral("Samo pregled"));
            // An empty line that only puts some space between the firm's details and the table.
            w.addText(QString(), 1, 5);
            w.startTable({{rowStyle(weights, w.contentWidth(), true), heads}}, rowStyle(weights, w.contentWidth(), false));
            for (const SupervisorReportOperator& o : operators) {
                const QJsonObject link = linkOf.value(o.operId);
                // The link holds the operator's applications as one text, searched for each
                // application's letter. With columns A, B and C, a value of "AC" gives "*", "-",
                // "*".
                const QString apl = server::ApiClient::valueText(link.value(QStringLiteral("apl")));
                QStringList cells{orDash(o.operId), orDash(o.name), orDash(o.email)};
                for (const SupervisorAppDef& a : apps)
                    cells.append(apl.contains(a.letter) ? QStringLiteral("*") : QStringLiteral("-"));
                cells.append(boolFromValue(link.value(QStringLiteral("readonly"))) ? QStringLiteral("*") : QStringLiteral("-"));
                w.addRow(cells);
            }
            w.endTable();
        }
        w.endBlock();
    }
}

// The preview: the view switch, then the document in the program's PDF page (print, save).
class SupervisorReportPreview : public QFrame
{
public:
    // Builds the card with no document yet and the busy circle running. The surface may be null:
    // the size then comes from a default, and the close button and Escape do not use it.
    SupervisorReportPreview(SupervisorReportData data, ZuvDialogSurface* surface)
        : m_data(std::move(data))
        , m_surface(surface)
    {
        setObjectName(QStringLiteral("supervisorReportPreview"));
        setProperty("zuvDialogCard", true);
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        QWidget* window = surface ? surface->window() : nullptr;
        const QSize room = window ? window->size() : QSize(1280, 900);
        // Leaves 40 pixels of the window free in each direction, up to a limit of 1180 by 800. A
        // window of 1366 by 768 gives a card of 1180 by 728.
        setFixedSize(std::min(1180, room.width() - 40), std::min(800, room.height() - 40));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        auto* top = new QHBoxLayout;
        auto* title = new QLabel(QStringLiteral("Pregled izveštaja - firme i operateri"), this);
        title->setObjectName(QStringLiteral("reportTitle"));
        zuvSetDesignFont(title, 18, QFont::Bold);
        top->addWidget(title);
        top->addStretch();
        m_standard = new QPushButton(QStringLiteral("Standardni"), this);
        m_detailed = new QPushButton(QStringLiteral("Detaljan prikaz"), this);
        m_standard->setObjectName(QStringLiteral("reportStandard"));
        m_detailed->setObjectName(QStringLiteral("reportDetailed"));
        // Auto-exclusive buttons with the same parent act as one group, so checking one view
        // unchecks the other. The close button is not part of it.
        for (QPushButton* b : {m_standard, m_detailed}) {
            b->setCheckable(true);
            b->setAutoExclusive(true);
            top->addWidget(b);
        }
        // Checking from code does not emit clicked, so this marks the starting view without
        // starting a build.
        m_standard->setChecked(true);
        auto* close = new QPushButton(this);
        zuvSetIconOnly(close, ZuvIcon::Close, QStringLiteral("Zatvori"));
        close->setObjectName(QStringLiteral("reportClose"));
        close->setToolTip(QStringLiteral("Zatvori"));
        top->addWidget(close);
        layout->addLayout(top);
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        layout->addWidget(divider);
        // Holds the busy circle, the status text and later the page, which is added when a build
        // succeeds. Its stretch gives it the height left over by the title row and the output bar.
        m_area = new QVBoxLayout;
        layout->addLayout(m_area, 1);
        // Also creates the print and share buttons, which prepareReport uses, so it has to run
        // before the first build.
        layout->addWidget(outputBar());
        m_status = new QLabel(this);
        m_status->setObjectName(QStringLiteral("reportStatus"));
        m_status->setAlignment(Qt::AlignCenter);
        // The framework's circle while a view's pages are being made (from the first opening on).
        m_busy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle, this);
        m_busy->setObjectName(QStringLiteral("reportBusy"));
        m_area->addWidget(m_busy, 0, Qt::AlignCenter);
        m_busy->start();
        m_area->addWidget(m_status);
        m_status->hide();
        connect(m_standard, &QPushButton::clicked, this, [this] { prepare(SupervisorReportMode::Standard); });
        connect(m_detailed, &QPushButton::clicked, this, [this] { prepare(SupervisorReportMode::Detailed); });
        connect(close, &QPushButton::clicked, this, [this] {
            if (m_surface)
                m_surface->finish();
        });
        QPointer<SupervisorReportPreview> self(this);
        // A zero timer fires from the event loop, so the first build starts only after the
        // constructor has returned.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->prepare(SupervisorReportMode::Standard);
        });
    }

    // The last document built successfully, or empty before the first one.
    QByteArray pdf() const { return m_pdf; }

protected:
    // Escape closes the preview the same way as the close button. Without a surface the key gets
    // the default handling.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && m_surface) {
            m_surface->finish();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    // Print and share under the pages, on a band of the theme's primary colour.
    QWidget* outputBar()
    {
        // Fills m_print and m_share and returns the band for the caller to place.
        auto* bar = new QFrame(this);
        bar->setObjectName(QStringLiteral("reportOutputs"));
        bar->setFixedHeight(48);
        const QColor primary = palette().color(QPalette::Highlight);
        // The selector names the band itself, so its buttons do not take on the background. The
        // colour is read once, when the band is built.
        bar->setStyleSheet(QStringLiteral("#reportOutputs { background: %1; }").arg(primary.name()));
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        const auto iconButton = [bar](const QString& name, ZuvIcon icon, const QString& tip) {
            auto* button = new QPushButton(bar);
            button->setObjectName(name);
            zuvSetIconOnly(button, icon, tip);
            return button;
        };
        m_print = iconButton(QStringLiteral("reportPrint"), ZuvIcon::Print, QStringLiteral("Štampaj"));
        m_share = iconButton(QStringLiteral("reportShare"), ZuvIcon::Share, QStringLiteral("Podeli / sačuvaj PDF"));
        row->addStretch(1);
        row->addWidget(m_print);
        row->addSpacing(80);
        row->addWidget(m_share);
        row->addStretch(1);
        connect(m_print, &QPushButton::clicked, this, [this] {
            if (m_page)
                m_page->print();
        });
        connect(m_share, &QPushButton::clicked, this, [this] {
            if (m_page)
                m_page->save();
        });
        // There is nothing to print or save until the first build succeeds.
        setOutputsEnabled(false);
        return bar;
    }

    void setOutputsEnabled(bool enabled)
    {
        m_print->setEnabled(enabled);
        m_share->setEnabled(enabled);
    }

    void prepare(SupervisorReportMode mode)
    {
        // The coroutine starts at the call and runs on after this task object is gone, so nobody
        // has to wait for it. Its errors are handled inside prepareReport.
        QCoro::Task<> preparing = prepareReport(mode);
        Q_UNUSED(preparing);
    }

    // Runs one build and shows its result. Both view buttons stay disabled from here until the
    // build ends, so a click cannot start a second one beside it.
    QCoro::Task<> prepareReport(SupervisorReportMode mode)
    {
        QPointer<SupervisorReportPreview> self(this);
        m_standard->setEnabled(false);
        m_detailed->setEnabled(false);
        setOutputsEnabled(false);
        m_status->hide();
        m_busy->show();
        m_busy->start();
        QString failure;
        QByteArray pdf;
        // The writer runs on any thread: a large report keeps the window alive meanwhile.
        const SupervisorReportData data = m_data;
        try {
            // The lambda captures by value, so it needs neither this object nor the frame of this
            // coroutine.
            QFuture<QByteArray> building = runAsync([data, mode] { return buildSupervisorReportPdf(data, mode); });
            // Control goes back to the event loop here and returns when the bytes are ready. An
            // exception thrown while building comes out at this point and becomes the failure
            // text.
            pdf = co_await building;
        } catch (...) {
            failure = cleanErrorMessage(std::current_exception()).trimmed();
        }
        // The preview may have been closed during the wait. No member may be touched between the
        // co_await and this check.
        if (!self)
            co_return;
        m_busy->stop();
        m_busy->hide();
        m_standard->setEnabled(true);
        m_detailed->setEnabled(true);
        // A document of an earlier view stays printable after a failed one.
        setOutputsEnabled(!m_pdf.isEmpty() || failure.isEmpty());
        if (!failure.isEmpty()) {
            // A document of the other view stays shown and can still be printed or saved.
            m_status->setText(QStringLiteral("Prikaz izveštaja nije uspeo: ") + failure);
            m_status->show();
            co_return;
        }
        m_status->hide();
        // Replaced only after a success, so after a failure the stored bytes still belong to the
        // page on screen.
        m_pdf = pdf;
        // Deleting the old page also takes it out of the layout, so two pages never stand below
        // each other. On the first build the pointer is null and the delete does nothing.
        delete m_page;
        // The page renders only the pages in sight, at the viewer's own resolution.
        ZuvPdfPageOptions options;
        options.compactToolbar = true;
        options.embedded = true;
        // Print and share stand on the band below; the page brings only its pages.
        options.toolbar = false;
        m_page = new ZuvPdfPage(pdf, supervisorReportFileName(m_data.userId), std::nullopt, QStringLiteral("Firme i operateri"), options, this);
        m_page->setObjectName(QStringLiteral("reportPage"));
        m_area->addWidget(m_page, 1);
    }

    // Never changed after construction, so both views are made from the same data however often
    // the user switches.
    SupervisorReportData m_data;
    QPointer<ZuvDialogSurface> m_surface;
    QPushButton* m_standard = nullptr;
    QPushButton* m_detailed = nullptr;
    QVBoxLayout* m_area = nullptr;
    QLabel* m_status = nullptr;
    ZuvBusyIndicator* m_busy = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_share = nullptr;
    // A guarded pointer, null until the first successful build, which the print and share handlers
    // test before use.
    QPointer<ZuvPdfPage> m_page;
    QByteArray m_pdf;
};

} // namespace

QString supervisorReportFileName(const QString& userId) { return QStringLiteral("Firme_i_operateri_") + userId + QStringLiteral(".pdf"); }

// Sorts a copy, so the caller's data keeps its order. It touches no widget, which lets the preview
// run it in the background.
QByteArray buildSupervisorReportPdf(const SupervisorReportData& given, SupervisorReportMode mode)
{
    SupervisorReportData data = given;
    // Ids are compared as text, so "10" comes before "9". Firms with equal ids keep the order in
    // which they were given.
    std::stable_sort(data.firms.begin(), data.firms.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return firmValue(a, {"firm_id", "id"}) < firmValue(b, {"firm_id", "id"});
    });
    std::stable_sort(data.operators.begin(), data.operators.end(),
                     [](const SupervisorReportOperator& a, const SupervisorReportOperator& b) { return a.operId < b.operId; });
    const auto [regular, bold] = zuvNotoSansFaces();
    // Takes one callback that makes a writer and one that fills it. As writeReport only reads the
    // sorted data, every run of it writes the same report.
    return ZuvPdfTableWriter::withPageTotal(
        [regular, bold] {
            auto writer = std::make_unique<ZuvPdfTableWriter>(regular, zuvA4Landscape(), 24, 7);
            writer->setBoldFace(bold);
            writer->setDocumentTitle(QStringLiteral("Firme i operateri"));
            return writer;
        },
        [&data, mode](ZuvPdfTableWriter& w) { writeReport(w, data, mode); });
}

// The data is taken by value, since a coroutine can outlive the caller's variables. The task waits
// for the dialog's result and drops it, as the preview has nothing to return.
QCoro::Task<> showSupervisorReportPreview(QWidget* context, SupervisorReportData data)
{
    ZuvDialogSurface* surface = showSupervisorDialog(
        context, [data](ZuvDialogSurface* s) { return new SupervisorReportPreview(data, s); }, false);
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await closed;
}

} // namespace zuv::admin
