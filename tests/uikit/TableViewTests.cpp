/*
 * Checks a table view against the data held in a Rows object, which serves as both its data source
 * and its delegate. Each case fills Rows' item lists, lets the table load or update, and compares
 * the table's row views, frames, offsets and callbacks with what the data implies. The fixture
 * builds a 320 by 200 table in a window. expectCellsMatchData advances the run loop, then checks
 * that the row views on the table are exactly the rows that expectedVisibleRows finds by summing
 * header and row heights. Rows counts height queries and logs selection and highlight callbacks,
 * and RowCell counts how many views were built and how often each was prepared for reuse, so
 * creation can be told from reuse. Each data change comes before the matching table call, because
 * the table checks an update against the data source's new counts.
 */
#include "UIKitTestSupport.h"

#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableView.h"

#include <algorithm>
#include <numeric>

namespace {

// A row view that counts how often it is made ready for reuse.
class RowCell : public UITableViewCell {
public:
    // Counts constructions across all instances; SetUp zeroes it because a static inline member
    // keeps its value from one test to the next.
    static inline int made = 0;
    // Incremented by prepareForReuse, so a test can tell whether this particular view was handed
    // out again.
    int reused = 0;
    RowCell()
        : UITableViewCell(UITableViewCellStyle::Default, "Row")
    {
        ++made;
    }
    void prepareForReuse() override
    {
        UITableViewCell::prepareForReuse();
        ++reused;
    }
};

// Sections of item numbers; each row view carries its item as its tag.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    // Item numbers per section; these sizes are what the table is told, and each row view's tag is
    // the item at its path.
    std::vector<std::vector<long>> sections;
    std::map<long, double> heights; // by item; rowHeight otherwise
    std::map<long, double> headerHeights; // by section: a header view of that height
    std::size_t heightsAsked = 0; // row heights the table has asked for so far
    // Selection and highlight callbacks in the order received, written as "verb section.row".
    std::vector<std::string> log;

    long numberOfSectionsInTableView(UITableView*) override { return long(sections.size()); }
    long tableViewNumberOfRowsInSection(UITableView*, long s) override { return long(sections[s].size()); }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* table, NSIndexPath ip) override
    {
        // Takes a view from the reuse pool under the same identifier RowCell passes to its base;
        // only when the pool gives nothing is a new RowCell built, which is what RowCell::made
        // counts.
        auto cell = table->dequeueReusableCellWithIdentifier("Row");
        if (!cell)
            cell = std::make_shared<RowCell>();
        // Stamps the item on the view, fresh or reused, so checks compare tags with the data to
        // see that a row shows the right item.
        cell->setTag(sections[ip.section][ip.row]);
        return cell;
    }
    double tableViewHeightForRowAtIndexPath(UITableView* table, NSIndexPath ip) override
    {
        // Counted before the lookup so every query, including those answered with the default,
        // shows up in heightsAsked.
        ++heightsAsked;
        auto it = heights.find(sections[ip.section][ip.row]);
        // Items without an entry take the table's rowHeight, which the expected numbers here treat
        // as 44 points (100 rows give 4400).
        return it == heights.end() ? table->rowHeight() : it->second;
    }
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView*, long s) override
    {
        // Sections without a header height get no header view, and the height query below answers
        // 0 for them, keeping the two in step.
        if (!headerHeights.count(s))
            return nullptr;
        auto header = std::make_shared<UIView>();
        // Tag 1000 + section tells which section a header belongs to, e.g. 1000 for section 0.
        header->setTag(1000 + s);
        return header;
    }
    double tableViewHeightForHeaderInSection(UITableView*, long s) override
    {
        return headerHeights.count(s) ? headerHeights[s] : 0;
    }
    void tableViewDidSelectRowAtIndexPath(UITableView*, std::optional<NSIndexPath> ip) override
    {
        log.push_back("select " + std::to_string(ip->section) + "." + std::to_string(ip->row));
    }
    void tableViewDidDeselectRowAtIndexPath(UITableView*, NSIndexPath ip) override
    {
        log.push_back("deselect " + std::to_string(ip.section) + "." + std::to_string(ip.row));
    }
    void tableViewDidHighlightRowAtIndexPath(UITableView*, NSIndexPath ip) override
    {
        log.push_back("highlight " + std::to_string(ip.section) + "." + std::to_string(ip.row));
    }
    void tableViewDidUnhighlightRowAtIndexPath(UITableView*, NSIndexPath ip) override
    {
        log.push_back("unhighlight " + std::to_string(ip.section) + "." + std::to_string(ip.row));
    }

    static std::vector<long> range(long from, long count)
    {
        std::vector<long> v(count);
        // Fills consecutive numbers, e.g. range(100, 3) gives {100, 101, 102}.
        std::iota(v.begin(), v.end(), from);
        return v;
    }
};

