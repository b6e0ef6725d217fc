/*
 * Runs short programs and expressions against an in-memory document store, then checks the values
 * they return and the rows left behind. Env joins the store to a runtime through the request and
 * identity callbacks, so what VARIABLE and ERAC_VAR ask of the server is answered by FakeStore.
 * ArrayEnv adds recording versions of LOAD_FARR and SAVE_FARR and wraps them with the document
 * adapters. Steps within a test share one store and one runtime, so later expectations depend on
 * earlier steps.
 */
#include "legacy/interpreter/zuv_document_var_state.h"

#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_test_util.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

// The document store of the server, as the "document-vars" and "farr" routes answer.
struct FakeStore
{
    QHash<QString, QJsonArray> rows;
    QHash<QString, int> revisions;
    QHash<QString, QJsonValue> farr;
    QStringList requests;
    bool legacyAllowed = true;

    QJsonObject answer(const QString& route, const QJsonObject& payload)
    {
        requests.append(route + QLatin1Char(':') + payload.value(QStringLiteral("operation")).toString());
        if (route == u"farr") {
            const QString name = payload.value(QStringLiteral("name")).toString();
            return {{QStringLiteral("found"), farr.contains(name)}, {QStringLiteral("value"), farr.value(name)}};
        }
        // The document's JSON text is the key. QJsonObject keeps its keys sorted, so equal
        // identities give equal text, and a request must carry the identity's exact spelling,
        // trailing spaces included, to reach rows put there by Env::storeRow.
        const QString key = QString::fromUtf8(QJsonDocument(payload.value(QStringLiteral("document")).toObject()).toJson());
        if (payload.value(QStringLiteral("operation")) == QJsonValue(QStringLiteral("save"))) {
            // A save replaces the document's whole row list and moves its revision on: r0 before
            // the first save, r1 after it.
            rows[key] = payload.value(QStringLiteral("rows")).toArray();
            ++revisions[key];
        }
        QJsonObject reply{{QStringLiteral("rows"), rows.value(key)},
                          {QStringLiteral("revision"), QStringLiteral("r%1").arg(revisions.value(key))}};
        // The flag is sent only when it is false, so the default setup also covers a reply without
        // it.
        if (!legacyAllowed)
            reply.insert(QStringLiteral("legacy_allowed"), false);
        return reply;
    }

    // Takes the first hash entry, which is the right one as long as a test stores rows for a
    // single document.
    QJsonArray storedRows() const { return rows.isEmpty() ? QJsonArray() : rows.begin().value(); }
    // Matches without regard to case, so a test that cares about the stored spelling must check
    // the row's own name. No match gives an empty object.
    QJsonObject stored(const QString& upper) const
    {
        for (const QJsonValue& row : storedRows()) {
            if (row.toObject().value(QStringLiteral("name")).toString().toUpper() == upper)
                return row.toObject();
        }
        return {};
    }
};

// Member order matters: vars keeps a reference to rt, and the callbacks reach store, identity and
// files through this, so those are built first and destroyed last.
struct Env
{
    FakeStore store;
    QJsonObject identity{{QStringLiteral("vrsta"), QStringLiteral("IF")},
                         {QStringLiteral("sifoj"), QStringLiteral("01 ")},
                         {QStringLiteral("broj"), QStringLiteral("15 ")}};
    QHash<QString, QString> files;
    ZuvRuntime rt{[this](const QString& name) { return files.value(name); }};
    ZuvDocumentVarState vars{rt, [this](const QString& route, const QJsonObject& p) { return store.answer(route, p); },
                             [this] { return identity; }};
    Env()
    {
        ZuvHelpers(rt).registerAll();
        vars.registerCommands();
        rt.registerFunction(QStringLiteral("ERAC_VAR"), [this](ZuvRuntime&, const ZuvArgs& a) { return vars.handle(a.list()); });
    }
    std::string run(const char* text)
    {
        return attempt([&] { return rt.run(QStringLiteral("D.CMD"), {}, QString::fromUtf8(text)); });
    }
    // Adds a row without a save request: the revision stays as it was and the name keeps the case
    // given here.
    void storeRow(const char* name, const ZuvValue& value)
    {
        QJsonObject row = ZuvDocumentVarState::encode(value);
        row.insert(QStringLiteral("name"), QString::fromUtf8(name));
        const QString key = QString::fromUtf8(QJsonDocument(identity).toJson());
        store.rows[key].append(row);
    }
};

