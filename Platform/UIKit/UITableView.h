#pragma once

#include "Platform/Foundation/NSIndexPath.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UITableViewBatchPlan.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UITableViewRowHeights.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class UITableView;

enum class UITableViewStyle { Plain, Grouped };
enum class UITableViewScrollPosition { None, Top, Middle, Bottom };

// A height the table works out itself (section headers and footers: the
// table's section header or footer height when there is a view, else 0).
inline constexpr double UITableViewAutomaticDimension = -1;

// Where the rows come from. The row count and the row views are required.
class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(UITableView* tableView) { return 1; }
    virtual long tableViewNumberOfRowsInSection(UITableView* tableView, long section) = 0;
    // A row view, usually from dequeueReusableCellWithIdentifier; never null.
    virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) = 0;
};

// Heights, header and footer views, display and selection. Every call is
// optional; the defaults are what the table does without a delegate. A
// table delegate is also its scroll view delegate.
class UITableViewDelegate : public virtual UIScrollViewDelegate {
public:
    // The table's rowHeight unless answered.
    virtual double tableViewHeightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath);
    virtual double tableViewHeightForHeaderInSection(UITableView* tableView, long section) { return UITableViewAutomaticDimension; }
    virtual double tableViewHeightForFooterInSection(UITableView* tableView, long section) { return UITableViewAutomaticDimension; }
    virtual std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView* tableView, long section) { return nullptr; }
    virtual std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView* tableView, long section) { return nullptr; }
    // Just before a row view shows, its frame already set.
    virtual void tableViewWillDisplayCell(UITableView* tableView, UITableViewCell* cell, NSIndexPath indexPath) { }
    virtual void tableViewDidEndDisplayingCell(UITableView* tableView, UITableViewCell* cell, NSIndexPath indexPath) { }
    virtual bool tableViewShouldHighlightRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) { return true; }
    virtual void tableViewDidHighlightRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) { }
    virtual void tableViewDidUnhighlightRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) { }
    // The row to select instead (none: select nothing).
    virtual std::optional<NSIndexPath> tableViewWillSelectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath)
    {
        return indexPath;
    }
    // Tables report a touch-up on a row; table subclasses that report taps
    // themselves may also report one that ended on no row.
    virtual void tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) { }
    virtual std::optional<NSIndexPath> tableViewWillDeselectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath)
    {
        return indexPath;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) { }
};

// A vertical list of rows in sections (plain style: section headers stay
// pinned at the top while their section scrolls under them). Only the rows
// in view have row views, as subviews; a row that scrolls out is put aside
// for reuse by its identifier. The table keeps the row counts it last
// learned: batch updates (insert, delete, move, reload) tell it how the data
// changed, and endUpdates checks that the data source's new counts agree
// before rows slide, fade in and fade out over kRowAnimationDuration. An
// update that does not add up throws std::logic_error with the platform's
// "Invalid update: ..." message and leaves the table as it was.
class UITableView : public UIScrollView {
public:
    explicit UITableView(CGRect frame = CGRectZero, UITableViewStyle style = UITableViewStyle::Plain);
    ~UITableView() override;

    UITableViewStyle style() const { return _style; }

    std::shared_ptr<UITableViewDataSource> dataSource() const { return _dataSource.lock(); }
    void setDataSource(std::weak_ptr<UITableViewDataSource> dataSource) { _dataSource = std::move(dataSource); }
    // The scroll view's delegate, as a table delegate.
    std::shared_ptr<UITableViewDelegate> delegate() const;
    void setDelegate(std::weak_ptr<UITableViewDelegate> delegate);

    double rowHeight() const { return _rowHeight; }
    void setRowHeight(double height);
    // Three rows a wheel step.
    double wheelStepLength() const override { return _rowHeight > 0 ? 3 * _rowHeight : kWheelStepLength; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle style);
    // Fills the table's visible area behind everything; it does not scroll.
    std::shared_ptr<UIView> backgroundView() const { return _backgroundView; }
    void setBackgroundView(std::shared_ptr<UIView> view);

    void setAllowsSelection(bool allows);

    // Data.
    void reloadData();
    long numberOfSections();
    long numberOfRowsInSection(long section);

    // Geometry, in the table's content coordinates.
    CGRect rectForRowAtIndexPath(NSIndexPath indexPath);
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point);
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell* cell) const;
    // The row view of a row in view; null for any other row.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(NSIndexPath indexPath);
    // In row order.
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells();
    std::vector<NSIndexPath> indexPathsForVisibleRows();
    // The header or footer view of a section while it is in view.
    std::shared_ptr<UIView> headerViewForSection(long section);
    std::shared_ptr<UIView> footerViewForSection(long section);

    // Throws std::out_of_range for a row the table does not have.
    void scrollToRowAtIndexPath(NSIndexPath indexPath, UITableViewScrollPosition position, bool animated);

    // Row views set aside earlier, made ready by prepareForReuse; null when
    // none with that identifier is free.
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // Batch updates; outside beginUpdates/endUpdates each call is a batch
    // of its own. Deletions and reloads name rows as they were before the
    // batch, insertions as they are after it.
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation);
    void moveRowAtIndexPath(NSIndexPath from, NSIndexPath to);
    void insertSections(const std::vector<long>& sections, UITableViewRowAnimation animation);
    void deleteSections(const std::vector<long>& sections, UITableViewRowAnimation animation);
    void reloadSections(const std::vector<long>& sections, UITableViewRowAnimation animation);

    // Selection, without asking or telling the delegate.
    std::optional<NSIndexPath> indexPathForSelectedRow() const;
    void deselectRowAtIndexPath(NSIndexPath indexPath, bool animated);

    // A tap on a row highlights it while the finger is down and selects it
    // when it lifts.
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;
    void boundsSizeDidChange(CGSize oldSize) override;