class TableViewTest : public UIKitTest {
public:
    void SetUp() override
    {
        UIKitTest::SetUp();
        // Resets the shared construction count so each test's expectations start from zero.
        RowCell::made = 0;
        window = makeWindow();
        // The 320 by 200 frame underlies the numbers below: five 44-point rows reach into it at
        // offset 0, and the greatest offset is content height minus 200.
        table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 200));
        rows = std::make_shared<Rows>();
        // One Rows object serves as both data source and delegate, so heights, headers, cells and
        // callbacks all read the same sections.
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
    }

    // The rows the data says should be in view, by walking the heights.
    std::vector<NSIndexPath> expectedVisibleRows()
    {
        std::vector<NSIndexPath> result;
        CGRect b = table->bounds();
        // y is the running top of the next header or row in content coordinates, starting at 0.
        double y = 0;
        for (long s = 0; s < long(rows->sections.size()); ++s) {
            // A section's header height is added before its rows.
            y += rows->headerHeights.count(s) ? rows->headerHeights[s] : 0;
            for (long r = 0; r < long(rows->sections[s].size()); ++r) {
                long item = rows->sections[s][r];
                double h = rows->heights.count(item) ? rows->heights[item] : table->rowHeight();
                // A row counts only if it has height and overlaps the bounds with open ends: at
                // offset 462, row 15 (660–704) is in since 660 < 662, row 9 (396–440) is out since
                // 440 is not above 462.
                if (h > 0 && y + h > b.origin.y && y < CGRectGetMaxY(b))
                    result.push_back(NSIndexPath { s, r });
                y += h;
            }
        }
        return result;
    }

    // After an update has settled: the row views on the table are exactly
    // those of the rows in view, each showing its row's item at its row's
    // place, and the table's counts are the data's.
    void expectCellsMatchData()
    {
        // Advancing one second lets pending layout and row animations finish, so fading views are
        // gone and alphas are back at 1 before the checks.
        loop().advance(1);
        // ASSERT stops here on a count mismatch, since the per-row checks below index the data by
        // the table's paths.
        ASSERT_EQ(table->numberOfSections(), long(rows->sections.size()));
        for (long s = 0; s < long(rows->sections.size()); ++s)
            ASSERT_EQ(table->numberOfRowsInSection(s), long(rows->sections[s].size())) << "section " << s;
        auto visible = table->indexPathsForVisibleRows();
        EXPECT_EQ(visible, expectedVisibleRows());
        // Every cell-class subview is counted, so any row view left on the table beyond the rows
        // in view makes this differ from the visible count.
        size_t onTable = 0;
        for (auto& sub : table->subviews())
            onTable += dynamic_cast<UITableViewCell*>(sub.get()) != nullptr;
        EXPECT_EQ(onTable, visible.size()) << "row views on the table";
        for (auto& ip : visible) {
            auto cell = table->cellForRowAtIndexPath(ip);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->tag(), rows->sections[ip.section][ip.row]) << ip.section << "." << ip.row;
            // The frame must equal the table's rect for the path, and the reverse lookup must give
            // back the same path, tying view, geometry and index together.
            EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath(ip));
            EXPECT_EQ(cell->alpha(), 1);
            EXPECT_EQ(cell->superview(), table);
            EXPECT_EQ(table->indexPathForCell(cell.get()), ip);
        }
    }

    UIApplication& app() { return *UIApplication::sharedApplication(); }
    void tap(CGPoint p, double hold = 0.05)
    {
        // touchBegan returns an id the matching touchEnded must pass; the run loop advances for
        // the hold time between press and release.
        auto id = app().touchBegan(p);
        loop().advance(hold);
        app().touchEnded(id, p);
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
    std::shared_ptr<Rows> rows;
};

TEST_F(TableViewTest, OnlyRowsInViewHaveRowViewsAndRowsScrolledOutAreReused)
{
    // 100 items of the default 44 points: content is 100 × 44 = 4400, and rows 0–4 (0–220) reach
    // into the 200-point view.
    rows->sections = { Rows::range(0, 100) };
    expectCellsMatchData();
    EXPECT_EQ(table->contentSize().height, 4400);
    EXPECT_EQ(RowCell::made, 5); // 200 points of 44-point rows
    // Row 5 starts at 220, below the 200-point view, so it has no row view.
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath { 0, 5 }), nullptr);

    // Kept to check afterwards that this view was recycled rather than replaced.
    auto first = std::static_pointer_cast<RowCell>(table->cellForRowAtIndexPath(NSIndexPath { 0, 0 }));
    // Offset 440 shows rows 10–14 (440–640); rows 0–4 leave and their views are reused for the new
    // rows.
    table->setContentOffset(CGPointMake(0, 440));
    expectCellsMatchData();
    EXPECT_EQ(RowCell::made, 5) << "the rows scrolled out serve the rows scrolled in";
    EXPECT_EQ(first->reused, 1);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath { 0, 0 }), nullptr);

    table->setContentOffset(CGPointMake(0, 462)); // half rows at both ends
    expectCellsMatchData();
    // Rows 10 (440–484) through 15 (660–704) overlap 462–662, giving six.
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 6u);

    // Taller rows and a header move everything below them.
    rows->heights[11] = 100;
    rows->headerHeights[0] = 30;
    // reloadData re-queries heights, so item 11's 100 points (56 more than 44) and section 0's
    // 30-point header give 4400 + 56 + 30.
    table->reloadData();
    expectCellsMatchData();
    EXPECT_EQ(table->contentSize().height, 4400 + 56 + 30);
}

