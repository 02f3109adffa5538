/*
 * Tests the helpers of MessDlgs: MulDiv scaling, the input dialog's geometry computed from a
 * font's average character size, the language-indexed caption tables and Cancel caption, the
 * PromptValue and PromptValueEx input dialogs, and ShowMessageBox. The dialogs are modal, so each
 * test hands ModalDriver steps that run on the dialog once it opens. A step reads the dialog or
 * types into it and then closes it. The result is checked after the call returns.
 */
#include "MessDlgs.h"
#include "ModalDriver.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    // a * b / c rounded to the nearest integer with halves away from zero: 819 / 8 = 102.375 gives
    // 102, 533 / 8 = 66.625 gives 67.
    EXPECT_EQ(MulDiv(63, 13, 8), 102);  // 102.375
    EXPECT_EQ(MulDiv(41, 13, 8), 67);   // 66.625
    EXPECT_EQ(MulDiv(1, 1, 2), 1);      // 0.5
    EXPECT_EQ(MulDiv(-1, 1, 2), -1);    // -0.5
    EXPECT_EQ(MulDiv(3, 1, -2), -2);    // -1.5
    // 2^31 does not fit in an int, and a zero divisor fails as well: both give -1.
    EXPECT_EQ(MulDiv(1 << 30, 8, 4), -1); // does not fit
    EXPECT_EQ(MulDiv(5, 5, 0), -1);
    // The product 2^60 exceeds int, yet the result 2^30 comes back, so only the final quotient has
    // to fit.
    EXPECT_EQ(MulDiv(1 << 30, 1 << 30, 1 << 30), 1 << 30); // no overflow inside
}

TEST(PromptLayout, FollowsTheFontsDialogUnits)
{
    // Average character 6 by 13. Two of the numbers come from the MulDiv cases above: client
    // height 102 = MulDiv(63, 13, 8) and button top 67 = MulDiv(41, 13, 8). Each horizontal value
    // is a whole multiple of 6 / 4, e.g. 270 = 180 × 6 / 4 and 75 = 50 × 6 / 4.
    const TPromptLayout layout = PromptLayout({6, 13});
    EXPECT_EQ(layout.client, QSize(270, 102));
    EXPECT_EQ(layout.label, QPoint(12, 13));
    EXPECT_EQ(layout.edit.left(), 12);
    EXPECT_EQ(layout.edit.top(), 31);
    EXPECT_EQ(layout.edit.width(), 246);
    EXPECT_EQ(layout.okButton, QRect(57, 67, 75, 23));
    EXPECT_EQ(layout.cancelButton, QRect(138, 67, 75, 23));
}

TEST(CancelCaption, DependsOnTheLowSevenBits)
{
    // Only the low seven bits matter: 137 gives what 9 gives, 129 what 1 gives, and -1, whose low
    // seven bits are 127, gives Cancel like 0, 10 and 127.
    const std::pair<int, const char *> cases[] = {
        {9, "Отмяна"}, {0, "Cancel"}, {10, "Cancel"}, {127, "Cancel"}, {129, "Отмена"}, {1, "Отмена"},
        {3, "Vazgeç"}, {7, "Άκυρο"},  {137, "Отмяна"}, {-1, "Cancel"},
    };
    for (const auto &[lang, caption] : cases)
        EXPECT_EQ(CancelCaption(lang), QString::fromUtf8(caption)) << lang;
}

TEST(CaptionTables, HoldTenLanguagesInTheirOrder)
{
    // Rows are indexed by language. Column 4 of MessageTitles is empty in every row.
    EXPECT_STREQ(MessageTitles[2][1], "Грешка");
    EXPECT_STREQ(MessageTitles[8][0], "Προσοχή!");
    EXPECT_STREQ(ButtonCaptions[2][3], "О&ткажи");
    EXPECT_STREQ(ButtonCaptions[6][10], "?");
    for (const auto &record : MessageTitles)
        EXPECT_STREQ(record[4], "");
    EXPECT_STREQ(ButtonNames[8], "NoToAll");
}

TEST(PromptValue, OkGivesTheTypedTextAndTheDialogIsLaidOutByItsFont)
{
    QString value = QStringLiteral("old");
    QSize client, buttonSize;
    QRect ok, cancel;
    int editTop = 0, editWidth = 0;
    TCharSize size;
    // The step records the dialog's average character size and geometry before it types, so the
    // laid-out dialog can be compared with PromptLayout for that size whatever the font.
    ModalDriver driver({[&](QWidget *modal) {
        size = AverageCharSize(modal->font());
        client = modal->size();
        auto *edit = modal->findChild<QLineEdit *>();
        editTop = edit->y();
        editWidth = edit->width();
        ok = modal->findChild<QPushButton *>(QStringLiteral("OkButton"))->geometry();
        cancel = modal->findChild<QPushButton *>(QStringLiteral("CancelButton"))->geometry();
        ModalDriver::TypeAndPressEnter(QStringLiteral("db.example.bg"))(modal);
    }});
    EXPECT_TRUE(PromptValue(QStringLiteral("Cap"), QStringLiteral("Prompt"), value));
    EXPECT_EQ(value, QStringLiteral("db.example.bg"));
    ASSERT_GT(size.cx, 0);
    const TPromptLayout expected = PromptLayout(size);
    EXPECT_EQ(client, expected.client);
    EXPECT_EQ(editTop, expected.edit.top());
    EXPECT_EQ(editWidth, expected.edit.width());
    EXPECT_EQ(ok, expected.okButton);
    EXPECT_EQ(cancel, expected.cancelButton);
    EXPECT_TRUE(driver.Unexpected().isEmpty());
}

