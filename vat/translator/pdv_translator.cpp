// zuv_pdv_translator: turns the VAT programs' expression keys into C++ routines over
// PdvNativeContext, at build time. Each key is parsed by the runtime's own ZuvParser and its tree
// is written out operation by operation, in the interpreter's order of evaluation, so that a
// routine does what the interpreter does for that text without parsing it.
//
//   zuv_pdv_translator KEYS_FILE OUTPUT_FOLDER UNITS
//
// KEYS_FILE holds one "number<TAB>key" per line. The routines go into UNITS files
// pdv_expressions_NN.cpp of about equal size plus pdv_expressions_table.cpp, which lists every key
// with its routine; keys whose translations are equal share one routine. A file is written only
// when its text changed, so an unchanged key list rebuilds nothing.
//
//   zuv_pdv_translator --programs KEYS_FILE OUTPUT_FOLDER PROGRAM_FILE...
//
// writes one pdv_program_NN.cpp per CMD program (its native routine, every expression through the
// routine of its key) and pdv_programs_table.cpp, the commands by file name with the SHA-256 of
// the very text each was translated from.

#include "vat/translator/pdv_program_translation.h"
#include "vat/translator/pdv_translation.h"
#include "vat/translator/pdv_workflow_translation.h"

#include <QFileInfo>

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

using namespace zuv;

namespace {

bool writeIfChanged(const QString& path, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
        return true;
    old.close();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

std::vector<PdvKey> readKeys(const char* path, bool* ok)
{
    *ok = false;
    QFile keysFile(QString::fromLocal8Bit(path));
    if (!keysFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zuv_pdv_translator: cannot read %s\n", path);
        return {};
    }
    QString error;
    std::vector<PdvKey> keys = pdvReadKeys(QString::fromUtf8(keysFile.readAll()), &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "zuv_pdv_translator: %s\n", qPrintable(error));
        return {};
    }
    *ok = true;
    return keys;
}

int translatePrograms(int argc, char** argv)
{
    bool ok = false;
    const std::vector<PdvKey> keys = readKeys(argv[2], &ok);
    if (!ok)
        return 1;
    QSet<QString> texts;
    for (const PdvKey& key : keys)
        texts.insert(key.text);
    std::vector<PdvProgramFile> programs;
    for (int i = 4; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "zuv_pdv_translator: cannot read %s\n", argv[i]);
            return 1;
        }
        programs.push_back({QFileInfo(file.fileName()).fileName().toUpper(), pdvReceivedForm(file.readAll())});
    }
    PdvProgramTranslation translation;
    try {
        // The routine numbers the expression units give the keys: the programs call them by name.
        const PdvTranslation expressions = pdvTranslate(keys, 1);
        QHash<QString, int> numbers;
        for (size_t i = 0; i < keys.size(); ++i)
            numbers.insert(keys[i].text, expressions.routineOf[i]);
        translation = pdvTranslatePrograms(programs, texts, numbers);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zuv_pdv_translator: %s\n", e.what());
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[3]);
    for (size_t i = 0; i < translation.units.size(); ++i) {
        const QString name = folder + QStringLiteral("/pdv_program_%1.cpp").arg(i, 2, 10, QLatin1Char('0'));
        if (!writeIfChanged(name, translation.units[i])) {
            std::fprintf(stderr, "zuv_pdv_translator: cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    if (!writeIfChanged(folder + QStringLiteral("/pdv_programs_table.cpp"), translation.table)) {
        std::fprintf(stderr, "zuv_pdv_translator: cannot write the programs' table\n");
        return 1;
    }
    return 0;
}

// --workflow OUTPUT_FOLDER UNITS PROGRAM_FILE...: the recapitulation's workflow programs, each
// under its file name upper-cased ("PDV_PRSM.CMD", "X2CCC").
int translateWorkflows(int argc, char** argv)
{
    std::vector<PdvWorkflowProgram> programs;
    for (int i = 4; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "zuv_pdv_translator: cannot read %s\n", argv[i]);
            return 1;
        }
        programs.push_back({QFileInfo(file.fileName()).fileName().toUpper(), pdvReceivedForm(file.readAll())});
    }
    PdvWorkflowTranslation translation;
    try {
        translation = pdvTranslateWorkflows(programs, QString::fromLocal8Bit(argv[3]).toInt());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zuv_pdv_translator: %s\n", e.what());
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    for (size_t i = 0; i < translation.units.size(); ++i) {
        const QString name = folder + QStringLiteral("/pdv_workflow_%1.cpp").arg(i, 2, 10, QLatin1Char('0'));
        if (!writeIfChanged(name, translation.units[i])) {
            std::fprintf(stderr, "zuv_pdv_translator: cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    if (!writeIfChanged(folder + QStringLiteral("/pdv_workflow_table.cpp"), translation.table)) {
        std::fprintf(stderr, "zuv_pdv_translator: cannot write the workflow table\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--workflow")
        return translateWorkflows(argc, argv);
    if (argc >= 4 && QByteArray(argv[1]) == "--programs")
        return translatePrograms(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: zuv_pdv_translator KEYS_FILE OUTPUT_FOLDER UNITS\n");
        return 2;
    }
    QFile keysFile(QString::fromLocal8Bit(argv[1]));
    if (!keysFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zuv_pdv_translator: cannot read %s\n", argv[1]);
        return 1;
    }
    QString error;
    const std::vector<PdvKey> keys = pdvReadKeys(QString::fromUtf8(keysFile.readAll()), &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "zuv_pdv_translator: %s\n", qPrintable(error));
        return 1;
    }
    const int units = QString::fromLocal8Bit(argv[3]).toInt();
    PdvTranslation translation;
    try {
        translation = pdvTranslate(keys, units);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zuv_pdv_translator: %s\n", e.what());
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    for (size_t i = 0; i < translation.units.size(); ++i) {
        const QString name = folder + QStringLiteral("/pdv_expressions_%1.cpp").arg(i, 2, 10, QLatin1Char('0'));
        if (!writeIfChanged(name, translation.units[i])) {
            std::fprintf(stderr, "zuv_pdv_translator: cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    if (!writeIfChanged(folder + QStringLiteral("/pdv_expressions_table.cpp"), translation.table)) {
        std::fprintf(stderr, "zuv_pdv_translator: cannot write the table\n");
        return 1;
    }
    return 0;
}
