#pragma once

// The translation of legacy expression keys into C++ routines over PdvNativeContext (see
// pdv_translator.cpp). A library of its own so that tests read the key list as the tool does.

#include <QString>

#include <vector>

namespace zuv {

struct PdvKey
{
    int number = 0;
    QString text;
};

// "number<TAB>key" per line, numbers 0, 1, 2 ... in order, keys unique and trimmed; anything
// else sets *error and gives what was read before it.
std::vector<PdvKey> pdvReadKeys(const QString& text, QString* error);

// The C++ text of one key's routine body (for tests and the tool). Throws std::runtime_error for
// a form the routines do not translate.
QString pdvTranslateKey(const QString& key);

struct PdvTranslation
{
    std::vector<QString> units; // pdv_expressions_NN.cpp
    QString table;              // pdv_expressions_table.cpp
    int routines = 0;           // distinct routines after sharing
};

// The keys spread over `units` files of routines, in key order. Throws std::runtime_error naming
// the first key that does not parse or uses a form the routines do not translate.
PdvTranslation pdvTranslate(const std::vector<PdvKey>& keys, int units);

} // namespace zuv