TEST(PromptValue, OpensWithTheValueSelectedAndFocused)
{
    QString value = QStringLiteral("srv");
    ModalDriver::PromptSeen seen;
    // InspectPrompt records caption, prompt, text, selection, focus and the Cancel caption, then
    // passes the dialog on to the typing step.
    ModalDriver driver({ModalDriver::InspectPrompt(seen, ModalDriver::TypeAndPressEnter(QString()))});
    EXPECT_TRUE(PromptValue(QStringLiteral("Път до БД"), QStringLiteral("Път до БД"), value));
    EXPECT_EQ(seen.caption, QStringLiteral("Път до БД"));
    EXPECT_EQ(seen.prompt, QStringLiteral("Път до БД"));
    EXPECT_EQ(seen.text, QStringLiteral("srv"));
    EXPECT_TRUE(seen.allSelected);
    EXPECT_TRUE(seen.editFocused);
    EXPECT_EQ(seen.cancelCaption, QStringLiteral("Отмяна"));
    EXPECT_EQ(value, QString()); // the selected text was deleted, then OK
}

TEST(PromptValue, CancelEscapeAndTheCloseBoxLeaveTheValue)
{
    const ModalDriver::Step escape = [](QWidget *modal) {
        QTest::keyClicks(modal->findChild<QLineEdit *>(), QStringLiteral("typed"));
        QTest::keyClick(modal->findChild<QLineEdit *>(), Qt::Key_Escape);
    };
    // The Cancel button, Escape after typing and the close box all return false and leave the
    // value; StepsLeft 0 shows each step ran.
    for (const ModalDriver::Step &step : {ModalDriver::ClickCancel(), escape, ModalDriver::CloseWindow()}) {
        QString value = QStringLiteral("keep");
        ModalDriver driver({step});
        EXPECT_FALSE(PromptValue(QStringLiteral("c"), QStringLiteral("p"), value));
        EXPECT_EQ(value, QStringLiteral("keep"));
        EXPECT_EQ(driver.StepsLeft(), 0u);
    }
}

TEST(PromptValue, ShowsALongValueWholeButTypingStopsAt255)
{
    // A 300-character value is shown whole, but typing at its end adds nothing, so it comes back
    // unchanged; typing 260 characters into an empty value keeps only 255.
    const QString longValue(300, QLatin1Char('L'));
    QString value = longValue;
    QString shown;
    {
        ModalDriver driver({[&](QWidget *modal) {
            auto *edit = modal->findChild<QLineEdit *>();
            shown = edit->text();
            edit->end(false);
            QTest::keyClicks(edit, QStringLiteral("more"));
            QTest::keyClick(edit, Qt::Key_Return);
        }});
        EXPECT_TRUE(PromptValue(QStringLiteral("c"), QStringLiteral("p"), value));
    }
    EXPECT_EQ(shown, longValue);
    EXPECT_EQ(value, longValue);

    QString typed;
    ModalDriver driver({ModalDriver::TypeAndPressEnter(QString(260, QLatin1Char('t')))});
    EXPECT_TRUE(PromptValue(QStringLiteral("c"), QStringLiteral("p"), typed));
    EXPECT_EQ(typed, QString(255, QLatin1Char('t')));
}

TEST(PromptValueEx, KeyHandlerAndPasswordCharacter)
{
    QString value;
    bool masked = false;
    // The handler may change each typed key: digits become QChar(0) and are dropped, and letters
    // are upper-cased, so "ab1c" gives "ABC".
    const TKeyPressEvent upperNoDigits = [](QObject *, QChar &key) {
        key = key.isDigit() ? QChar(0) : key.toUpper();
    };
    ModalDriver driver({[&](QWidget *modal) {
        masked = modal->findChild<QLineEdit *>()->echoMode() == QLineEdit::Password;
        ModalDriver::TypeAndPressEnter(QStringLiteral("ab1c"))(modal);
    }});
    // The '*' password character makes the edit echo in Password mode.
    EXPECT_TRUE(PromptValueEx(QStringLiteral("c"), QStringLiteral("p"), value, 0, upperNoDigits, QLatin1Char('*')));
    EXPECT_EQ(value, QStringLiteral("ABC"));
    EXPECT_TRUE(masked);
}

TEST(MessageBox, IsCaptionedWithTheApplicationTitleWithOneOkButton)
{
    SetApplicationTitle(QStringLiteral("Dorvik Pellax Mail Sender"));
    ModalDriver::BoxSeen seen;
    ModalDriver driver({ModalDriver::ReadBoxAndOk(seen)});
    // The \r stays in the box's text as given.
    ShowMessageBox(QStringLiteral("Ред 1\rРед 2"));
    EXPECT_EQ(seen.caption, QStringLiteral("Dorvik Pellax Mail Sender"));
    EXPECT_EQ(seen.text, QStringLiteral("Ред 1\rРед 2"));
    EXPECT_EQ(seen.buttons.size(), 1);
}

} // namespace