TEST(ZuvDocumentVarsTest, DeclarationReadsStoredRowsAndDefaultsAsPrivates)
{
    Env env;
    env.storeRow("nIznos", n("12.50"));
    EXPECT_EQ(env.run("VARIABLE nIznos, cOpis := 'tekst'\nRETURN {nIznos, cOpis}"), "A:[12.5, tekst]");
    EXPECT_EQ(eval(env.rt, "TYPE('cOpis')"), "C:U"); // gone with the declaring program
}

TEST(ZuvDocumentVarsTest, RepeatedNamesAndLaterDeclarations)
{
    Env env;
    EXPECT_EQ(env.run("VARIABLE a, a"), "ERR:D.CMD:1: Neispravna VARIABLE deklaracija");
    EXPECT_EQ(env.run("VARIABLE save"), "ERR:D.CMD:1: VARIABLE SAVE nema aktivan VARIABLE kontekst");
    // Declaring a name again does not reset it: the assigned 5 survives the second default of 9.
    EXPECT_EQ(env.run("VARIABLE a := 1\na := 5\nVARIABLE a := 9\nRETURN a"), "N:5");
    EXPECT_EQ(env.run("VARIABLE , a"), "ERR:D.CMD:1: VARIABLE zahteva nazive promenljivih");
}

TEST(ZuvDocumentVarsTest, NoRowAndNoDefaultTakesCurrentValueOrNil)
{
    Env env;
    env.rt.context().setPublic(QStringLiteral("POSTOJI"), n("3"));
    EXPECT_EQ(env.run("VARIABLE postoji, nema\nRETURN {postoji, nema}"), "A:[3, null]");
}

TEST(ZuvDocumentVarsTest, EmptyDateRoundTripsThroughSave)
{
    Env env;
    env.storeRow("dRok", ZuvValue());
    // The stored NIL wins over the CTOD('') default, yet the save writes it as type D with a null
    // value, which the next run reads back as an empty date.
    EXPECT_EQ(env.run("VARIABLE dRok := CTOD('')\nVARIABLE SAVE\nRETURN dRok"), "U:null");
    EXPECT_EQ(QJsonDocument(env.store.stored(QStringLiteral("DROK"))).toJson(QJsonDocument::Compact).toStdString(),
              R"({"name":"DROK","type":"D","value":null})");
    EXPECT_EQ(env.run("VARIABLE drok\nRETURN drok"), "D:  .  .    ");
}

TEST(ZuvDocumentVarsTest, SaveWritesUpperCaseNamesWithRevision)
{
    Env env;
    EXPECT_EQ(env.run("VARIABLE cNaziv := 'x'\ncNaziv := 'Šraf'\nVARIABLE SAVE"), "U:null");
    // stored() ignores case, so the name is compared again to prove that cNaziv was written in
    // upper case.
    EXPECT_EQ(env.store.stored(QStringLiteral("CNAZIV")).value(QStringLiteral("name")).toString(), QStringLiteral("CNAZIV"));
    EXPECT_EQ(env.run("VARIABLE cnaziv\nRETURN cnaziv"), "C:Šraf");
}