private:
    static constexpr double kRowAnimationDuration = 0.3;
    void selectRowAtIndexPath(std::optional<NSIndexPath> indexPath, bool animated, UITableViewScrollPosition position);
    // Sections of up to this many rows have every row measured when they
    // load; longer ones measure rows as they come into view.
    static constexpr long kRowsMeasuredAtOnce = 1000;
    // A batch that brings more rows than this into a long section measures
    // the ones in view; the others take the section's usual height.
    static constexpr long kRowsMeasuredPerBatch = 64;

    struct SectionLayout {
        double top = 0; // header's top
        double headerHeight = 0;
        double footerHeight = 0;
        UITableViewRowHeights rows;
        // The height rows take until they are measured (long sections).
        double estimate = 0;
        std::shared_ptr<UIView> header, footer;
        long count() const { return rows.count(); }
        double rowsTop() const { return top + headerHeight; }
        double rowsBottom() const { return rowsTop() + rows.total(); }
        double bottom() const { return rowsBottom() + footerHeight; }
    };
    enum class SectionPart { Whole, Header, Footer };
    CGRect sectionPart(long section, SectionPart part);
    std::shared_ptr<UIView> supplementaryViewForSection(long section, bool header);
    void replaceTableView(std::shared_ptr<UIView>& slot, std::shared_ptr<UIView> view);
    void loadIfNeeded();
    std::vector<long> queryCounts();
    // Header and footer views are asked only for sections without views to
    // keep (new section → old section); row heights as measureSection says.
    std::vector<SectionLayout> buildLayout(const std::vector<long>& counts, const std::map<long, long>& keepViews = {});
    // The section's header and footer heights, asked.
    void measureSupplementary(SectionLayout& section, long index);
    // The heights of a section's rows: every row's asked when the section is
    // short; in a long one the first rows' are asked and the rest take their
    // mean until each comes into view, where every row's height is asked
    // again before it shows.
    UITableViewRowHeights measureSection(long section, long count, double& estimate);
    double askHeight(NSIndexPath indexPath);
    // The layout after a checked batch: kept sections keep the heights of
    // the rows that stay; rows that come are asked.
    std::vector<SectionLayout> layoutAfterBatch(const UITableViewBatchPlan& plan);
    // Section tops again, from the first one on.
    void restack(std::vector<SectionLayout>& layout) const;
    // Asks the heights of the rows in view that have no row view yet (or of
    // all in view); rows above the first row view that stays keep it still
    // on the screen. Returns whether any height changed.
    bool measureRowsInView(bool all);
    void applyLayout(std::vector<SectionLayout> layout);
    std::vector<long> currentCounts() const;
    // Heights and header views asked again, row views moved at once.
    void relayoutRows();
    double contentHeightOf(const std::vector<SectionLayout>& layout) const;
    bool isValid(NSIndexPath indexPath) const;
    CGRect rowRect(const std::vector<SectionLayout>& layout, NSIndexPath indexPath) const;
    std::optional<NSIndexPath> rowAt(double y) const;
    std::vector<NSIndexPath> rowsIn(double top, double bottom) const;
    // Brings the row views in line with what is in view.
    void updateVisibleCells();
    std::shared_ptr<UITableViewCell> makeCell(NSIndexPath indexPath);
    void displayCell(const std::shared_ptr<UITableViewCell>& cell, NSIndexPath indexPath, CGRect frame);
    // Takes a row view off the table and keeps it for reuse; with an index
    // path the delegate hears that it is no longer displayed.
    void recycle(const std::shared_ptr<UITableViewCell>& cell, std::optional<NSIndexPath> indexPath);
    void layoutSupplementaryViews();
    void placeSupplementary(const std::shared_ptr<UIView>& view, CGRect frame, bool inView);
    void layoutBackgroundView();
    void applyBatch();
    void animateBatch(const UITableViewBatchPlan& plan, const std::vector<SectionLayout>& oldLayout);
    void finishLeaving(const std::vector<std::shared_ptr<UITableViewCell>>& cells);
    void record(std::function<void(UITableViewBatch&)> change);
    bool selectWithDelegate(NSIndexPath indexPath);
    void unhighlightPressed();

    UITableViewStyle _style;
    std::weak_ptr<UITableViewDataSource> _dataSource;
    double _rowHeight = UITableViewCell::kDefaultHeight;
    double _sectionHeaderHeight = 22;
    double _sectionFooterHeight = 22;
    UITableViewCellSeparatorStyle _separatorStyle = UITableViewCellSeparatorStyle::SingleLine;
    UIColor _separatorColor = UIColor::colorWithWhite(224.0 / 255, 1);
    UIEdgeInsets _separatorInset = UIEdgeInsetsMake(0, 15, 0, 0);
    std::shared_ptr<UIView> _backgroundView, _tableHeaderView, _tableFooterView;
    bool _allowsSelection = true;
    bool _allowsMultipleSelection = false;

    bool _loaded = false;
    bool _updatingCells = false;
    std::vector<SectionLayout> _sections;
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> _visible;
    // Row views still sliding or fading out after an update.
    std::vector<std::shared_ptr<UITableViewCell>> _leaving;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> _reusable;
    std::set<NSIndexPath> _selected;
    std::optional<NSIndexPath> _pressed;
    int _updateDepth = 0;
    UITableViewBatch _batch;
};
