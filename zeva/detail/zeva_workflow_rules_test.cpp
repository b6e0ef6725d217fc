// The workflow rules of an e-dispatch detail: status codes and texts, the evidence of the steps
// taken, and which actions a document offers, as one truth table.

#include "zeva/detail/zeva_workflow_rules.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace zuv;

namespace {

// Turns an inline JSON object into the variant map that ZevaWorkflowRules is built from. Going
// through the JSON parser gives the cases the value types of a parsed answer: booleans, numbers,
// strings, lists and nested maps.
QVariantMap json(const char* text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    // EXPECT does not leave the function. A malformed text is reported with its source, and the
    // test then goes on with an empty map, since a failed parse yields a document without an
    // object.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object().toVariantMap();
}

// The offered actions as letters: S start drive, X cancel, F physical receipt, R create receipt,
// A accept, J reject, K copy, O outgoing receipt return, I internal return.
QString letters(const ZevaWorkflowActions& a)
{
    // The letters are appended in the fixed order S X F R A J K O I, and the result is compared as
    // a string. An expected value has to keep that order: "SXK" can match, while "KXS" never does,
    // although it names the same actions.
    QString s;
    if (a.startDrive)
        s += u'S';
    if (a.cancelDespatch)
        s += u'X';
    if (a.physicalReceive)
        s += u'F';
    if (a.createReceipt)
        s += u'R';
    if (a.acceptReceipt)
        s += u'A';
    if (a.rejectReceipt)
        s += u'J';
    if (a.copyDespatch)
        s += u'K';
    if (a.outgoingReceiptReturn)
        s += u'O';
    if (a.internalReturn)
        s += u'I';
    return s;
}

} // namespace