TEST_F(TableViewTest, IndexPathForRowAtPoint)
{
    rows->sections = { { 1, 2 }, { 3, 4, 5 } };
    // Item 2 is 60 high and item 4 is 0 high, so row 1.1 takes no space and no point maps to it.
    rows->heights = { { 2, 60 }, { 4, 0 } };
    // Only section 1 has a header, so section 0's rows start at 0.
    rows->headerHeights = { { 1, 20 } };
    // Section 0: rows at 0–44 and 44–104; section 1: header 104–124, rows
    // at 124–168, (no height), 168–212.
    struct Case {
        CGPoint point;
        std::optional<NSIndexPath> row;
    } cases[] = {
        { { 10, 0 }, NSIndexPath { 0, 0 } },
        { { 10, 43.9 }, NSIndexPath { 0, 0 } },
        { { 10, 44 }, NSIndexPath { 0, 1 } },
        { { 319, 103 }, NSIndexPath { 0, 1 } },
        { { 10, 110 }, std::nullopt }, // header
        { { 10, 124 }, NSIndexPath { 1, 0 } },
        { { 10, 168 }, NSIndexPath { 1, 2 } },
        { { 10, 211 }, NSIndexPath { 1, 2 } },
        { { 10, 212 }, std::nullopt }, // below the last row
        { { 10, -1 }, std::nullopt },
        { { 320, 10 }, std::nullopt }, // beside the table
    };
    // A row's top edge belongs to it and its bottom edge to the next; headers and points outside
    // the 320-point width or the content give no row.
    for (auto& c : cases)
        EXPECT_EQ(table->indexPathForRowAtPoint(c.point), c.row) << c.point;
    // Row 1.2 follows the zero-height row 1.1, so it starts at 168, the bottom of row 1.0.
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath { 1, 2 }), CGRectMake(0, 168, 320, 44));
}

TEST_F(TableViewTest, ScrollToRowPositions)
{
    // With 100 rows of 44, the content is 4400 high and offsets clamp to 0–4200.
    rows->sections = { Rows::range(0, 100) };
    // Row 10 spans 440–484: Top puts 440 at the top, Middle centres 462 in the view (462 − 100 =
    // 362), Bottom puts 484 at the bottom (284); None moves only when the row is not wholly in
    // view, to whichever edge it lies past.
    struct Case {
        long row;
        UITableViewScrollPosition position;
        double from, to;
    } cases[] = {
        { 10, UITableViewScrollPosition::Top, 0, 440 },
        { 10, UITableViewScrollPosition::Middle, 0, 440 + 22 - 100 },
        { 10, UITableViewScrollPosition::Bottom, 0, 484 - 200 },
        { 10, UITableViewScrollPosition::None, 0, 484 - 200 },   // below: to the bottom
        { 10, UITableViewScrollPosition::None, 1000, 440 },      // above: to the top
        { 10, UITableViewScrollPosition::None, 400, 400 },       // in view: stays
        { 10, UITableViewScrollPosition::None, 420, 420 },       // in view: stays
        { 10, UITableViewScrollPosition::None, 450, 440 },       // partly above
        { 10, UITableViewScrollPosition::None, 250, 484 - 200 }, // partly below
        { 0, UITableViewScrollPosition::Bottom, 500, 0 },        // clamped at the top
        { 99, UITableViewScrollPosition::Top, 0, 4200 },         // clamped at the end
    };
    for (auto& c : cases) {
        // Each case starts from its own offset, so earlier cases do not affect it.
        table->setContentOffset(CGPointMake(0, c.from));
        table->scrollToRowAtIndexPath(NSIndexPath { 0, c.row }, c.position, false);
        EXPECT_EQ(table->contentOffset().y, c.to) << "row " << c.row << " from " << c.from;
    }
    // Row 100 is one past the last row of section 0 and is refused with out_of_range rather than
    // clamped.
    EXPECT_THROW(table->scrollToRowAtIndexPath(NSIndexPath { 0, 100 }, UITableViewScrollPosition::Top, false),
        std::out_of_range);

    // Animated: the rows come into view as the offset glides.
    table->setContentOffset(CGPointZero);
    // Animated scroll to row 50, whose top is 50 × 44 = 2200.
    table->scrollToRowAtIndexPath(NSIndexPath { 0, 50 }, UITableViewScrollPosition::Top, true);
    loop().advance(0.15);
    double mid = table->contentOffset().y;
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 2200);
    expectCellsMatchData();
    // After the second that expectCellsMatchData advances, the glide has reached 2200 exactly.
    EXPECT_EQ(table->contentOffset().y, 2200);
}

