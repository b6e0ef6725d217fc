#pragma once

// The text of a PDF the fiscal sales screens make, after `qpdf --check` passed on it, its pages
// were found A4 landscape and every font embedded.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zuv::test {

inline QString checkedPdfText(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_TRUE(qpdf.waitForFinished(30000));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.waitForFinished(30000));
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(infoText.contains(QStringLiteral("842 x 595 pts (A4)"))) << infoText.toStdString();
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {path});
    EXPECT_TRUE(fonts.waitForFinished(30000));
    const QStringList fontLines = QString::fromUtf8(fonts.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_GT(fontLines.size(), 2); // the heading, its rule and at least one font
    for (const QString& line : fontLines.mid(2)) {
        // name type encoding emb sub uni object ID: the fourth column from the end is "emb"
        const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
        EXPECT_GE(columns.size(), 7) << line.toStdString();
        if (columns.size() >= 7) {
            EXPECT_EQ(columns[columns.size() - 5], QStringLiteral("yes")) << line.toStdString();
        }
    }
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(text.waitForFinished(30000));
    return QString::fromUtf8(text.readAllStandardOutput());
}

} // namespace zuv::test
