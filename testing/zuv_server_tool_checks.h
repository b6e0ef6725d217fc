#pragma once

// Checks of documents by the standard tools (those zuv_server serves, those a window saved):
// xmllint against the UBL 2.1 schemas, the EN 16931 business rules through Saxon, qpdf for PDFs.

#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace zuv::test::tools {

// The UBL 2.1 schemas the project carries; ZUV_UBL_SCHEMAS names another folder.
inline QString schemaDir()
{
    const QString configured = qEnvironmentVariable("ZUV_UBL_SCHEMAS");
    if (!configured.isEmpty())
        return configured;
    return test::sourceDir() + QStringLiteral("/testdata/standards/ubl-2.1");
}

// What a checking tool says of one document written to a file; empty when it finds nothing wrong.
inline QString toolProblems(const QString& program, QStringList arguments, const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("document"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write");
    file.write(bytes);
    file.close();
    arguments.append(path);
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    tool.waitForFinished(60000);
    return tool.exitCode() == 0 ? QString() : QString::fromUtf8(tool.readAll());
}

// xmllint against the schema of the document's root (Invoice unless another root is named).
inline QString ublProblems(const QByteArray& xml)
{
    QString root = QStringLiteral("Invoice");
    for (const char* other : {"CreditNote", "DespatchAdvice", "ReceiptAdvice"}) {
        if (xml.contains(QByteArray("<") + other))
            root = QLatin1String(other);
    }
    const QString schema = schemaDir() + QStringLiteral("/maindoc/UBL-") + root + QStringLiteral("-2.1.xsd");
    return toolProblems(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema}, xml);
}

inline QString qpdfProblems(const QByteArray& pdf)
{
    return toolProblems(QStringLiteral("qpdf"), {QStringLiteral("--check")}, pdf);
}

// What a poppler tool prints for a PDF given to it as a file between the `before` and `after`
// arguments (pdftoppm writes its pictures where `after` says); empty when the tool fails.
inline QString pdfToolOutput(const QString& program, const QStringList& before, const QByteArray& pdf, const QStringList& after = {})
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("document.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    file.close();
    QProcess tool;
    tool.start(program, before + QStringList{path} + after);
    tool.waitForFinished(60000);
    return tool.exitCode() == 0 ? QString::fromUtf8(tool.readAllStandardOutput()) : QString();
}

// The text a reader gets back from a PDF (pdftotext); empty when the tool fails.
inline QString pdfText(const QByteArray& pdf)
{
    return pdfToolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8")}, pdf, {QStringLiteral("-")});
}

