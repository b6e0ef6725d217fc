#pragma once

// The proposal of one SEF, OUT or FISK document, computed from a prepared input on a worker: the
// one schema of the partner and document type, its body, the envelope and the fingerprint
// `proposal_revision` that the server takes as the proposal's idempotency key.
//
//   ZuvRecord proposal = prepareAutoPostingLocally(input, choices, clock);
//   QString revision = apGet(proposal, u"proposal_revision").text();

#include "auto_posting/engine/auto_posting_local_engine.h"

#include <QJsonValue>

#include <functional>

namespace zuv {

// No rule, or more than one, for the document's partner and type; `noMatch` tells which, so that
// the window can offer to create one.
class AutoPostingSchemaSelectionError : public AutoPostingError
{
public:
    AutoPostingSchemaSelectionError(const QString& message, bool noMatch)
        : AutoPostingError(message)
        , m_noMatch(noMatch)
    {}
    bool noMatch() const { return m_noMatch; }

private:
    bool m_noMatch;
};

// Milliseconds of a monotonic clock; tests hand in their own.
using AutoPostingClock = std::function<qint64()>;

ZuvRecord prepareAutoPostingLocally(const ZuvRecord& input, const ZuvRecord& choices,
                                    const AutoPostingClock& clock = {});

// The proposal as compact JSON: keys in their order, no blanks, non-ASCII characters as they are,
// only the quotation mark, the backslash and control characters escaped.
QByteArray autoPostingCompactJson(const ZuvValue& value);
// JSON values as the engine's values and back: whole numbers stay numbers, other decimals travel as
// their canonical text (the service's replies and requests; key order is the JSON object's).
ZuvValue apFromJson(const QJsonValue& value);
QJsonValue apToJson(const ZuvValue& value);
// A request body as apToJson would give it, but with every map's keys in their own order: the server
// takes digests of the documents it is sent, so the order must survive the wire.
QByteArray autoPostingWireJson(const ZuvValue& value);

// SHA-256 of that JSON text, 64 lower-case hexadecimal digits.
QString autoPostingFingerprint(const ZuvValue& value);

} // namespace zuv
