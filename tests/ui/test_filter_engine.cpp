/*
 * Tests TListBoxFilterEngine, which each THintListBox owns. In the text modes it takes out items
 * that do not match a typed text, keeps them with their values in HiddenItems, and puts them back
 * when a later text matches. The fixture fills a sorted list with kNames. A mode is chosen with
 * SetMode before Filter; DelayedSubstring applies its text only when its timer fires, and
 * FirstLetter moves the current row instead of hiding items.
 */
#include "ListBoxFilterEngine.h"
#include "ModalDriver.h"
#include "TestDropDownOwner.h"
#include "TestLists.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Sorted as the list sorts them, so that an item's value is its first row.
const QStringList kNames = {"Ab", "Abc", "B", "Ана", "Анна", "Борис", "Боян", "Вера"};

class FilterEngine : public ::testing::Test
{
protected:
    FilterEngine()
    {
        list.setSortingEnabled(true);
        FillList(list, kNames);
    }

    // Every item still carries the value it was added with.
    void ExpectValuesKept() const
    {
        for (int row = 0; row < list.count(); ++row)
            EXPECT_EQ(THintListBox::ItemValue(list.item(row)), kNames.indexOf(list.item(row)->text()));
        for (const THiddenItem &item : engine().HiddenItems())
            EXPECT_EQ(item.value, kNames.indexOf(item.text));
    }

    TListBoxFilterEngine &engine() const { return list.FilterEngine(); }

    THintListBox list;
};

TEST_F(FilterEngine, PrefixModeHidesAndBringsBackItemsByTheirUpperCasedBeginning)
{
    struct Step
    {
        const char *text;
        QStringList shown, hidden;
    };
    // Matching compares upper-cased beginnings, so "a" and "ab" both keep Ab and Abc and "aBC"
    // keeps only Abc; an empty text brings every item back in sorted order.
    const Step steps[] = {
        {"a", {"Ab", "Abc"}, {"B", "Ана", "Анна", "Борис", "Боян", "Вера"}},
        {"ab", {"Ab", "Abc"}, {"B", "Ана", "Анна", "Борис", "Боян", "Вера"}},
        {"aBC", {"Abc"}, {"Ab", "B", "Ана", "Анна", "Борис", "Боян", "Вера"}},
        {"", kNames, {}},
        {"бо", {"Борис", "Боян"}, {"Ab", "Abc", "B", "Ана", "Анна", "Вера"}},
        // The two shown go to the front of the hidden items; those that match come back.
        {"ан", {"Ана", "Анна"}, {"Борис", "Боян", "Ab", "Abc", "B", "Вера"}},
        {"", kNames, {}},
    };
    engine().SetMode(TFilterMode::Prefix);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.text);
        engine().Filter(QString::fromUtf8(step.text));
        EXPECT_EQ(ListTexts(list), step.shown);
        EXPECT_EQ(HiddenTexts(engine()), step.hidden);
        ExpectValuesKept();
        // After a non-empty filter the first shown row becomes current.
        if (*step.text) {
            EXPECT_EQ(list.currentRow(), 0);
        }
    }
}