// Each spelling goes through both static readers, because code and display text do not always come
// together. A known word gives both: "uspesno" and "  USPEŠNO  " give code 2 and "Uspešno", so
// case, outer blanks and the missing diacritic do not matter. The words for a physical receipt
// have a display text but no code, and an unknown word is shown as it came.
TEST(ZevaWorkflowRules, StatusCodesAndDisplayTexts)
{
    struct Case
    {
        const char* in;
        // An empty code means that the word has no numeric status, not that the row is skipped.
        const char* code;
        const char* display;
    };
    // Codes are compared as text, not as numbers: "3" is the accepted status, while "03" and "10"
    // match no status and come back unchanged as both code and display.
    const Case cases[] = {
        {"p", "1", "Poslato"},
        {"P", "1", "Poslato"},
        {"Sent", "1", "Poslato"},
        {"  USPEŠNO  ", "2", "Uspešno"},
        {"uspesno", "2", "Uspešno"},
        {"3", "3", "Prihvaćeno"},
        {"Primljeno", "4", "Primljeno"},
        {"STORNIRANO", "5", "Otkazano"},
        {"otkazano", "5", "Otkazano"},
        {"Canceled", "5", "Otkazano"},
        {"rejected", "6", "Odbijeno"},
        {"Isporučeno", "7", "Isporučeno"},
        {"realised", "8", "Realizovano"},
        {"Usklađeno", "9", "Usaglašeno"},
        {"matched", "9", "Usaglašeno"},
        {"03", "03", "03"},
        {"10", "10", "10"},
        {"f", "", "Fizički prijem"},
        {"F", "", "Fizički prijem"},
        {"Fizički prijem robe", "", "Fizički prijem"},
        {"DeliveryConfirmed", "", "Fizički prijem"},
        {"Nešto drugo", "", "Nešto drugo"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // The table holds letters such as š and ž, so the literals must be read as UTF-8. A
        // Latin-1 reading would break them into other characters and the words would no longer
        // match.
        const QString in = QString::fromUtf8(c.in);
        EXPECT_EQ(ZevaWorkflowRules::statusCodeFromText(in), QString::fromUtf8(c.code)) << c.in;
        EXPECT_EQ(ZevaWorkflowRules::statusDisplay(in), QString::fromUtf8(c.display)) << c.in;
    }
}

TEST(ZevaWorkflowRules, TruthOfValues)
{
    // The invalid QVariant stands for an absent key, which is what a variant map returns for one.
    // It must read as false, as must the empty string and a value of an unfit type such as a map.
    const std::pair<QVariant, bool> cases[] = {
        {QVariant(true), true},          {QVariant(false), false},          {QVariant(0), false},
        {QVariant(0.0), false},          {QVariant(2), true},               {QVariant(-0.5), true},
        {QVariant("TRUE"), true},        {QVariant(" Da "), true},          {QVariant("d"), true},
        {QVariant("Y"), true},           {QVariant("yes"), true},           {QVariant("1"), true},
        {QVariant("0"), false},          {QVariant("ne"), false},           {QVariant("false"), false},
        {QVariant(""), false},           {QVariant(), false},               {QVariant(QVariantMap{}), false},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(ZevaWorkflowRules::truth(value), expected) << value.toString().toStdString();
}

// When both separators occur, the last one is the decimal sign: "1.000,00" is 1000 and "1,000.50"
// is 1000.5. A separator that repeats only groups digits, so "1.000.000" is a million and "1,2,3"
// is 123. A single one, as in "1,5" or "1.5", marks the decimals. Text that is no number gives 0.
TEST(ZevaWorkflowRules, QuantitiesReadOneWayWhicheverSeparatorIsTyped)
{
    const std::pair<const char*, double> cases[] = {
        {"1,5", 1.5},        {"1.5", 1.5},          {" 2,50 ", 2.5},     {"0,000", 0.0},
        {"1.000,00", 1000},  {"1,000.50", 1000.5},  {"1.000.000", 1e6},  {"12", 12},
        {"abc", 0.0},        {"", 0.0},             {"-3,25", -3.25},    {"1,2,3", 123},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(ZevaWorkflowRules::quantity(QString::fromUtf8(text)), expected) << text;
}

// Each row is judged four times. The expected letters hold only for a writable firm, a live detail
// and finished loading; a read-only firm, an offline copy or a detail still loading must offer
// nothing, whatever the document says.
TEST(ZevaWorkflowRules, ActionsTruthTable)
{
    // A new row needs a distinct name, because the name is what a failure message prints to
    // identify it.
    struct Case
    {
        const char* name;
        const char* detail;
        // Status of the list row, handed over beside the detail. Only "io sent by list status"
        // fills it: its detail holds no status, so the "p" alone must lead to "SXK".
        const char* listStatus;
        const char* offered;
    };
    const Case cases[] = {
        // Outgoing despatch notes.
        {"io sent", R"({"box":"IO","zeva":{"O_STAT":"1"}})", "", "SXK"},
        {"io sent by list status", R"({"box":"io"})", "p", "SXK"},
        {"io successful", R"({"box":"IO","workflow":{"o_stat":"Uspešno"}})", "", "SXK"},
        {"io cancelled", R"({"box":"IO","zeva":{"o_stat":"1"},"workflow":{"cancelled":"da"}})", "", "K"},
        {"io already cancelled status", R"({"box":"IO","zeva":{"o_stat":"5"}})", "", "K"},
        {"io delivered", R"({"box":"IO","zeva":{"o_stat":"7"}})", "", "K"},
        {"io realised", R"({"box":"IO","zeva":{"o_stat":"8"}})", "", "K"},
        {"io drive started with pdf", R"({"box":"IO","zeva":{"o_stat":"1"},
            "workflow":{"drive_started":true,"start_drive_pdf_name":"voznja.pdf"}})", "", "XK"},
        {"io drive pdf attached", R"({"box":"IO","zeva":{"o_stat":"2"},
            "workflow":{"start_drive_pdf_source":"XML_ATTACHMENT","start_drive_attachment_index":0}})", "", "XK"},
        {"io drive flag without pdf", R"({"box":"IO","zeva":{"o_stat":"1"},"workflow":{"drive_started":true}})", "",
         "SXK"},
        {"io start forbidden by workflow", R"({"box":"IO","zeva":{"o_stat":"1"},
            "workflow":{"can_start_drive":""},"can_start_drive":true})", "", "XK"},
        {"io start forbidden at top", R"({"box":"IO","zeva":{"o_stat":"1"},"can_start_drive":0})", "", "XK"},
        {"io unknown word sent", R"({"box":"IO","zeva":{"o_stat":"Poslata danas"}})", "", "SXK"},
        {"io unknown word", R"({"box":"IO","zeva":{"o_stat":"Nacrt"}})", "", "K"},
        {"io receipt kind", R"({"box":"IO","kind":"Receipt","zeva":{"o_stat":"1"}})", "", "SX"},
        // Incoming despatch notes.
        {"uo sent", R"({"box":"UO","zeva":{"o_stat":"1"}})", "", "F"},
        {"uo delivered", R"({"box":"UO","zeva":{"o_stat":"Isporučeno"}})", "", "F"},
        {"uo drive started word", R"({"box":"UO","zeva":{"o_stat":"Početak vožnje"}})", "", "F"},
        {"uo accepted", R"({"box":"UO","zeva":{"o_stat":"3"}})", "", ""},
        {"uo physical forbidden", R"({"box":"UO","zeva":{"o_stat":"1"},"workflow":{"can_physical_receive":false}})", "",
         ""},
        {"uo physical allowed by server", R"({"box":"UO","zeva":{"o_stat":"3"},"can_physical_receive":"true"})", "",
         "F"},
        {"uo received physically", R"({"box":"UO","zeva":{"o_stat":"1"},"workflow":{"physical_received":true}})", "",
         "R"},
        {"uo status F", R"({"box":"UO","zeva":{"o_stat":"f"}})", "", "R"},
        {"uo confirmed at top", R"({"box":"UO","zeva":{"o_stat":"1"},"physical_receive_confirmed":1})", "", "R"},
        {"uo receipt linked", R"({"box":"UO","zeva":{"o_stat":"F","p_id":"77"}})", "", ""},
        {"uo receipt created", R"({"box":"UO","zeva":{"o_stat":"F"},"workflow":{"receipt_created":"y"}})", "", ""},
        {"uo receipt auto", R"({"box":"UO","workflow":{"physical_received":1,"linked_receipt_auto":"12"}})", "", ""},
        {"uo realised", R"({"box":"UO","zeva":{"o_stat":"8"},"workflow":{"physical_received":true}})", "", ""},
        {"uo create forbidden empty", R"({"box":"UO","zeva":{"o_stat":"F"},
            "workflow":{"can_create_receipt":""},"can_create_receipt":true})", "", ""},
        {"uo create forbidden top", R"({"box":"UO","zeva":{"o_stat":"F"},"can_create_receipt":"ne"})", "", ""},
        // Incoming receipt advices.
        {"up open", R"({"box":"UP","zeva":{"p_stat":"1"}})", "", "AJ"},
        {"up no status", R"({"box":"UP"})", "", "AJ"},
        {"up accepted", R"({"box":"UP","zeva":{"p_stat":"3"}})", "", ""},
        {"up rejected", R"({"box":"UP","workflow":{"p_stat_code":"6"}})", "", ""},
        {"up realised", R"({"box":"UP","zeva":{"status":"Realizovano"}})", "", ""},
        {"up agreed", R"({"box":"UP","p_stat":"9"})", "", ""},
        {"up final flag", R"({"box":"UP","workflow":{"receipt_final":true}})", "", ""},
        {"up cancelled", R"({"box":"UP","workflow":{"cancelled":1}})", "", ""},
        {"up response forbidden", R"({"box":"UP","can_receipt_response":false})", "", ""},
        {"up response top wins", R"({"box":"UP","can_receipt_response":true,
            "workflow":{"can_receipt_response":false}})", "", "AJ"},
        {"up only accept", R"({"box":"UP","workflow":{"can_reject_receipt":"0"}})", "", "A"},
        {"up only reject", R"({"box":"UP","can_accept_receipt":false,"workflow":{"can_accept_receipt":true}})", "",
         "J"},
        {"up returned goods", R"({"box":"UP","roba":[{"vraceno":"0,000"},"x",{"vraceno":"1.000"}]})", "", "AJI"},
        {"up returned zero", R"({"box":"UP","roba":[{"vraceno":"0,00","returned":"5"},{"povrat":"abc"}]})", "", "AJ"},
        {"up returned after final", R"({"box":"UP","zeva":{"p_stat":"3"},"roba":[{"returned_quantity":2}]})", "", "I"},
        // Outgoing receipt advices.
        {"ip", R"({"box":"IP","zeva":{"p_stat":"1"}})", "", "O"},
        {"ip lower box", R"({"box":"ip"})", "", "O"},
        // Unknown box.
        {"no box", R"({"zeva":{"o_stat":"1"}})", "", ""},
    };
    // A failed expectation does not end the loop, so one run reports every row that is off.
    for (const Case& c : cases) {
        const ZevaWorkflowRules rules(json(c.detail), QString::fromUtf8(c.listStatus));
        EXPECT_EQ(letters(rules.actions(false, true)), QString::fromUtf8(c.offered)) << c.name;
        EXPECT_EQ(letters(rules.actions(true, true)), QString()) << c.name << " read-only firm";
        EXPECT_EQ(letters(rules.actions(false, false)), QString()) << c.name << " offline copy";
        // The fourth argument marks the detail as still loading. The third, the list row's status
        // text, is left empty so that only the loading flag differs from the first object.
        const ZevaWorkflowRules loading(json(c.detail), QString::fromUtf8(c.listStatus), {}, true);
        EXPECT_EQ(letters(loading.actions(false, true)), QString()) << c.name << " while loading";
    }
}