TEST_F(TableViewTest, BatchUpdatesKeepTheRowViewsInStepWithTheData)
{
    rows->sections = { Rows::range(0, 6), Rows::range(100, 3) };
    expectCellsMatchData();
    // a and b are used only by the first four steps, before the section list itself changes.
    auto& a = rows->sections[0];
    auto& b = rows->sections[1];

    struct Step {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        { "insert two rows",
            [&] {
                // Insert paths use the numbering after the update: after both inserts a is [50, 0,
                // 51, 1, 2, 3, 4, 5], with the new items at rows 0 and 2.
                a.insert(a.begin(), 50);
                a.insert(a.begin() + 2, 51);
                table->insertRowsAtIndexPaths({ { 0, 0 }, { 0, 2 } }, UITableViewRowAnimation::Fade);
            } },
        { "delete two rows",
            [&] {
                // Erasing the higher index first keeps index 1 meaning the same element; the
                // result is [50, 51, 2, 3, 4, 5].
                a.erase(a.begin() + 3);
                a.erase(a.begin() + 1);
                // Delete paths use the numbering before the update: rows 1 and 3 of [50, 0, 51, 1,
                // ...] are items 0 and 1.
                table->deleteRowsAtIndexPaths({ { 0, 1 }, { 0, 3 } }, UITableViewRowAnimation::Left);
            } },
        { "move a row up",
            [&] {
                // rotate over rows 0–3 brings the element at row 3 to the front and shifts rows
                // 0–2 down by one, which is a single move from row 3 to row 0.
                std::rotate(a.begin(), a.begin() + 3, a.begin() + 4);
                table->moveRowAtIndexPath({ 0, 3 }, { 0, 0 });
            } },
        { "everything at once, across sections",
            [&] {
                // Old a: [3 50 51 1 4 5]; delete 50 (row 1), move 4 (row 4)
                // to the top of b, insert 60 at new row 2 of a.
                long moved = a[4];
                // Row 4 is erased before row 1 so that the first erase does not shift row 1's
                // index.
                a.erase(a.begin() + 4);
                a.erase(a.begin() + 1);
                // Insert position 2 is in the final numbering of section 0, after both removals.
                a.insert(a.begin() + 2, 60);
                // The moved item lands at row 0 of section 1, so each of b's old rows moves down
                // one.
                b.insert(b.begin(), moved);
                // Between beginUpdates and endUpdates the calls are gathered and checked against
                // the data as one update.
                table->beginUpdates();
                table->deleteRowsAtIndexPaths({ { 0, 1 } }, UITableViewRowAnimation::Fade);
                // The source path uses the numbering before the batch and the destination the
                // numbering after it.
                table->moveRowAtIndexPath({ 0, 4 }, { 1, 0 });
                table->insertRowsAtIndexPaths({ { 0, 2 } }, UITableViewRowAnimation::Right);
                // Mid-batch the table still shows, and asks for, the old rows
                // only (a changed row is configured again this way).
                EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 4 })->tag(), moved);
                table->endUpdates();
            } },
        { "insert a section",
            [&] {
                // New section 0 holds items 200 and 201; the old sections shift to 1 and 2.
                rows->sections.insert(rows->sections.begin(), Rows::range(200, 2));
                table->insertSections({ 0 }, UITableViewRowAnimation::Fade);
            } },
        { "delete a section",
            [&] {
                // Section 1 is now the old first section, so two sections remain: [200, 201] and
                // the old second one.
                rows->sections.erase(rows->sections.begin() + 1);
                table->deleteSections({ 1 }, UITableViewRowAnimation::Fade);
            } },
        { "reload rows, moved up by a deletion above them",
            [&] {
                // Rows are named as before the batch: old rows 1 and 2 are
                // reloaded and end at rows 0 and 1.
                auto& second = rows->sections[1];
                // The reloaded rows get items 400 and 401, so only a reload, not a mere shift,
                // makes their views show the right tags.
                second.erase(second.begin());
                second[0] = 400;
                second[1] = 401;
                table->beginUpdates();
                table->deleteRowsAtIndexPaths({ { 1, 0 } }, UITableViewRowAnimation::Fade);
                table->reloadRowsAtIndexPaths({ { 1, 1 }, { 1, 2 } }, UITableViewRowAnimation::Fade);
                table->endUpdates();
            } },
        { "reload a section",
            [&] {
                // Section 0 gets four different items, 300–303, so every row in it must be fetched
                // again.
                rows->sections[0] = Rows::range(300, 4);
                table->reloadSections({ 0 }, UITableViewRowAnimation::Fade);
            } },
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // At once, before anything has moved on screen, the table answers
        // for the new rows.
        auto visible = table->indexPathsForVisibleRows();
        // Checked straight after the change, before expectCellsMatchData advances the run loop, so
        // the answers cannot come from finished animations.
        EXPECT_EQ(visible, expectedVisibleRows());
        for (auto& ip : visible)
            EXPECT_EQ(table->cellForRowAtIndexPath(ip)->tag(), rows->sections[ip.section][ip.row]);
        expectCellsMatchData();
    }
}

