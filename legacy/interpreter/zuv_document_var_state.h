#pragma once

#include "legacy/interpreter/zuv_runtime.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace zuv {

// Variables that belong to one business document (vrsta, sifoj, broj) and are stored with it
// between report runs, through the run's "document-vars" route. One instance per report run.
class ZuvDocumentVarState
{
public:
    // The run's request channel: route name and payload in, the reply object out (blocking).
    using Request = std::function<QJsonObject(const QString& route, const QJsonObject& payload)>;
    // The current document: {"vrsta", "sifoj", "broj"}.
    using Identity = std::function<QJsonObject()>;
    // Reads a stored array in the value codec's JSON form (for the old stored-array fallback).
    using StoredDecoder = std::function<ZuvValue(const QJsonValue&)>;

    ZuvDocumentVarState(ZuvRuntime& runtime, Request request, Identity identity);

    // Wraps LOAD_FARR and SAVE_FARR so that the document's own declaration array is kept with
    // the document; "Dokument VAR: FArr provider nije registrovan" when they are not there yet.
    void registerArrayAdapters(StoredDecoder decodeStored);
    // Installs the VARIABLE statement and the end-of-program hook (keeping hooks found there).
    void registerCommands();
    // The VARIABLE statement: a declaration, or SAVE.
    void variable(const QString& text);
    // ERAC_VAR.CMD READ / SAVE: command, names, clear flag.
    ZuvValue handle(const ZuvList& args);

    static QJsonObject encode(const ZuvValue& value, bool emptyDate = false);
    static ZuvValue decode(const QJsonObject& row);

private:
    struct Scope
    {
        int level = 0;
        QJsonObject document;
        QString key;
        ZuvFramePtr frame;
        QStringList names;
    };

    QJsonObject document() const;
    static QString keyOf(const QJsonObject& document);
    QJsonObject load(const QJsonObject& document);
    QJsonObject cachedOrLoaded(const QJsonObject& document);
    QJsonObject save(const QJsonObject& document, const QJsonArray& rows, const QJsonValue& revision,
                     const QString& failure);
    void declare(const QString& text);
    void saveScope();
    bool isDeclaration(const ZuvArgs& args) const;
    ZuvValue loadDeclaration(const ZuvArgs& args);
    ZuvValue saveDeclaration(const ZuvArgs& args);

    ZuvRuntime& m_runtime;
    Request m_request;
    Identity m_identity;
    StoredDecoder m_decodeStored;
    QHash<QString, QJsonObject> m_cache;
    std::vector<Scope> m_scopes;
};

} // namespace zuv