TEST_F(FilterEngine, DelayedSubstringModeAppliesOnlyTheLastTextAfterTheTimer)
{
    // The spies count the model's removal and insertion signals over the whole test, so any
    // intermediate pass for "b" or "a" would show up in them.
    QSignalSpy removed(list.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
    engine().SetMode(TFilterMode::DelayedSubstring);
    engine().Filter("b");
    engine().Filter("a");
    // Three texts within the 300 ms interval; only the last one is kept as PendingText and
    // applied. "ОР" matches only Борис, whatever the case.
    engine().Filter("ОР");

    EXPECT_EQ(ListTexts(list), kNames); // nothing before the timer fires
    EXPECT_TRUE(engine().Timer().isActive());
    EXPECT_EQ(engine().Timer().interval(), 300);
    EXPECT_EQ(engine().PendingText(), "ОР");

    ASSERT_TRUE(QTest::qWaitFor([&] { return ListTexts(list) == QStringList{"Борис"}; }, 5000))
        << ListTexts(list).join(", ").toStdString();
    EXPECT_FALSE(engine().Timer().isActive());
    // One pass with "ОР" alone: seven items out, none in between put back.
    EXPECT_EQ(removed.count(), 7);
    EXPECT_EQ(inserted.count(), 0);
    ExpectValuesKept();
}

TEST_F(FilterEngine, DelayedSubstringClosesTheDropDownWhenFreeTextLeavesNothing)
{
    for (const bool freeText : {true, false}) {
        SCOPED_TRACE(freeText);
        const TComboBoxNewUnit unit;
        THintListBox &box = *unit.List();
        FillList(box, kNames);
        TTestDropDownOwner owner;
        owner.items = kNames;
        owner.freeText = freeText;
        owner.droppedDownList = &box;
        const TOwnerScope scope(&owner);
        box.FilterEngine().SetMode(TFilterMode::DelayedSubstring);
        box.FilterEngine().Filter("xyz");
        // No item contains "xyz", so the list empties; with free text the owner closes and keeps
        // its typed text, without it the owner stays dropped down.
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.count() == 0; }, 5000)) << box.count();
        EXPECT_EQ(owner.closeUps, freeText ? 1 : 0);
        EXPECT_EQ(owner.droppedDown, !freeText);
        if (freeText) {
            EXPECT_EQ(owner.itemIndex, -1); // nothing chosen, the typed text stays
            EXPECT_EQ(owner.text, "typed");
        }
    }
}

TEST_F(FilterEngine, FirstLetterModeSelectsTheNextItemWithTheLastLetterAndWraps)
{
    THintListBox box;
    box.setSortingEnabled(true);
    FillList(box, {"Ca", "D", "cc", "Cb"}); // sorted: Ca, Cb, cc, D
    TListBoxFilterEngine &search = box.FilterEngine();
    EXPECT_EQ(search.Mode(), TFilterMode::FirstLetter);

    search.Filter("ignored"); // an empty search text does nothing
    EXPECT_EQ(box.currentRow(), -1);
    EXPECT_FALSE(search.LastSearchFound());

    search.SetSearchText("xc");
    // Only the last letter of "xc" is searched. Each call moves to the next row starting with c in
    // either case, and after cc at row 2 it wraps to Ca at row 0.
    for (const int row : {0, 1, 2, 0, 1}) {
        search.Filter(QString());
        EXPECT_EQ(box.currentRow(), row);
        EXPECT_TRUE(search.LastSearchFound());
    }
    EXPECT_EQ(search.SearchText(), "c");

    // No row starts with z, so the current row stays on Cb and LastSearchFound turns false.
    search.SetSearchText("z");
    search.Filter(QString());
    EXPECT_EQ(box.currentRow(), 1);
    EXPECT_FALSE(search.LastSearchFound());

    search.SetSearchText("d"); // from the selected item itself after a miss
    search.Filter(QString());
    EXPECT_EQ(box.currentRow(), 3);
}

TEST_F(FilterEngine, ShowOnlyKeepsTheItemsOfTheGivenValues)
{
    struct Case
    {
        QList<int> values;
        QStringList shown;
    };
    // For 5, 0, 42, 5 the value 42 has no item and the repeated 5 counts once, leaving Ab and
    // Борис in sorted order.
    const Case cases[] = {
        {{}, kNames},                      // an empty list changes nothing
        {{5, 0, 42, 5}, {"Ab", "Борис"}},
        {{}, {"Ab", "Борис"}},
        {{3}, {"Ана"}},                    // the hidden items come back first
        {{7, 6, 5, 4, 3, 2, 1, 0}, kNames},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.values.begin(), c.values.end())));
        engine().ShowOnly(c.values);
        EXPECT_EQ(ListTexts(list), c.shown);
        // Shown plus hidden is always the eight items, so no item is lost or doubled.
        EXPECT_EQ(HiddenTexts(engine()).size() + list.count(), kNames.size());
        ExpectValuesKept();
    }
    EXPECT_EQ(list.currentRow(), 0);
}

} // namespace