TEST_F(TableViewTest, AnUpdateThatDoesNotAddUpIsRefusedAndChangesNothing)
{
    rows->sections = { Rows::range(0, 3) };
    expectCellsMatchData();
    auto before = table->visibleCells();

    // Two items are added but only one insert is announced, so 3 + 1 does not equal 5.
    rows->sections[0].push_back(3);
    rows->sections[0].push_back(4);
    try {
        table->insertRowsAtIndexPaths({ { 0, 3 } }, UITableViewRowAnimation::Fade);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(),
            "Invalid update: invalid number of rows in section 0.  The number of rows contained in an existing section "
            "after the update (5) must be equal to the number of rows contained in that section before the update (3), "
            "plus or minus the number of rows inserted or deleted from that section (1 inserted, 0 deleted) and plus or "
            "minus the number of rows moved into or out of that section (0 moved in, 0 moved out).");
    }
    // After the throw the table still reports the old count and the same row views, so a refused
    // update leaves no partial state.
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(table->visibleCells(), before);

    // Each case is judged against data of 5 rows while the table still holds 3: row 7 lies beyond
    // 3 before the update, row 9 beyond 5 after it, and section 1 beyond the single section.
    struct Case {
        const char* name;
        std::function<void()> update;
        const char* message;
    } cases[] = {
        { "delete beyond the rows", [&] { table->deleteRowsAtIndexPaths({ { 0, 7 } }, UITableViewRowAnimation::Fade); },
            "attempt to delete row 7 from section 0 which only contains 3 rows before the update" },
        { "insert beyond the rows", [&] { table->insertRowsAtIndexPaths({ { 0, 9 } }, UITableViewRowAnimation::Fade); },
            "attempt to insert row 9 into section 0, but there are only 5 rows in section 0 after the update" },
        { "sections that do not add up", [&] { table->insertSections({ 1 }, UITableViewRowAnimation::Fade); },
            "attempt to insert section 1 but there are only 1 sections after the update" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.update();
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The table's count stays at 3 after every refused update.
        EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    }
    // A batch left half done by a throw does not leak into the next one.
    table->beginUpdates();
    table->insertRowsAtIndexPaths({ { 0, 3 }, { 0, 4 } }, UITableViewRowAnimation::Fade);
    // endUpdates must accept 3 + 2 = 5 rows, which holds only if nothing from the refused calls is
    // still pending.
    table->endUpdates();
    expectCellsMatchData();
}

TEST_F(TableViewTest, RowsSlideAndFadeOverTheRowAnimationDuration)
{
    rows->sections = { Rows::range(0, 6) };
    expectCellsMatchData();
    auto second = table->cellForRowAtIndexPath(NSIndexPath { 0, 1 });
    auto first = table->cellForRowAtIndexPath(NSIndexPath { 0, 0 });
    // Item 0 leaves the data before the delete is announced, matching the counts the table will
    // check.
    rows->sections[0].erase(rows->sections[0].begin());
    table->deleteRowsAtIndexPaths({ { 0, 0 } }, UITableViewRowAnimation::Fade);
    EXPECT_EQ(second->frame().origin.y, 0) << "the model value is final at once";
    EXPECT_EQ(first->superview(), table) << "the deleted row fades out";
    // The fading view is no longer tied to any path, though it stays a subview.
    EXPECT_EQ(table->indexPathForCell(first.get()), std::nullopt);
    // 0.15 s in, the presentation layer shows the remaining row partway from 44 to 0 and the
    // deleted view partly transparent.
    loop().advance(0.15);
    double y = second->layer()->presentationState().frame().origin.y;
    EXPECT_GT(y, 0);
    EXPECT_LT(y, 44);
    double alpha = first->layer()->presentationState().opacity;
    EXPECT_GT(alpha, 0);
    EXPECT_LT(alpha, 1);
    // By 0.3 s in all, both animations have ended and the deleted view has been removed.
    loop().advance(0.15);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->layer()->presentationState().frame().origin.y, 0);

    // Heights asked again by an empty batch: the rows below slide.
    auto third = table->cellForRowAtIndexPath(NSIndexPath { 0, 1 });
    // Item 1 now sits at row 0 after the deletion, so this makes row 0 100 high.
    rows->heights[1] = 100;
    // An empty batch still makes the table ask for heights again, so the change takes effect
    // without reloadData.
    table->beginUpdates();
    table->endUpdates();
    EXPECT_EQ(second->frame().size.height, 100);
    EXPECT_EQ(third->frame().origin.y, 100);
    // Five rows remain: row 0 at 100 and four at 44.
    EXPECT_EQ(table->contentSize().height, 100 + 4 * 44);
    expectCellsMatchData();
}