// Which status counts depends on the box and on what is linked to the document, and these cases
// fix the order in which the sources are asked.
TEST(ZevaWorkflowRules, WorkflowStatusFollowsTheBox)
{
    // A linked receipt advice makes an incoming note show the receipt's status.
    const ZevaWorkflowRules uo(json(R"({"box":"UO","zeva":{"o_stat":"1","p_stat":"3","p_brdok":"P-1"}})"));
    // The note's own o_stat is 1, but the receipt number P-1 shows a linked receipt, so its p_stat
    // 3 is taken and displayed as "Prihvaćeno".
    EXPECT_EQ(uo.statusTextForWorkflow(), "3");
    EXPECT_EQ(uo.displayStatusText(), "Prihvaćeno");
    const ZevaWorkflowRules uoNoReceipt(json(R"({"box":"UO","status_text":"Poslato","zeva":{}})"));
    // Without a receipt and with an empty zeva map, the status text at the top of the detail is
    // what remains.
    EXPECT_EQ(uoNoReceipt.statusTextForWorkflow(), "Poslato");
    // The list row's status comes first.
    const ZevaWorkflowRules fromList(json(R"({"box":"IO","zeva":{"o_stat":"5"}})"), " ", "Poslato");
    // The list status code is a single blank and counts as missing, so the list's text "Poslato"
    // is used. It also outranks the o_stat 5 of the detail, which would make the document
    // cancelled instead of sent.
    EXPECT_EQ(fromList.listStatusForWorkflow(), "Poslato");
    EXPECT_TRUE(fromList.isSentStatus());
    const ZevaWorkflowRules receipt(json(R"({"box":"IP","workflow":{"p_stat":"stornirano"}})"));
    // The word under the workflow's p_stat is turned into its code, so "stornirano" gives 5 and
    // the display text "Otkazano".
    EXPECT_EQ(receipt.receiptStatusCode(), "5");
    EXPECT_EQ(receipt.displayStatusText(), "Otkazano");
    // A workflow kept as a hash reads the same as a map.
    QVariantMap detail{{"box", "UO"}, {"workflow", QVariantHash{{"physical_received", true}}}};
    // The detail is built by hand here because JSON parsing yields maps only, and a QVariantHash
    // is a different variant type from a QVariantMap.
    EXPECT_TRUE(ZevaWorkflowRules(detail).physicalReceiveConfirmed());
}

