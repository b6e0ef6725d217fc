// Whether an answer settles an open question of a statement's proposal, and the answer a picked
// partner gives.

#include "bank/bank_question_rules.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// An item of 123.45 from an account two partners' cards name; partner 5 has two open invoices,
// one of them suggested.
QJsonObject question()
{
    // Partner codes are padded to five characters, as the rules compare exact text. Partner 7 is a
    // candidate without documents, and AV-1 carries an empty partner code, so it can be matched
    // only by a choice without a partner.
    return {{"sequence", 2},
            {"account", "2020"},
            {"partners", QJsonArray{QJsonObject{{"code", "    5"}}, QJsonObject{{"code", "    7"}}}},
            {"documents", QJsonArray{QJsonObject{{"partner_code", "    5"}, {"posting_document", "F-12"}, {"suggested", true}},
                                     QJsonObject{{"partner_code", "    5"}, {"posting_document", "F-13"}, {"suggested", false}},
                                     QJsonObject{{"partner_code", ""}, {"posting_document", "AV-1"}, {"suggested", true}}}},
            {"requires_partner", true},
            {"allow_manual_document", true},
            {"original_document", "97 12"}};
}

// One row of the table below; empty changes leave the question as question() builds it.
struct Case
{
    // Printed when the expectation fails, since the cases share one loop and one source line.
    const char* what;
    QJsonObject changes;          // keys of the question replaced
    std::optional<QJsonObject> choice;
    bool resolved;
};

} // namespace

// Several refused rows would pass but for the one rule they aim at. The document of blanks is
// marked manual, which this question allows, so only the blank check can refuse it. The forbidden
// manual document also keeps the matching reference "97 12", which proves that the manual rule
// decides first.
TEST(BankQuestionRules, AChoiceResolvesAQuestionOnlyWithAPartnerAndADocumentItAllows)
{
    // Replaces requires_partner alone. With it an empty partner can take AV-1, whose partner code
    // is empty too, but not F-12, which belongs to partner 5.
    const QJsonObject partnerFree{{"requires_partner", false}};
    const QList<Case> cases{
        {"no choice", {}, std::nullopt, false},
        {"an open document of a candidate", {}, QJsonObject{{"partner_code", "    5"}, {"posting_document", "F-13"}}, true},
        {"a document of another partner", {}, QJsonObject{{"partner_code", "    7"}, {"posting_document", "F-13"}}, false},
        {"a partner who is no candidate", {}, QJsonObject{{"partner_code", "    9"}, {"posting_document", "F-12"}}, false},
        {"a blank account", {{"account", "  "}}, QJsonObject{{"partner_code", "    5"}, {"posting_document", "F-12"}}, false},
        {"a document of blanks", {}, QJsonObject{{"partner_code", "    5"}, {"posting_document", "   "}, {"manual_document", true}}, false},
        {"the item's own reference", {}, QJsonObject{{"partner_code", "    5"}, {"posting_document", "97 12"}, {"keep_reference", true}}, true},
        {"another text kept as the reference", {}, QJsonObject{{"partner_code", "    5"}, {"posting_document", "97 13"}, {"keep_reference", true}}, false},
        {"typed by hand where allowed", {}, QJsonObject{{"partner_code", "    5"}, {"posting_document", "X-1"}, {"manual_document", true}}, true},
        {"typed by hand where not allowed", {{"allow_manual_document", false}}, QJsonObject{{"partner_code", "    5"}, {"posting_document", "97 12"}, {"manual_document", true}, {"keep_reference", true}}, false},
        {"no partner where none is required, own reference", partnerFree, QJsonObject{{"partner_code", ""}, {"posting_document", "97 12"}, {"keep_reference", true}}, true},
        {"no partner where none is required, a document without partner", partnerFree, QJsonObject{{"partner_code", ""}, {"posting_document", "AV-1"}}, true},
        {"no partner where none is required, another document", partnerFree, QJsonObject{{"partner_code", ""}, {"posting_document", "F-12"}}, false},
        {"no partner where one is required", {}, QJsonObject{{"partner_code", ""}, {"posting_document", "97 12"}, {"keep_reference", true}}, false},
    };
    for (const Case& c : cases) {
        // Built afresh for each case, so that the changes of one do not reach the next.
        QJsonObject q = question();
        // insert() overwrites a key that is already there, which turns the default into the case's
        // value.
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it)
            q.insert(it.key(), it.value());
        // EXPECT lets the remaining cases run after a failure.
        EXPECT_EQ(bankQuestionResolved(q, c.choice), c.resolved) << c.what;
    }
}

