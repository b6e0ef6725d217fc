#pragma once

// PostingAdvances: the advances a final invoice settles. Gathered from UNOS_A or the e-invoice XML,
// checked against the document's NKP_2 and NKP_3, and posted per advance (and per tax rate) once
// the items are done, from the relation lines held back for them. Also the e-invoice's own tax
// bases, which replace the calculated ones when they agree.

#include "goods/posting/posting_context.h"

#include <functional>

namespace zuv {

class PostingAdvances
{
public:
    // An advance's share of a held-back line goes to the ledger entries as one relation line.
    using PostLine = std::function<void(const ZuvRecord& line)>;

    PostingAdvances(PostingContext& run, PostLine post) : m_run(run), m_post(std::move(post)) {}

    // A new document: no advances and no lines held back yet.
    void startDocument();
    // The advances of the current document, checked against its NKP_2 and NKP_3.
    void gather();
    // The advance records of an e-invoice XML.
    static std::vector<ZuvRecord> read(const QString& xml);
    // The formula of a held-back line, its advance words as NNKP_D2 and NNKP_D3.
    static QString formula(const QString& formula);
    // Posts the held-back lines once per advance (and tax rate); documentText is the document's
    // number in the descriptions of the advance lines.
    void apply(const QString& documentText);
    // The e-invoice tax bases of the current document, when its XML gives them.
    void readXmlTaxSource(const std::vector<ZuvRecord>& items);

    const std::vector<ZuvRecord>& advances() const { return m_advances; }
    // The relation lines held back until the document's advances are known.
    std::vector<ZuvRecord>& deferred() { return m_deferred; }
    bool xmlTaxSource() const { return m_xml.given; }
    const ZuvNumber& xmlBase20() const { return m_xml.base20; }
    const ZuvNumber& xmlBase10() const { return m_xml.base10; }

private:
    // The closing prefixes of the held-back tax lines: "4" for 27.., "2" for 47...
    QStringList closingPrefixes() const;
    // One held-back line for one advance, per tax rate when its formula reads the tax.
    void postShare(const ZuvRecord& advance, const ZuvRecord& line, const QStringList& closing,
                   const QString& documentText);

    PostingContext& m_run;
    PostLine m_post;
    // The current document's advances and the relation lines held back for them.
    std::vector<ZuvRecord> m_advances;
    std::vector<ZuvRecord> m_deferred;
    // The e-invoice's tax bases (at 20 and 10 percent), when it gives them in place of the calculation's.
    struct XmlTaxBases
    {
        bool given = false;
        ZuvNumber base20;
        ZuvNumber base10;
    } m_xml;
};

} // namespace zuv