// The words of a PDF in their order with their boxes, in points from the page's top left corner
// (pdftotext's word boxes).
inline QList<std::pair<QString, QRectF>> pdfWordBoxes(const QByteArray& pdf)
{
    static const QRegularExpression word(
        QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]+)</word>"));
    QList<std::pair<QString, QRectF>> boxes;
    for (auto it = word.globalMatch(pdfToolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox")}, pdf, {QStringLiteral("-")}));
         it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        boxes.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return boxes;
}

// The EN 16931 rules for UBL compiled to XSLT, with the standard's example invoices, as the project
// carries them; ZUV_EN16931 names another folder.
inline QString en16931Dir()
{
    const QString configured = qEnvironmentVariable("ZUV_EN16931");
    if (!configured.isEmpty())
        return configured;
    return test::sourceDir() + QStringLiteral("/testdata/standards/en16931");
}

// One fatal assert of the EN 16931 rules: the rule (BR-CO-10), where it fired and what it says.
struct En16931Failure
{
    QString rule;
    QString location;
    QString text;
};

// The fatal asserts for each document, by its name, from one Saxon run over all of them (starting
// Java and compiling the rules takes most of the time). `problem` says why nothing could be checked.
inline QHash<QString, QList<En16931Failure>> en16931Failures(
    const QList<QPair<QString, QByteArray>>& documents, QString* problem)
{
    QHash<QString, QList<En16931Failure>> failures;
    const QString rules = en16931Dir() + QStringLiteral("/EN16931-UBL-validation.xslt");
    const QString saxon = QStringLiteral("/usr/share/java/Saxon-HE.jar");
    if (!QFile::exists(rules) || !QFile::exists(saxon)) {
        *problem = QStringLiteral("EN 16931 rules or Saxon not found: ") + rules + QStringLiteral(", ") + saxon;
        return failures;
    }
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("in"));
    QDir(dir.path()).mkdir(QStringLiteral("out"));
    for (qsizetype i = 0; i < documents.size(); ++i) {
        QFile file(dir.filePath(QStringLiteral("in/%1.xml").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(documents[i].second) != documents[i].second.size()) {
            *problem = QStringLiteral("cannot write ") + file.fileName();
            return failures;
        }
    }
    QProcess java;
    java.setProcessChannelMode(QProcess::MergedChannels);
    java.start(QStringLiteral("java"),
        {QStringLiteral("-cp"), saxon, QStringLiteral("net.sf.saxon.Transform"), QStringLiteral("-s:") + dir.filePath(QStringLiteral("in")),
            QStringLiteral("-xsl:") + rules, QStringLiteral("-o:") + dir.filePath(QStringLiteral("out"))});
    if (!java.waitForFinished(280000) || java.exitCode() != 0) {
        *problem = QStringLiteral("Saxon failed: ") + QString::fromUtf8(java.readAll());
        return failures;
    }
    for (qsizetype i = 0; i < documents.size(); ++i) {
        QFile report(dir.filePath(QStringLiteral("out/%1.xml").arg(i)));
        if (!report.open(QIODevice::ReadOnly)) {
            *problem = QStringLiteral("no report for ") + documents[i].first;
            return failures;
        }
        QList<En16931Failure>& found = failures[documents[i].first];
        QXmlStreamReader reader(&report);
        bool fatal = false;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == QLatin1String("failed-assert")) {
                fatal = reader.attributes().value(QLatin1String("flag")) == QLatin1String("fatal");
                if (fatal)
                    found.append({reader.attributes().value(QLatin1String("id")).toString(),
                        reader.attributes().value(QLatin1String("location")).toString(), {}});
            } else if (fatal && reader.isStartElement() && reader.name() == QLatin1String("text")) {
                found.last().text = reader.readElementText().simplified();
                fatal = false;
            }
        }
        if (reader.hasError()) {
            *problem = QStringLiteral("unreadable report for ") + documents[i].first;
            return failures;
        }
    }
    return failures;
}

// Where the SEF profile departs from EN 16931 on purpose: a rule, the part of the document where
// it may fire (empty: anywhere) and why.
struct SefDeparture
{
    const char* rule;
    const char* within;
    const char* reason;
};

inline const QList<SefDeparture>& sefDepartures()
{
    static const QList<SefDeparture> departures{
        {"BR-CL-22", "", "SEF's VAT exemption reason codes (PDV-RS-...) are its own list, not the VATEX codes"},
        {"BR-12", "SrbDtExt", "the reduced totals of the advance extension hold only the remaining amounts, no line total"},
        {"BR-CO-10", "SrbDtExt", "the reduced totals are what remains after the advances, not the sum of the lines"},
        {"BR-CO-13", "SrbDtExt", "the reduced totals carry no line total and no document allowances or charges"},
        {"BR-Z-10", "", "SEF wants the reason of every zero-rated supply, its PDV-RS code and text, where EN 16931 wants none"},
        {"BR-O-02", "", "SEF names both parties by RS and their PIB as VAT identifiers on every invoice, also on supplies "
                        "outside the VAT system"},
    };
    return departures;
}

// The failures no SEF departure explains, one line each ("BR-S-08 at ...: text").
inline QStringList unexpectedEn16931Failures(const QList<En16931Failure>& failures)
{
    QStringList unexpected;
    for (const En16931Failure& failure : failures) {
        bool departs = false;
        for (const SefDeparture& departure : sefDepartures())
            departs = departs
                || (failure.rule == QLatin1String(departure.rule) && failure.location.contains(QLatin1String(departure.within)));
        if (!departs)
            unexpected.append(failure.rule + QStringLiteral(" at ") + failure.location + QStringLiteral(": ") + failure.text);
    }
    return unexpected;
}

} // namespace zuv::test::tools