// Each built choice is also handed to bankQuestionResolved, which ties the two functions together:
// what picking a partner produces has to count as an answer, or visibly not yet.
TEST(BankQuestionRules, APickedPartnerTakesTheirOneSuggestedDocumentOrTheItemsReference)
{
    // One suggested document: it, and the question is resolved.
    const QJsonObject one = bankChoiceForPartner(question(), "    5");
    // F-13 is open as well but not suggested, and AV-1 is suggested but not for partner 5, which
    // leaves F-12 as the single match.
    EXPECT_EQ(one.value("posting_document").toString(), "F-12");
    EXPECT_FALSE(one.value("keep_reference").toBool());
    EXPECT_TRUE(bankQuestionResolved(question(), one));

    // None suggested: the item's own reference.
    const QJsonObject none = bankChoiceForPartner(question(), "    7");
    // Partner 7 has no document in the list, so the original "97 12" is taken and marked as kept.
    EXPECT_EQ(none.value("posting_document").toString(), "97 12");
    EXPECT_TRUE(none.value("keep_reference").toBool());
    EXPECT_TRUE(bankQuestionResolved(question(), none));

    // Two suggested: no document yet, and not resolved.
    QJsonObject two = question();
    // toArray() returns a separate array, so the extended one has to be put back into the question
    // below.
    QJsonArray documents = two.value("documents").toArray();
    documents.append(QJsonObject{{"partner_code", "    5"}, {"posting_document", "F-14"}, {"suggested", true}});
    two.insert("documents", documents);
    const QJsonObject several = bankChoiceForPartner(two, "    5");
    // The key must be absent, not just empty. F-12 and F-14 are now both suggested, and neither is
    // preferred.
    EXPECT_FALSE(several.contains("posting_document"));
    EXPECT_FALSE(bankQuestionResolved(two, several));
}

// Adds the suggestion step by step to one question: nothing, then the partner, then the document.
TEST(BankQuestionRules, TheServicesSuggestionIsAnAnswerOnlyWithBothPartnerAndDocument)
{
    QJsonObject q = question();
    EXPECT_FALSE(bankSuggestedChoice(q).has_value());
    q.insert("suggested_partner", "    5");
    EXPECT_FALSE(bankSuggestedChoice(q).has_value());
    q.insert("suggested_document", "F-12");
    const std::optional<QJsonObject> suggested = bankSuggestedChoice(q);
    // ASSERT ends the test here, because the next line dereferences the optional.
    ASSERT_TRUE(suggested.has_value());
    // One of the partner's open documents: chosen as such, and it resolves the question.
    EXPECT_EQ(*suggested, (QJsonObject{{"partner_code", "    5"}, {"posting_document", "F-12"}, {"keep_reference", false}}));
    EXPECT_TRUE(bankQuestionResolved(q, suggested));
    // The item's own reference: kept as the reference.
    q.insert("suggested_document", "97 12");
    // "97 12" equals original_document, so keep_reference comes out true. That flag is what
    // resolves the question, as no open document bears this text.
    EXPECT_EQ(bankSuggestedChoice(q)->value("keep_reference").toBool(), true);
    EXPECT_TRUE(bankQuestionResolved(q, bankSuggestedChoice(q)));
}
