#pragma once

// What the firm's code lists must hold before a document can be posted: its partner (by PIB and,
// for public-sector buyers, JBKJS), every account its schema books to, and the schema's order
// kind; with the small matching rules the whole posting road shares.

#include "auto_posting/engine/auto_posting_local_engine.h"

#include <optional>

namespace zuv {

// Fixed-width legacy codes: trailing blanks never matter, leading blanks do.
bool postingCharEquals(const ZuvValue& a, const ZuvValue& b);
ZuvList matchingPostingPartners(const ZuvList& partners, const ZuvValue& value, bool ignoreJbkjs = false);
// Partners of the PIB without any JBKJS, to which the document's JBKJS could be written.
ZuvList postingPartnerCompletionCandidates(const ZuvList& partners, const ZuvValue& value);
ZuvRecord missingPostingAccount(const QString& code, const ZuvList& accounts);
// The message when the order kind cannot be used, none when it can.
std::optional<QString> postingOrderProblem(const QString& destination, const QString& vnal, const QStringList& codes,
                                           const QString& firmId, const QString& year);
// The prerequisites report of a prepared working copy.
ZuvRecord inspectPostingPrerequisites(const ZuvRecord& workingCopy);

} // namespace zuv