TEST(ZuvDocumentVarsTest, DirectReadKeepsLongerStoredTexts)
{
    Env env;
    env.storeRow("cOpis", ZuvValue(u"dugačak opis koji se ne sme seći"));
    env.storeRow("cKratko", ZuvValue(u"ab"));
    // The current values are six and five characters long. The longer stored text must not be cut
    // to six, while the stored "ab" is padded to five.
    env.rt.context().setPublic(QStringLiteral("COPIS"), ZuvValue(u"kratko"));
    env.rt.context().setPublic(QStringLiteral("CKRATKO"), ZuvValue(u"     "));
    env.rt.context().setPublic(QStringLiteral("_AAVANS_"), ZuvValue(zuvNewArray()));
    EXPECT_EQ(eval(env.rt, "ERAC_VAR('READ', {'cOpis', 'cKratko'})"), "U:null");
    EXPECT_EQ(eval(env.rt, "cOpis"), "C:dugačak opis koji se ne sme seći");
    EXPECT_EQ(eval(env.rt, "cKratko"), "C:ab   ");
    EXPECT_EQ(eval(env.rt, "_aAvans_"), "A:[]");
    // Only cOpis is listed, but _aAvans_ is saved as well, and under its mixed-case name, unlike
    // the names saved by VARIABLE SAVE.
    EXPECT_EQ(eval(env.rt, "ERAC_VAR('SAVE', {'cOpis'})"), "U:null");
    EXPECT_EQ(env.store.stored(QStringLiteral("COPIS")).value(QStringLiteral("value")).toString(),
              QStringLiteral("dugačak opis koji se ne sme seći"));
    EXPECT_EQ(env.store.stored(QStringLiteral("_AAVANS_")).value(QStringLiteral("name")).toString(), QStringLiteral("_aAvans_"));
}

TEST(ZuvDocumentVarsTest, ReadInsideAProgramDeclares)
{
    Env env;
    env.storeRow("nX", n("4"));
    // Neither name exists before the READ: nX gets its stored 4, and _aAvans_, which has no row,
    // starts as an empty array.
    EXPECT_EQ(env.run("ERAC_VAR('READ', {'nX'})\nRETURN {nX, _aAvans_}"), "A:[4, []]");
}

TEST(ZuvDocumentVarsTest, ClearKeepsAdvanceAndDeclaration)
{
    Env env;
    env.storeRow("nX", n("4"));
    env.storeRow("_aAvans_", ZuvValue(zuvNewArray({n("1")})));
    env.storeRow("B_VUNI_IZJAVA", ZuvValue(zuvNewArray()));
    // The current value differs from the stored one on purpose: after the clear, the row must
    // still hold [1] and not [9], and nX must be the one row dropped.
    env.rt.context().setPublic(QStringLiteral("_AAVANS_"), ZuvValue(zuvNewArray({n("9")})));
    EXPECT_EQ(eval(env.rt, "ERAC_VAR('SAVE', , .T.)"), "U:null");
    ASSERT_EQ(env.store.storedRows().size(), 2);
    EXPECT_EQ(show(ZuvDocumentVarState::decode(env.store.stored(QStringLiteral("_AAVANS_")))), "A:[1]");
}

TEST(ZuvDocumentVarsTest, Errors)
{
    Env env;
    EXPECT_EQ(eval(env.rt, "ERAC_VAR('LIST')"), "ERR:Dokument VAR: nepoznata komanda");
    EXPECT_EQ(eval(env.rt, "ERAC_VAR('READ', 'x')"), "ERR:Dokument VAR: očekivan niz naziva");
    // Without broj the identity is incomplete, and the READ fails instead of using a partial key.
    env.identity.remove(QStringLiteral("broj"));
    EXPECT_EQ(eval(env.rt, "ERAC_VAR('READ')"), "ERR:Dokument VAR: neispravan ključ");
    EXPECT_EQ(attempt([&] { return ZuvValue(ZuvDocumentVarState::encode(ZuvValue(zuvNewRecord())).size()); }),
              "ERR:Dokument VAR: nepodržan tip vrednosti");
    EXPECT_EQ(attempt([] { return ZuvDocumentVarState::decode(QJsonObject{{QStringLiteral("type"), QStringLiteral("N")},
                                                                           {QStringLiteral("value"), true}}); }),
              "ERR:Dokument VAR: neispravan tipizovani odgovor");
}

