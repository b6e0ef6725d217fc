#pragma once

// Checks of rendered PDFs with the poppler and qpdf tools, for the tests of the report output.

#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QMultiMap>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace zuv::test {

struct PdfToolResult
{
    int exitCode = -1;
    QString output;
};

inline PdfToolResult runPdfTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// Writes the bytes to a temporary file and keeps it for the tools.
class PdfFile
{
public:
    explicit PdfFile(const QByteArray& bytes)
    {
        m_path = m_dir.path() + QStringLiteral("/report.pdf");
        QFile file(m_path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    const QString& path() const { return m_path; }

    // qpdf --check passes.
    bool structureIsValid() const
    {
        return runPdfTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), m_path}).exitCode == 0;
    }
    // The font rows of pdffonts, and whether every font is embedded.
    QStringList fonts() const
    {
        const QStringList lines =
            runPdfTool(QStringLiteral("pdffonts"), {m_path}).output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return lines.mid(2);
    }
    bool everyFontEmbedded() const
    {
        const QStringList rows = fonts();
        if (rows.isEmpty())
            return false;
        for (const QString& row : rows) {
            const QStringList cols = row.simplified().split(QLatin1Char(' '));
            // name type [type...] encoding emb sub uni id gen: "emb" is the fifth column from the end.
            if (cols.size() < 6 || cols[cols.size() - 5] != QLatin1String("yes"))
                return false;
        }
        return true;
    }
    QString text() const
    {
        return runPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), m_path, QStringLiteral("-")}).output;
    }
    int pageCount() const
    {
        const QString info = runPdfTool(QStringLiteral("pdfinfo"), {m_path}).output;
        for (const QString& line : info.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Pages:")))
                return line.mid(6).trimmed().toInt();
        return -1;
    }
    // Renders one page (from 1) as <build>/screenshots/<name>.png for review, at 80 dpi unless told.
    QString savePagePng(int page, const QString& name, int dpi = 80) const
    {
        const QString dir = buildDir() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        const QString base = dir + QLatin1Char('/') + name;
        runPdfTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                                QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                QString::number(page), QStringLiteral("-singlefile"), m_path, base});
        return base + QStringLiteral(".png");
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Word boxes of one page as pdftotext gives them, in points with the origin at the top left.
inline QMultiMap<QString, QRectF> wordRects(const PdfFile& pdf, int page = 1)
{
    const QString html = runPdfTool(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                     QString::number(page), pdf.path(), QStringLiteral("-")})
                             .output;
    static const QRegularExpression kWord(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QMultiMap<QString, QRectF> words;
    auto it = kWord.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        words.insert(m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
    }
    return words;
}

} // namespace zuv::test