TEST_F(TableViewTest, ATapSelectsARowAndADragDoesNot)
{
    rows->sections = { Rows::range(0, 20) };
    expectCellsMatchData();
    // y = 50 falls in row 1 (44–88); holding 0.2 s before release shows the highlight while the
    // finger is down.
    auto id = app().touchBegan(CGPointMake(100, 50));
    loop().advance(0.2);
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath { 0, 1 })->isHighlighted());
    app().touchEnded(id, CGPointMake(100, 50));
    // Highlight comes before unhighlight, and selection comes only after release.
    EXPECT_EQ(rows->log, (std::vector<std::string> { "highlight 0.1", "unhighlight 0.1", "select 0.1" }));
    EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath { 0, 1 }));
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath { 0, 1 })->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath { 0, 1 })->isHighlighted());

    rows->log.clear();
    // y = 100 is in row 2 (88–132); the old selection is deselected before the new one is
    // selected.
    tap(CGPointMake(100, 100));
    EXPECT_EQ(rows->log, (std::vector<std::string> { "highlight 0.2", "unhighlight 0.2", "deselect 0.1", "select 0.2" }));
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath { 0, 1 })->isSelected());

    // The selection follows its row through updates and back into view.
    rows->sections[0].insert(rows->sections[0].begin(), 99);
    // The insert at row 0 pushes the selected row from 2 to 3.
    table->insertRowsAtIndexPaths({ { 0, 0 } }, UITableViewRowAnimation::Fade);
    EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath { 0, 3 }));
    // Offset 600 takes rows 0–3 out of view, so on return their views must get the selection state
    // back from the table.
    table->setContentOffset(CGPointMake(0, 600));
    table->setContentOffset(CGPointZero);
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath { 0, 3 })->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath { 0, 2 })->isSelected());

    // A drag scrolls and selects nothing.
    rows->log.clear();
    // The finger moves 30 points up every 0.02 s, 90 in all, which counts as a drag, not a tap.
    id = app().touchBegan(CGPointMake(100, 150));
    for (int i = 1; i <= 3; ++i) {
        loop().advance(0.02);
        app().touchMoved(id, CGPointMake(100, 150 - 30 * i));
    }
    app().touchEnded(id, CGPointMake(100, 60));
    // Three seconds lets any scrolling after release come to rest.
    loop().advance(3);
    EXPECT_GT(table->contentOffset().y, 0);
    // Not even a highlight is logged for the dragged row.
    EXPECT_TRUE(rows->log.empty());

    // Turning selection off also clears the current selection.
    table->setAllowsSelection(false);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    // Row 1 is tapped again, but with selection off no callback fires.
    tap(CGPointMake(100, 50));
    EXPECT_TRUE(rows->log.empty());
}

TEST_F(TableViewTest, SectionHeadersStayPinnedWhileTheirSectionScrolls)
{
    rows->sections = { Rows::range(0, 5), Rows::range(10, 5) };
    // Both sections have 20-point headers; each section has five 44-point rows, 220 in all.
    rows->headerHeights = { { 0, 20 }, { 1, 20 } };
    // Section 0: header 0–20, rows 20–240; section 1: header 240–260.
    table->setContentOffset(CGPointMake(0, 100));
    expectCellsMatchData();
    auto header = table->headerViewForSection(0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->tag(), 1000);
    // Its own place is 0, above the view at offset 100, so it is pinned to the visible top at 100.
    EXPECT_EQ(header->frame().origin.y, 100);
    auto& subviews = table->subviews();
    // Returns an iterator to a view's place among the table's subviews; a later place means drawn
    // above.
    auto at = [&](const UIView* v) { return std::find_if(subviews.begin(), subviews.end(), [&](auto& s) { return s.get() == v; }); };
    EXPECT_GT(at(header.get()), at(table->visibleCells().front().get())) << "headers lie over the rows";
    // Pushed up by the next section's header.
    table->setContentOffset(CGPointMake(0, 230));
    // At 230 the header would end at 250, past section 1's header at 240, so it is pushed up to
    // 240 − 20 = 220.
    EXPECT_EQ(header->frame().origin.y, 220);
    table->setContentOffset(CGPointMake(0, 300));
    // At 300 section 0 ends at 240, above the view, so its header is gone and section 1's is
    // pinned at 300.
    EXPECT_EQ(table->headerViewForSection(0), nullptr);
    auto second = table->headerViewForSection(1);
    EXPECT_EQ(second->frame().origin.y, 300);

    // A section that stays keeps its header view through updates and
    // resizing; a reloaded one gets a new one.
    rows->sections[1].push_back(15);
    table->insertRowsAtIndexPaths({ { 1, 5 } }, UITableViewRowAnimation::Fade);
    // Resizing to 300 by 220 makes the table lay out again; section 1's header must come through
    // this too.
    table->setFrame(CGRectMake(0, 0, 300, 220));
    EXPECT_EQ(table->headerViewForSection(1), second);
    table->reloadSections({ 1 }, UITableViewRowAnimation::Fade);
    // reloadSections asks the data source for a new header, and the old one is taken off the
    // table.
    EXPECT_NE(table->headerViewForSection(1), second);
    EXPECT_EQ(second->superview(), nullptr);
}

