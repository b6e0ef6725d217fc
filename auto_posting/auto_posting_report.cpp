/*
 * Turns a batch of posting rows into a PDF and shows it in a dialog. Control runs from
 * openAutoPostingReport to buildAutoPostingReport, which calls writeReport twice because the
 * footer prints the page total. Grouping and the list of leftovers both compare a row's status
 * with doneStatus, so a row lands in exactly one of the two parts. Rows are maps read by key name,
 * and an absent key becomes empty text instead of an error. The font faces are kept between calls
 * under a mutex.
 */
#include "auto_posting/auto_posting_report.h"

#include "app/export/zuv_pdf_table_writer.h"
#include "app/desktop/zuv_native_preview.h"
#include "platform/app_error.h"
#include "ui/table/zuv_table_decimal.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/widgets/zuv_tool_tips.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

namespace zuv {

namespace {

constexpr qreal kMargin = 28;

QSizeF a4Portrait()
{
    // A4 in points of 1/72 inch: 210 mm / 25.4 * 72 = 595.28 and 297 mm / 25.4 * 72 = 841.89.
    return {595.28, 841.89};
}

QByteArray notoBytes(const QString& file)
{
    // The first path that opens wins, so a system font is used only when the copy beside the
    // program cannot be opened.
    QStringList candidates;
    // applicationDirPath needs an application object; without one only the two system directories
    // are tried.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/assets/zuv_fonts/") + file;
    candidates << QStringLiteral("/usr/share/fonts/truetype/noto/") + file << QStringLiteral("/usr/share/fonts/noto/") + file;
    for (const QString& path : candidates) {
        QFile font(path);
        if (font.open(QIODevice::ReadOnly))
            return font.readAll();
    }
    // Reached when no candidate opened; the exception passes through writeReport and ends as the
    // notice in openAutoPostingReport.
    throw AppError(QStringLiteral("Font Noto Sans nije pronađen."));
}

// The two faces, read and registered once per process.
std::pair<ZuvPdfFace, ZuvPdfFace> notoFaces()
{
    static QMutex mutex;
    static ZuvPdfFace regular;
    static ZuvPdfFace bold;
    // Taken before the first isNull check, so two threads cannot both load a face. If notoBytes
    // throws, the lock is released and the face stays null, so the next call tries again.
    QMutexLocker lock(&mutex);
    if (regular.isNull())
        regular = ZuvPdfFace::fromBytes(notoBytes(QStringLiteral("NotoSans-Regular.ttf")), false, false);
    // Checked apart from the regular face: when only the bold file failed, a later call reads just
    // that one.
    if (bold.isNull())
        bold = ZuvPdfFace::fromBytes(notoBytes(QStringLiteral("NotoSans-Bold.ttf")), true, false);
    return {regular, bold};
}

QString textOf(const QVariantMap& row, const char* key)
{
    return row.value(QLatin1String(key)).toString();
}

QString keyPart(const QVariantMap& row, const char* key)
{
    const QVariant value = row.value(QLatin1String(key));
    // A missing or null value becomes "null" while an empty string stays empty, so the two fall
    // into different groups.
    return value.isValid() && !value.isNull() ? value.toString() : QStringLiteral("null");
}

// An amount of the report, grouped as "1.234,56"; a ledger line's zero side stays empty.
QString reportAmount(const QString& text, bool goods)
{
    const std::optional<ZuvNumber> value = zuvTryParseNumber(text.trimmed());
    // Text that is no number is printed as it came, so nothing in the source row is lost from the
    // report.
    if (!value)
        return text;
    if (value->isZero() && !goods)
        return QString();
    return zuvGroupedDecimalText(*value, 2);
}

QString doneStatus(bool result)
{
    // These texts must equal the status in the rows letter for letter; any other status counts as
    // not done and is printed as the reason.
    return result ? QStringLiteral("Proknjiženo") : QStringLiteral("Spremno");
}

QByteArray writeReport(bool result, const QString& firmName, const QList<QVariantMap>& rows, const QString& year, int totalPages,
                       int* pages)
{
    // May throw AppError when a font is missing, before anything is written.
    const auto [regular, bold] = notoFaces();
    const QString title = result ? QStringLiteral("Izveštaj o knjiženju") : QStringLiteral("Predlog knjiženja");
    ZuvPdfTableWriter pdf(regular, a4Portrait(), kMargin, 9);
    pdf.setBoldFace(bold);
    pdf.setDocumentTitle(title);
    // In the counting pass totalPages is 0, so page 3 reads "3 / 3"; in the second pass of a
    // five-page report it reads "3 / 5".
    pdf.setFooter([totalPages](int page) { return QStringLiteral("%1 / %2").arg(page).arg(std::max(page, totalPages)); });
    pdf.startSection({{firmName, 13, true},
                      {title + QStringLiteral(" — ") + year, 16, true},
                      {result ? QStringLiteral("Potvrđeni rezultat upisa.")
                              : QStringLiteral("Predlog pre upisa; nalozi još nisu otvoreni ovim postupkom."),
                       9}});
    const qreal width = pdf.contentWidth();
    const auto header = [](QList<qreal> widths, qreal size) {
        ZuvPdfRowStyle style;
        style.widths = std::move(widths);
        style.size = size;
        style.bold = true;
        style.fill = QColor(0xEE, 0xEE, 0xEE);
        return style;
    };
    const auto body = [](QList<qreal> widths, qreal size) {
        ZuvPdfRowStyle style;
        style.widths = std::move(widths);
        style.size = size;
        return style;
    };

    // Six columns here, and so six alignments, six headers and six cells in each addRow of the
    // group tables; a new column has to be added in all of them.
    const QList<qreal> groupWidths = zuvPdfScaledWidths({2, 3.4, 1.8, 1.2, 1.5, 1.5}, width);
    ZuvPdfRowStyle groupBody = body(groupWidths, 9);
    groupBody.alignments = {ZuvAlign::Left, ZuvAlign::Left, ZuvAlign::Left, ZuvAlign::Left, ZuvAlign::Right, ZuvAlign::Right};
    for (const auto& [key, members] : postingReportGroups(rows, result)) {
        // A group is created together with its first row, so first() always has one. Destination,
        // vnal, nalog and datum are parts of the key and therefore hold for the whole group.
        const QVariantMap& first = members.first();
        // A goods document lists its items; a financial order its ledger lines.
        const bool goods = textOf(first, "destination") == u"Robno";
        // The operation is no part of the key, so members may differ in it; one that starts with
        // "Nov" is enough to mark the heading.
        const bool opened = std::any_of(members.begin(), members.end(),
                                        [](const QVariantMap& r) { return textOf(r, "operation").startsWith(QLatin1String("Nov")); });
        pdf.addText(textOf(first, "destination") + QStringLiteral(" — ") + textOf(first, "vnal") + u'/' + textOf(first, "nalog")
                        + (opened ? QStringLiteral(" (Nov)") : QString()) + QStringLiteral(" • Datum: ")
                        + postingReportDate(textOf(first, "datum")),
                    11, 0, 4, true);
        // Document rows and line rows share the columns, so a header such as "Naziv partnera /
        // opis" names the document's value first and the line's second.
        const QStringList headers = goods ? QStringList{QStringLiteral("Broj računa"), QStringLiteral("Naziv partnera / stavka"),
                                                        QStringLiteral("PIB[:JBKJS] / količina"), QStringLiteral("Šifra robe"),
                                                        QStringLiteral("Osnovica"), QStringLiteral("PDV")}
                                          : QStringList{QStringLiteral("Broj računa"), QStringLiteral("Naziv partnera / opis"),
                                                        QStringLiteral("PIB[:JBKJS]"), QStringLiteral("Konto"),
                                                        QStringLiteral("Duguje"), QStringLiteral("Potražuje")};
        pdf.startTable({{header(groupWidths, 9), headers}}, groupBody);
        for (const QVariantMap& row : members) {
            pdf.addRow({textOf(row, "document"), textOf(row, "partner"), textOf(row, "pib"), QString(), QString(), QString()});
            // Without a "lines" entry the list is empty and the document's row stands alone.
            for (const QVariant& value : row.value(QStringLiteral("lines")).toList()) {
                const QVariantMap line = value.toMap();
                pdf.addRow({QString(), textOf(line, "description"), textOf(line, "quantity"), textOf(line, "account"),
                            reportAmount(textOf(line, "debit"), goods), reportAmount(textOf(line, "credit"), goods)});
            }
        }
        pdf.endTable();
        pdf.addText(QString(), 9, 12);
    }
    QList<QVariantMap> open;
    for (const QVariantMap& row : rows) {
        // The opposite of the test in postingReportGroups; the two must change together or rows
        // would be missing or printed twice.
        if (textOf(row, "status") != doneStatus(result))
            open.append(row);
    }
    if (!open.isEmpty()) {
        pdf.addText(result ? QStringLiteral("Nije proknjiženo") : QStringLiteral("Ostaje neobrađeno"), 11, 0, 4, true);
        const QList<qreal> openWidths = zuvPdfScaledWidths({2, 3, 2, 4}, width);
        pdf.startTable({{header(openWidths, 8), {QStringLiteral("Račun"), QStringLiteral("Partner"), QStringLiteral("PIB[:JBKJS]"),
                                                 QStringLiteral("Razlog")}}},
                       body(openWidths, 8));
        for (const QVariantMap& row : open)
            pdf.addRow({textOf(row, "document"), textOf(row, "partner"), textOf(row, "pib"), textOf(row, "status")});
        pdf.endTable();
    }
    const qsizetype n = rows.size();
    const qsizetype m = open.size();
    // With 12 rows of which 3 are open, a result reads "Dokumenata: 12 • Proknjiženo: 9 •
    // Neobrađeno: 3".
    pdf.addText(QStringLiteral("Dokumenata: %1 • %2: %3 • Neobrađeno: %4")
                    .arg(n)
                    .arg(result ? QStringLiteral("Proknjiženo") : QStringLiteral("Za knjiženje"))
                    .arg(n - m)
                    .arg(m),
                9, 12);
    const QByteArray bytes = pdf.finish();
    if (pages)
        *pages = pdf.pageCount();
    return bytes;
}

} // namespace

QString postingReportDate(const QString& text)
{
    // Anchored at the start only, so a time after the date is dropped: "2026-03-20T10:15" becomes
    // "20.03.2026".
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const QRegularExpressionMatch match = iso.match(text);
    if (!match.hasMatch())
        return text;
    return match.captured(3) + u'.' + match.captured(2) + u'.' + match.captured(1);
}

QList<std::pair<QString, QList<QVariantMap>>> postingReportGroups(const QList<QVariantMap>& rows, bool result)
{
    QList<std::pair<QString, QList<QVariantMap>>> groups;
    for (const QVariantMap& row : rows) {
        if (textOf(row, "status") != doneStatus(result))
            continue;
        const QString key = QStringList{keyPart(row, "destination"), keyPart(row, "vnal"), keyPart(row, "nalog"), keyPart(row, "datum")}
                                .join(u'|');
        // Searches all groups so far, so rows of one order need not be adjacent: orders A, B, A
        // give A with two rows, then B with one.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end())
            groups.append({key, {row}});
        else
            it->second.append(row);
    }
    return groups;
}

QByteArray buildAutoPostingReport(bool result, const QString& firmName, const QList<QVariantMap>& rows, const QString& year)
{
    // The footer names the number of pages: the first pass counts them.
    int pages = 0;
    // The bytes of this pass are dropped. Both passes get the same rows and texts, so that the
    // count also fits the second.
    writeReport(result, firmName, rows, year, 0, &pages);
    return writeReport(result, firmName, rows, year, pages, nullptr);
}

void openAutoPostingReport(QWidget* context, bool result, const QString& firmName, const QList<QVariantMap>& rows,
                           const AppSession& session, const QString& year)
{
    // The widget may be destroyed while the dialog is open; the guard then turns null and the
    // notice stays silent.
    const QPointer<QWidget> guard(context);
    const auto notice = [guard](const QString& text) {
        if (guard)
            ZuvToolTips::showText(guard->mapToGlobal(guard->rect().center()), QStringLiteral("Izveštaj nije pripremljen: ") + text, guard);
    };
    QByteArray pdf;
    try {
        pdf = buildAutoPostingReport(result, firmName, rows, year);
    } catch (const AppError& e) {
        notice(e.message());
        return;
    } catch (const std::exception& e) {
        notice(QString::fromUtf8(e.what()));
        return;
    }
    // A null context ends here too, with the PDF built but not shown.
    if (!guard)
        return;
    ZuvPdfOpenOptions options;
    options.session = zuvDesktopSession(session);
    // For example "eknjizenje_predlog_2026.pdf".
    const QString fileName = QStringLiteral("eknjizenje_") + (result ? QStringLiteral("rezultat") : QStringLiteral("predlog"))
                             + u'_' + year + QStringLiteral(".pdf");
    const QString title = result ? QStringLiteral("Izveštaj o knjiženju") : QStringLiteral("Predlog knjiženja");
    // The lambda captures nothing and takes its arguments by value: parameters are copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the end of this
    // statement, before a suspended dialog resumes.
    [](QByteArray bytes, QPointer<QWidget> at, QString name, QString shown, ZuvPdfOpenOptions how,
       std::function<void(const QString&)> fail) -> QCoro::Task<void> {
        try {
            co_await ZuvPdfDialog::open(std::move(bytes), at, std::move(name), std::move(shown), std::move(how));
        } catch (const AppError& e) {
            // The function that started the coroutine may have returned long ago, so the error is
            // shown here instead of thrown on.
            fail(e.message());
        }
    }(pdf, guard, fileName, title, options, notice);
}

} // namespace zuv
