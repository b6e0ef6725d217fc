// The "Konto / AOP" mask as a user types into it, deletes and pastes.

#include "finance/code_lists/zuv_aop_reference_input.h"

#include <gtest/gtest.h>

#include <QList>

using namespace zuv;

namespace {

// Typing one character at the caret, as the editor proposes it.
ZuvMaskedText type(const ZuvMaskedText& now, const QString& ch)
{
    // The caret moves past the inserted character, which is how the formatter tells what was
    // typed.
    const QString proposed = now.text.left(now.caret) + ch + now.text.mid(now.caret);
    return ZuvAopReferenceInput::formatEditUpdate(now.text, now.caret, now.caret, proposed, now.caret + int(ch.size()));
}

ZuvMaskedText backspace(const ZuvMaskedText& now)
{
    // Needs a caret of at least 1. The new caret lies before the old one, and the formatter takes
    // that as a deletion to the left.
    const QString proposed = now.text.left(now.caret - 1) + now.text.mid(now.caret);
    return ZuvAopReferenceInput::formatEditUpdate(now.text, now.caret, now.caret, proposed, now.caret - 1);
}

ZuvMaskedText del(const ZuvMaskedText& now)
{
    // The caret stays where it was, which marks a deletion to the right.
    const QString proposed = now.text.left(now.caret) + now.text.mid(now.caret + 1);
    return ZuvAopReferenceInput::formatEditUpdate(now.text, now.caret, now.caret, proposed, now.caret);
}

} // namespace

TEST(AopReferenceInput, TypingAReference)
{
    ZuvMaskedText t{ZuvAopReferenceInput::emptyMask(), 0};
    QList<int> carets;
    for (const char* ch : {"a", "1", "0", "0", "1"}) {
        t = type(t, ch);
        carets.append(t.caret);
    }
    // The dash was never typed: the kind letter goes into slot 0 and the caret skips slot 1, hence
    // the first caret is 2.
    EXPECT_EQ(t.text, "A-1001   ( )");
    EXPECT_EQ(carets, (QList<int>{2, 3, 4, 5, 6}));
    // An opening bracket writes nothing and only moves the caret to slot 10.
    t = type(t, "(");
    EXPECT_EQ(t.caret, 10);
    t = type(t, "s");
    EXPECT_EQ(t.text, "A-1001   (S)");
    // Slot 11 is the closing bracket, so the caret goes on to the end of the mask.
    EXPECT_EQ(t.caret, 12);
}

TEST(AopReferenceInput, SeparatorsRefusalsAndTheBrackets)
{
    const ZuvMaskedText afterKind = type({ZuvAopReferenceInput::emptyMask(), 0}, "s");
    EXPECT_EQ(type(afterKind, "-").text, "S-       ( )");
    EXPECT_EQ(type(afterKind, "-").caret, 2);
    EXPECT_EQ(type(afterKind, "x").text, afterKind.text);   // refused in the code slots
    // Slots 8 and 9 are fixed, so a character typed at 8 lands in slot 10.
    const ZuvMaskedText atEight{"A-1001   ( )", 8};
    EXPECT_EQ(type(atEight, "5").text, "A-1001   (5)");
}

TEST(AopReferenceInput, Deleting)
{
    // Slot 1 holds the dash, so backspace passes over it and blanks the kind letter.
    EXPECT_EQ(backspace({"A-1001   (S)", 2}).text, " -1001   (S)");
    EXPECT_EQ(backspace({"A-1001   (S)", 2}).caret, 0);
    EXPECT_EQ(del({"A-1001   (S)", 1}).text, "A- 001   (S)");
    // From 9 the deletion passes slot 8 and blanks slot 7, the last of the code.
    EXPECT_EQ(backspace({"A-100199 (S)", 9}).text, "A-10019  (S)");
}

TEST(AopReferenceInput, ReplacingAndPasting)
{
    const QString old = "A-1001   (S)";
    // Four selected cells give way to one character. The formatter blanks slots 2 to 5 and then
    // fills slot 2, so the bracket part stays in its place.
    const QString proposed = old.left(2) + "5" + old.mid(6);
    EXPECT_EQ(ZuvAopReferenceInput::formatEditUpdate(old, 2, 6, proposed, 3).text, "A-5      (S)");
    const ZuvMaskedText pasted = ZuvAopReferenceInput::formatEditUpdate(old, 0, 12, "S-12 (a)", 8);
    // The pasted "a" stays small, because a whole reference goes through display(), which does not
    // change case; a single typed letter would be raised.
    EXPECT_EQ(pasted.text, "S-12     (a)");
    EXPECT_EQ(pasted.caret, 12);
    EXPECT_EQ(ZuvAopReferenceInput::display("A-1001- (S)"), "A-1001-  (S)");
    EXPECT_EQ(ZuvAopReferenceInput::display({}), " -       ( )");
    // Composing text and an unchanged text leave the field as it is.
    EXPECT_EQ(ZuvAopReferenceInput::formatEditUpdate(old, 3, 3, "A-1x001   (S)", 4, true).text, old);
}