TEST_F(TableViewTest, RowViewPartsAndTheirSelectedLook)
{
    // Subtitle style has a detail label; the default style, checked next, does not.
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Subtitle, "Plain");
    cell->textLabel()->setText("Title");
    cell->detailTextLabel()->setText("Detail");
    EXPECT_EQ(std::make_shared<UITableViewCell>()->detailTextLabel(), nullptr) << "the default style has no detail";
    window->addSubview(cell);
    EXPECT_EQ(cell->contentView()->superview(), cell);
    EXPECT_EQ(cell->textLabel()->superview(), cell->contentView());
    cell->setFrame(CGRectMake(0, 0, 320, 44));
    cell->setAccessoryType(UITableViewCellAccessoryType::Checkmark);
    cell->layoutIfNeeded();
    // A 320-point view loses the check mark's width, so the content view ends short of 300.
    EXPECT_LT(cell->contentView()->frame().size.width, 300) << "the content ends before the accessory";
    // Only the content view and the check-mark accessory are subviews at this point.
    EXPECT_EQ(cell->subviews().size(), 2u);
    auto custom = makeView(0, 0, 30, 20);
    cell->setAccessoryView(custom);
    cell->layoutIfNeeded();
    EXPECT_EQ(custom->superview(), cell);
    // The custom accessory keeps its 30 by 20 size and is centred vertically, (44 − 20) / 2 = 12,
    // with 320 − 280 − 30 = 10 points to its right.
    EXPECT_EQ(custom->frame(), CGRectMake(280, 12, 30, 20));
    EXPECT_EQ(cell->subviews().size(), 2u) << "the custom view stands in for the check mark";

    // Selected: the selected background shows beneath the content and the
    // labels take their highlighted look; an animated deselection fades.
    cell->setSelected(true);
    auto selected = cell->selectedBackgroundView();
    EXPECT_EQ(selected->superview(), cell);
    // The selected background is put in as the first subview, beneath the content view.
    EXPECT_EQ(cell->subviews().front(), selected);
    EXPECT_TRUE(cell->textLabel()->isHighlighted());
    // The second argument animates the deselection: labels lose their highlight at once while the
    // background fades.
    cell->setSelected(false, true);
    EXPECT_FALSE(cell->detailTextLabel()->isHighlighted());
    loop().advance(0.1);
    // 0.1 s in, the fade is still running, so the background stays; by 0.3 s it has been removed.
    EXPECT_EQ(selected->superview(), cell);
    loop().advance(0.2);
    EXPECT_EQ(selected->superview(), nullptr);

    // No selection style: no selected look at all.
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    // With selection style None, highlighting adds no background and leaves the labels
    // unhighlighted.
    cell->setHighlighted(true);
    EXPECT_EQ(selected->superview(), nullptr);
    EXPECT_FALSE(cell->textLabel()->isHighlighted());
}

} // namespace

// A batch asks the heights of the rows it names and of the rows in view, not
// of every row: one row in and one out asks as many at 1,000 rows as at
// 20,000, and a long table measures only its first screenful as it loads.
TEST_F(TableViewTest, ABatchAsksHeightsForTheRowsItNamesAndTheRowsInView)
{
    // Counts of height queries per table size, during the load and during the batch.
    std::map<long, std::size_t> loadAsked, batchAsked;
    for (long count : { 1000L, 20000L }) {
        rows->sections = { Rows::range(0, count) };
        // heightsAsked keeps growing across the whole test, so each phase takes the difference
        // from a snapshot.
        std::size_t start = rows->heightsAsked;
        table->reloadData();
        loadAsked[count] = rows->heightsAsked - start;
        // Offset 44 × 500 = 22000 puts row 500 at the top, far from row 0 in both tables.
        table->setContentOffset(CGPointMake(0, 44 * 500));
        expectCellsMatchData();

        start = rows->heightsAsked;
        auto& items = rows->sections[0];
        // Erasing row 600 before inserting at 502 keeps 600 as the old row's index, which is also
        // the path the delete names.
        items.erase(items.begin() + 600);
        items.insert(items.begin() + 502, 100000 + count);
        // The new item's key, 100000 + count, lies outside both tables' item ranges, so only it
        // gets 88.
        rows->heights[100000 + count] = 88;
        table->beginUpdates();
        table->deleteRowsAtIndexPaths({ { 0, 600 } }, UITableViewRowAnimation::Fade);
        table->insertRowsAtIndexPaths({ { 0, 502 } }, UITableViewRowAnimation::Fade);
        table->endUpdates();
        batchAsked[count] = rows->heightsAsked - start;
        expectCellsMatchData();
        EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 502 }).size.height, 88);
        // One 44-point row out and one 88-point row in: for 1000 rows, 999 × 44 + 88 = 44044.
        EXPECT_EQ(table->contentSize().height, 44 * (count - 1) + 88) << count;
    }
    EXPECT_GE(loadAsked[1000], 1000u) << "a short table measures every row";
    EXPECT_LT(loadAsked[20000], 100u) << "a long one its first rows";
    // Equal counts at 1,000 and 20,000 rows show the batch's cost does not grow with the table's
    // length.
    EXPECT_EQ(batchAsked[1000], batchAsked[20000]);
    EXPECT_LE(batchAsked[20000], 12u) << "the new row and the six rows in view";
}