// History entries, attachments and confirmation flags are separate kinds of evidence for a
// physical receipt, each with its own question. One kind must not stand in for another.
TEST(ZevaWorkflowRules, PhysicalReceiptEvidence)
{
    const ZevaWorkflowRules history(json(R"({"box":"UO","status_history":["x",{"a":"Fizički","b":"prijem"}]})"));
    // The two words sit in different values of one entry and still count together, and the plain
    // string before that entry does no harm.
    EXPECT_TRUE(history.hasPhysicalReceiveHistory());
    // A history entry alone does not confirm the receipt; that takes a flag or a status.
    EXPECT_FALSE(history.physicalReceiveConfirmed());
    const ZevaWorkflowRules wfHistory(json(R"({"box":"UO","workflow":{"history":[{"event":"Physical receive"}]}})"));
    EXPECT_TRUE(wfHistory.hasPhysicalReceiveHistory());
    // A history with another event must not count, or any note with a history would seem received.
    EXPECT_FALSE(ZevaWorkflowRules(json(R"({"box":"UO","history":[{"event":"Poslato"}]})")).hasPhysicalReceiveHistory());

    const ZevaWorkflowRules attached(json(R"({"box":"UO","prilozi":[7,{"naziv":"faktura.pdf"},
        {"naziv":"","uri":"c:\\docs//prijemnica.pdf"}]})"));
    // The index counts only entries that are maps. The leading 7 is passed over, so faktura.pdf is
    // 0 and the receipt is 1, although it stands third in the list.
    EXPECT_EQ(attached.physicalReceivePrilogIndex(), 1);
    // The empty naziv makes the name come from the uri, cut after its last slash or backslash.
    EXPECT_EQ(attached.physicalReceivePdfName(), "prijemnica.pdf");
    EXPECT_TRUE(attached.hasPhysicalReceiveDocument());

    const ZevaWorkflowRules named(json(R"({"box":"UO","workflow":{"physical_received_pdf_path":"/a/b\\prijem-1.pdf"}})"));
    EXPECT_EQ(named.physicalReceivePdfName(), "prijem-1.pdf");
    const ZevaWorkflowRules indexed(json(R"({"box":"UO","workflow":{"physical_receive_pdf_source":"xml_attachment",
        "physical_received_attachment_index":" 2 "}})"));
    // The keys are tried in turn: the first is absent, and the second holds " 2 ", which is read
    // as a number despite being text with blanks.
    EXPECT_EQ(indexed.workflowInt({"physical_receive_attachment_index", "physical_received_attachment_index"}), 2);
    // An attachment source with an index is enough to count as a document, even without a file
    // name.
    EXPECT_TRUE(indexed.hasPhysicalReceiveDocument());
    // An attachment alone proves nothing; its name has to point to a receipt.
    EXPECT_FALSE(ZevaWorkflowRules(json(R"({"box":"UO","prilozi":[{"naziv":"faktura.pdf"}]})"))
                     .hasPhysicalReceiveDocument());
}
