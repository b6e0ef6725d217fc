#pragma once

// The constant schema of the auto-posting setup: the five sections (SEF, FISK, OUT, BANK, OTHER)
// with their fields and tables in the order the screens show them, and the defaults they derive.
// It is read once from the embedded JSON and shared, read-only, for the life of the process.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace zuv {

// A choice: its stored code and the caption shown for it.
using AutoPostingSetupChoice = QPair<QString, QString>;

struct AutoPostingSetupField
{
    QString key;
    QString label;
    QVariant defaultValue; // a bool for check boxes, else a QString
    int limit = 0;
    QString status;        // "active" or "planned"; anything but "active" is read-only
    QList<AutoPostingSetupChoice> choices;
    QString entity;        // the code list of an F2 lookup: "roba", "konta", "magacini"

    bool isBoolean() const { return defaultValue.typeId() == QMetaType::Bool; }
    bool isActive() const { return status == u"active"; }
    // The caption of a code; the code itself when it is none of the choices.
    QString caption(const QString& code) const;
};

struct AutoPostingSetupColumn
{
    QString key;
    QString label;
    int limit = 0;
    QString defaultValue;
    QList<AutoPostingSetupChoice> choices;
    QString entity;
};

struct AutoPostingSetupTable
{
    QString key;
    QString label;
    QString status; // empty for a table the setup dialog does not show
    QString merge;  // "conditions": the user's and the firm's rows are kept as two lists
    QList<AutoPostingSetupColumn> columns;

    bool isActive() const { return status == u"active"; }
};

struct AutoPostingSetupSection
{
    QString key;
    QString title;
    QList<AutoPostingSetupField> fields;
    QList<AutoPostingSetupTable> tables;

    const AutoPostingSetupField* field(const QString& fieldKey) const;
    const AutoPostingSetupTable* table(const QString& tableKey) const;
};

// The section keys in the order of the setup menu.
const QStringList& autoPostingSetupSections();
// The parsed schema, section key to section; the same instance for the life of the process.
const QMap<QString, AutoPostingSetupSection>& autoPostingSetupSchema();
// One section of it; throws std::invalid_argument for a key that is not a section.
const AutoPostingSetupSection& autoPostingSetupSection(const QString& section);
// A fresh map of every field key with its default and every table key with an empty list.
// Throws std::invalid_argument for a key that is not a section.
QVariantMap autoPostingSetupDefaults(const QString& section);

} // namespace zuv
