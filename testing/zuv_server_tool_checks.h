#pragma once

// Checks of documents by the standard tools (those zuv_server serves, those a window saved):
// xmllint against the UBL 2.1 schemas, qpdf for PDFs.

#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace zuv::test::tools {

inline QString schemaDir()
{
    const QString configured = qEnvironmentVariable("ZUV_UBL_SCHEMAS");
    if (!configured.isEmpty())
        return configured;
    for (const char* relative : {"../shared/ubl-2.1", "../../shared/ubl-2.1"}) {
        const QString dir = QDir(test::sourceDir()).absoluteFilePath(QLatin1String(relative));
        if (QFile::exists(dir + QStringLiteral("/maindoc/UBL-Invoice-2.1.xsd")))
            return dir;
    }
    return {};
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

} // namespace zuv::test::tools
