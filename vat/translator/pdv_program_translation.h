#pragma once

// The translation of the VAT CMD programs into native routines (see pdv_program_translation.cpp).
// A program is read as the calculation receives it, prepared by the run's own PdvProgramSources,
// cut into statements as the line interpreter cuts it, and every statement becomes its mark and
// its effect over PdvNativeContext; every expression of it runs the compiled routine of its key.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

namespace zuv {

// The text a program's guard hashes: UTF-8 when the bytes are valid UTF-8, else code page 852,
// with CR LF and CR read as LF.
QString pdvReceivedForm(const QByteArray& bytes);

// SHA-256 of the text's UTF-8, 64 lower-case hexadecimal digits.
QString pdvFormDigest(const QString& text);

struct PdvProgramFile
{
    QString name;     // upper-case file name, "PDV_PPST.CMD"
    QString received; // pdvReceivedForm of the file
};

// The C++ routine of one CMD program, named `function`. Throws std::runtime_error naming the
// program and line of a statement the routines do not translate, or of an expression text that
// is not one of `keys`.
// `numbers` gives a key's routine number in the expression units (rN, pdvTranslate's routineOf):
// a statement or condition of such a key calls its routine directly.
QString pdvTranslateCommand(const PdvProgramFile& program, const QString& function, const QSet<QString>& keys,
                            const QHash<QString, int>& numbers = {});

// The C++ routine of one IO program (its IF, ELSE, ENDIF, FN, RETURN and STOP statements),
// named `function`; other statements are refused as above.
QString pdvTranslateIo(const PdvProgramFile& program, const QString& function, const QSet<QString>& keys);

struct PdvProgramTranslation
{
    std::vector<QString> units; // pdv_program_NN.cpp, one program each
    QString table;              // pdv_programs_table.cpp: the commands, IO programs and digests
};

PdvProgramTranslation pdvTranslatePrograms(const std::vector<PdvProgramFile>& programs, const QSet<QString>& keys,
                                           const QHash<QString, int>& numbers = {});

} // namespace zuv
