#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QVariantMap>
#include <functional>

namespace zuv {

class ZuvLocalControl;
class ZuvRuntime;

// Whether the "to" text of a range lies below its "from" text: as numbers when both are whole
// numbers (order numbers 7 to 10), else in plain character order, blanks included. Both the run's
// check of an answer and the parameter dialog refuse a range by this one rule.
bool zuvRangeEndBelowStart(const QString& to, const QString& from);

// SETPARAM_I of a run: parameter definitions become typed form fields, one "parameters" question
// is asked (again with the errors until the answer passes or is cancelled) and the answers are
// stored as the legacy variables the program reads.
class ZuvParameters
{
public:
    using Ask = std::function<QVariant(const QVariantMap& question)>;

    ZuvParameters(ZuvRuntime& runtime, ZuvLocalControl* control, std::vector<std::pair<QString, ZuvValue>> parameterDefaults,
                  std::function<void()> onReset, Ask ask = {});

    ZuvValue setParam(const ZuvList& args);
    // The field descriptions of a list of definitions, in order.
    QList<QVariantMap> fields(const ZuvValue& definitions);
    QVariantMap field(const QString& name, const QString& label, const std::optional<QString>& type, bool required = false,
                      const QString& validation = {}, const QString& picture = {});
    ZuvValue get(const QString& name, const ZuvValue& fallback = {}) const;
    // One answered value as a legacy value; ZuvError with the text shown beside the field.
    ZuvValue decode(const QVariantMap& field, const QVariant& value) const;

private:
    struct ShortDefinition;

    QVariantMap expressionField(const QString& text);
    void appendShortFields(const QString& written, QList<QVariantMap>& result);
    bool appendLookupFields(const ShortDefinition& d, QList<QVariantMap>& result);
    bool appendOrderFields(const ShortDefinition& d, QList<QVariantMap>& result);
    void appendNamedFields(const ShortDefinition& d, QList<QVariantMap>& result);

    ZuvRuntime& m_runtime;
    ZuvLocalControl* m_control;
    std::vector<std::pair<QString, ZuvValue>> m_defaults;
    std::function<void()> m_onReset;
    Ask m_ask;
};

} // namespace zuv
