#pragma once

#include "legacy/data/zuv_dbf_table.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_syntax.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zuv {

// The checked changes of the DBF driver's tables (DBF_ADDREC, DBF_REPL, _REPL): every pair
// checked before anything of the table changes, and a row of a table file made straight as its
// record bytes where it reads back as given.
class ZuvDbfChanges
{
public:
    using Pair = ZuvDbfPair;

    // The pairs of a statement's literal list: they point into its tree, held here, and into the
    // values' room, so the same tree and room give the same pairs (and, once found, the same fields).
    // Inline: a statement run on every record asks for them each time.
    const std::vector<Pair>& literalPairs(const std::shared_ptr<const ZuvNode>& tree, std::vector<ZuvValue>& values)
    {
        std::vector<Pair>& refs = m_literalPairs;
        if (tree != m_literalTree || refs.size() != values.size() || (!refs.empty() && refs[0].value != values.data())) {
            refs.clear();
            for (size_t k = 0; k < values.size(); ++k)
                refs.push_back({&tree->children[k]->children[0]->literal, &values[k]});
            m_literalTree = tree;
        }
        return refs;
    }
    // The pairs written into the current row of `area` (the table's), or a new row appended.
    void modify(ZuvDbfOpenTable& table, ZuvArea& area, const std::vector<Pair>& list, bool append, ZuvDbfPairFields* known);

private:
    // The field a pair at place k names (its name checked), -1 for none.
    static qsizetype fieldOf(ZuvDbfOpenTable& table, size_t k, const ZuvValue& name);
    // An append to a table file as record bytes made from the values given, the row read back from
    // them on use; false, with nothing changed, where the row must be held as given instead.
    bool appendRecord(ZuvDbfOpenTable& table, ZuvArea& area, const std::vector<Pair>& list);
    // A replace of a row that is still a record of the table file, the same way.
    bool replaceRecord(ZuvDbfOpenTable& table, ZuvArea& area, const std::vector<Pair>& list);
    // The checked values (at the fields listed in given, each once) written into the current row
    // itself; false, with nothing changed, when the row must be made anew.
    static bool replaceInPlace(ZuvDbfOpenTable& table, ZuvArea& area, const ZuvRecord& current,
                               std::vector<ZuvValue>& values, const std::vector<std::uint32_t>& given);
    // The same into a new row of the table's names, which takes the current row's place.
    static void replaceWithNewRow(ZuvDbfOpenTable& table, ZuvArea& area, const ZuvRecord& current,
                                  std::vector<ZuvValue>& values, const std::vector<char>& given);
    // The fields the pairs name, each place's found in the table's pairNames; false where a pair
    // is not one or names no field.
    bool namePairs(ZuvDbfOpenTable& table, const std::vector<Pair>& list, std::uint64_t& given) const;
    // Writes the pairs' values into their slots of `record`; false when one would not read back
    // as value() gives it.
    static bool writePairs(ZuvDbfOpenTable& table, const std::vector<Pair>& list, char* record);

    std::vector<Pair> m_literalPairs;
    std::shared_ptr<const ZuvNode> m_literalTree;
};

} // namespace zuv