// The rows of a long table that come into view are measured before they
// show: the rows in view stand at their own heights one under the other,
// and while the view scrolls up over rows taller than the table guessed, the
// row at the top moves with the finger, not by the difference.
TEST_F(TableViewTest, ALongTableMeasuresRowsAsTheyComeIntoView)
{
    rows->sections = { Rows::range(0, 5000) };
    // Every third item from 2000 on is 100 high, so the first 2000 rows match the 44-point guess
    // and later ones do not.
    for (long item = 2000; item < 5000; item += 3)
        rows->heights[item] = 100;
    table->reloadData();
    const double guessed = table->contentSize().height;
    EXPECT_EQ(guessed, 5000 * 44) << "the rows not measured yet take the common height";

    // Checks each visible row's height against the data and that each row starts at the bottom of
    // the one before.
    auto expectRowsInView = [&](const std::string& where) {
        auto cells = table->visibleCells();
        ASSERT_FALSE(cells.empty()) << where;
        double bottom = -1;
        for (auto& cell : cells) {
            auto ip = table->indexPathForCell(cell.get());
            ASSERT_TRUE(ip) << where;
            long item = rows->sections[0][size_t(ip->row)];
            EXPECT_EQ(cell->frame().size.height, rows->heights.count(item) ? 100 : 44) << where << ", row " << ip->row;
            EXPECT_EQ(cell->tag(), item) << where;
            if (bottom >= 0) {
                EXPECT_EQ(cell->frame().origin.y, bottom) << where << ", row " << ip->row;
            }
            bottom = CGRectGetMaxY(cell->frame());
        }
    };
    // Offset 132000 lands among the taller rows, so the rows measured there raise the content
    // height above the guess.
    table->setContentOffset(CGPointMake(0, 44 * 3000));
    expectRowsInView("deep in the table");
    EXPECT_GT(table->contentSize().height, guessed) << "measured rows count at their heights";

    for (int step = 0; step < 60; ++step) {
        auto top = table->indexPathsForVisibleRows().front();
        // The top row's distance below the view's top, which must grow by exactly the 10 points
        // scrolled even as rows above are measured.
        double onScreen = table->rectForRowAtIndexPath(top).origin.y - table->contentOffset().y;
        table->setContentOffset(CGPointMake(0, table->contentOffset().y - 10));
        ASSERT_EQ(table->rectForRowAtIndexPath(top).origin.y - table->contentOffset().y, onScreen + 10)
            << "step " << step;
    }
    expectRowsInView("after scrolling up");
}

// A batch or a reload that takes many rows out of a long table scrolled far
// down pulls the offset back, and the rows that brings into view stand at
// their own heights, not at the table's guess.
TEST_F(TableViewTest, RowsABatchBringsIntoViewByShorteningALongTableAreMeasured)
{
    struct Case {
        long count;
        double offsetShare; // of the greatest offset
        // The run of rows to delete, by row index in the full table.
        long firstDeleted, deleted;
        bool reload = false; // reloadData instead of a batch
    };
    // For example, {1400, 1.0, 0, 1000} starts at the greatest offset and drops the first 1000
    // rows, while {1600, 1.0, 0, 0, true} deletes nothing but reloads at the bottom.
    for (const Case& c : { Case { 1400, 0.85, 800, 600 }, Case { 1400, 1.0, 0, 1000 }, Case { 3000, 0.5, 100, 2600 },
             Case { 1200, 0.95, 1150, 50 }, Case { 1600, 1.0, 0, 0, true }, Case { 2000, 0.9, 0, 900, true } }) {
        SCOPED_TRACE(testing::Message() << c.count << " rows at " << c.offsetShare << ", " << c.deleted << " deleted");
        rows->sections = { Rows::range(0, c.count) };
        rows->heights.clear();
        for (long item = 0; item < c.count; ++item)
            rows->heights[item] = 51 + item % 31;
        table->reloadData();
        table->setContentOffset(CGPointMake(0, 0));
        // The greatest offset is the content height minus the 200-point view.
        const double deepest = table->contentSize().height - table->bounds().size.height;
        table->setContentOffset(CGPointMake(0, deepest * c.offsetShare));
        loop().advance(1);

        auto& items = rows->sections[0];
        // Rows leave the data before the table is told, and gone lists the same rows in the
        // numbering before the update.
        items.erase(items.begin() + c.firstDeleted, items.begin() + c.firstDeleted + c.deleted);
        std::vector<NSIndexPath> gone;
        for (long row = c.firstDeleted; row < c.firstDeleted + c.deleted; ++row)
            gone.push_back({ 0, row });
        if (c.reload) {
            // Measured rows count at the common guess again.
            table->reloadData();
        } else {
            table->beginUpdates();
            table->deleteRowsAtIndexPaths(gone, UITableViewRowAnimation::Fade);
            table->endUpdates();
        }
        // The second lets the fade and any change of offset finish.
        loop().advance(1);

        // The offset must not exceed the greatest offset; max keeps the bound at 0 when the
        // content is shorter than the view.
        EXPECT_LE(table->contentOffset().y, std::max(0.0, table->contentSize().height - table->bounds().size.height));
        auto cells = table->visibleCells();
        ASSERT_FALSE(cells.empty());
        double bottom = -1;
        for (auto& cell : cells) {
            auto ip = table->indexPathForCell(cell.get());
            ASSERT_TRUE(ip);
            const long item = items[size_t(ip->row)];
            EXPECT_EQ(cell->tag(), item);
            // Every visible row must show its own measured height, never a guessed one.
            EXPECT_EQ(cell->frame().size.height, rows->heights[item]) << "row " << ip->row;
            if (bottom >= 0) {
                EXPECT_EQ(cell->frame().origin.y, bottom) << "row " << ip->row << " overlaps the one above";
            }
            bottom = CGRectGetMaxY(cell->frame());
        }
    }
}
