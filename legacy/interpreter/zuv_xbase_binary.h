#pragma once

#include "legacy/interpreter/zuv_value.h"

namespace zuv {

class ZuvRuntime;

// The legacy binary variable format of VAR2BIN, BIN2VAR and .VAR files: a 32-byte header and one
// node tree. A byte string travels as a text of characters 0..255, one per byte.
class ZuvXbaseBinary
{
public:
    ZuvXbaseBinary(qsizetype maxNodes = 100000, int maxDepth = 64, qsizetype maxBytes = 16777216)
        : m_maxNodes(maxNodes)
        , m_maxDepth(maxDepth)
        , m_maxBytes(maxBytes)
    {}
    // The limits of the VAT workflow's saved arrays.
    static ZuvXbaseBinary large() { return ZuvXbaseBinary(1000000, 64, 67108864); }

    QString encode(const ZuvValue& value) const;
    ZuvValue decode(const QString& bytes) const;

    qsizetype maxNodes() const { return m_maxNodes; }
    int maxDepth() const { return m_maxDepth; }
    qsizetype maxBytes() const { return m_maxBytes; }

private:
    qsizetype m_maxNodes;
    int m_maxDepth;
    qsizetype m_maxBytes;
};

// Deep copy of arrays; every other value is immutable and returned as it is.
class ZuvXbaseBinaryAdapter
{
public:
    static ZuvValue clone(const ZuvValue& value);
};

// Installs VAR2BIN and BIN2VAR into the runtime's function table.
void registerZuvXbaseBinary(ZuvRuntime& runtime);

} // namespace zuv
