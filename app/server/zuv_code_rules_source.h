#pragma once

#include "app/server/zuv_code_rules.h"
#include "platform/app_error.h"

#include <QString>

#include <functional>
#include <memory>

namespace zuv {

// A client was asked for the code rules of a firm and year without being handed where they come
// from: a fault in how the program (or a test) made the client, never in the operator's data.
class ZuvCodeRulesMissing : public AppError
{
public:
    explicit ZuvCodeRulesMissing(const QString& asker);
    // Who asked (the client's operation).
    const QString& asker() const { return m_asker; }

private:
    QString m_asker;
};

// Where the code rules of a firm and year come from, handed to each client that brings codes to
// their stored form (the program's own reads the local database and the shared code lists). Copies
// share one cache: the rules of a context are kept until the firm's global variables change or
// clearCache(); rules read before the firm's table definitions arrived are not kept, their widths
// would stay the defaults.
class ZuvCodeRulesSource
{
public:
    using Read = std::function<ZuvCodeRules(const QString& token, const QString& serverUrl, const QString& firmId,
                                            const QString& year)>;

    // None: every ask fails with ZuvCodeRulesMissing.
    ZuvCodeRulesSource() = default;
    explicit ZuvCodeRulesSource(Read read);
    // A source that gives these rules for every context.
    static ZuvCodeRulesSource fixed(ZuvCodeRules rules);

    bool given() const { return m_state != nullptr; }
    // The rules of the context; without a source ZuvCodeRulesMissing (logged with the asker). A
    // failure of the read passes on: only missing data gives the defaults, the read says which.
    ZuvCodeRules rules(const QString& token, const QString& serverUrl, const QString& firmId, const QString& year,
                       const QString& asker) const;
    void clearCache() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace zuv
