#pragma once

// DocumentDefinitions: the goods document definitions of a posting run, the S_MAG_D rows of TIP
// "D" by warehouse and kind with their FAX and TEL option texts read once. A pair without a row
// has the default options. The current document's definition is remembered by its key, as the
// calculation asks for its positions dozens of times per item.

#include "goods/posting/posting_context.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <unordered_map>

namespace zuv {

class DocumentDefinitions
{
public:
    struct Definition
    {
        ZuvRecord row;
        QString fax;
        QString tel;
    };

    explicit DocumentDefinitions(PostingContext& run) : m_run(run) {}

    const Definition& of(const QString& warehouse, const QString& kind);
    // The definition of the run's current document.
    const Definition& current();
    // DEF_MAG (us false) and DEF_US (us true) over a legacy argument list: the option at a
    // position, of the current document unless a warehouse and kind are given.
    QString option(const ZuvArgs& args, bool us);
    // The option at a (1-based) position of an option text, blank beyond its end.
    static QChar at(const QString& text, int position)
    {
        return position >= 1 && position <= text.size() ? text.at(position - 1) : QChar(u' ');
    }

private:
    PostingContext& m_run;
    // Node-based, so that m_current stays valid while definitions are added.
    std::unordered_map<QString, Definition, ZuvQStringHash> m_cache;
    QString m_currentKey;
    const Definition* m_current = nullptr;
};

} // namespace zuv