// The plain functions are registered before the adapters, which wrap what they find. plainCalls
// then shows which calls were passed on to them.
struct ArrayEnv : Env
{
    QStringList plainCalls;
    ArrayEnv()
    {
        rt.registerFunction(QStringLiteral("LOAD_FARR"), [this](ZuvRuntime&, const ZuvArgs& a) {
            plainCalls.append(QStringLiteral("load ") + a.text(0));
            return ZuvValue(zuvNewArray());
        });
        rt.registerFunction(QStringLiteral("SAVE_FARR"), [this](ZuvRuntime&, const ZuvArgs& a) {
            plainCalls.append(QStringLiteral("save ") + a.text(0));
            return ZuvValue();
        });
        vars.registerArrayAdapters([](const QJsonValue& v) {
            ZuvList items;
            for (const QJsonValue& item : v.toArray())
                items.push_back(ZuvValue(item.toString()));
            return ZuvValue(zuvNewArray(std::move(items)));
        });
    }
};

TEST(ZuvDocumentVarsTest, DeclarationArrayIsKeptWithTheDocument)
{
    ArrayEnv env;
    // IF_01_15 is the identity's three parts joined by underscores without their trailing spaces,
    // which marks the array as this document's own declaration.
    EXPECT_EQ(eval(env.rt, "SAVE_FARR('IF_01_15', 'FIRM', {'a', 1})"), "U:null");
    EXPECT_EQ(show(ZuvDocumentVarState::decode(env.store.stored(QStringLiteral("B_VUNI_IZJAVA")))), "A:[a, 1]");
    // shorter than the default: extended; a wrong kind: replaced by the default's element
    EXPECT_EQ(eval(env.rt, "LOAD_FARR('IF_01_15', , {'x', 'y', .T.})"), "A:[a, y, true]");
    // With USER the same name is not taken as the document's declaration, so this is the one call
    // that reaches the plain function.
    EXPECT_EQ(eval(env.rt, "LOAD_FARR('IF_01_15', 'USER', {})"), "A:[]");
    EXPECT_EQ(env.plainCalls, QStringList{QStringLiteral("load IF_01_15")});
    EXPECT_EQ(eval(env.rt, "SAVE_FARR('IF_01_15', , 5)"), "ERR:Save_FArr: izjava mora biti niz ili NIL");
}

TEST(ZuvDocumentVarsTest, DeclarationFallsBackToStoredArraysOnlyWhenAllowed)
{
    ArrayEnv env;
    env.store.farr.insert(QStringLiteral("IF_01_15"), QJsonArray{QStringLiteral("stari")});
    // No row exists yet, so the old array is fetched through the farr route and wins over the
    // default.
    EXPECT_EQ(eval(env.rt, "LOAD_FARR('IF_01_15', , {'d'})"), "A:[stari]");
    env.store.legacyAllowed = false;
    // Forgets the first load's requests, so the last check sees just those made after the fallback
    // was forbidden.
    env.store.requests.clear();
    EXPECT_EQ(eval(env.rt, "LOAD_FARR('IF_01_15', , {'d'})"), "A:[d]");
    EXPECT_FALSE(env.store.requests.contains(QStringLiteral("farr:load")));
}

TEST(ZuvDocumentVarsTest, AdaptersNeedTheStoredArrayFunctions)
{
    Env env;
    // Env registers neither LOAD_FARR nor SAVE_FARR, so there is nothing to wrap and the call
    // fails at once.
    EXPECT_EQ(attempt([&] { env.vars.registerArrayAdapters({}); return ZuvValue(); }),
              "ERR:Dokument VAR: FArr provider nije registrovan");
}

} // namespace
