/*
 * Lays out the rows of a scrolling table and shows them from its data source and delegate. Counts
 * come from queryCounts and heights from measureSection and askHeight; they go into one
 * SectionLayout per section, and restack places those one below another. applyLayout then installs
 * the result in _sections and sets the content size. updateVisibleCells turns the rows inside the
 * bounds into cells and returns cells that leave to a reuse pool. Edits are recorded into _batch
 * between beginUpdates and endUpdates, and applyBatch then relays out, remaps the selection and
 * animates the cells. _updatingCells stops these passes from running again from inside callbacks
 * that scroll or resize.
 */
#include "Platform/UIKit/UITableView.h"

#include "Platform/UIKit/UITouch.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Clears a flag however the scope ends (a data source may throw).
struct ClearOnExit {
    bool& flag;
    // The destructor runs even when the stack unwinds, so the flag is cleared after a throw as
    // well.
    ~ClearOnExit() { flag = false; }
};

UITableViewRowAnimation effective(UITableViewRowAnimation animation)
{
    switch (animation) {
    case UITableViewRowAnimation::Right:
    case UITableViewRowAnimation::Left:
    case UITableViewRowAnimation::None:
        return animation;
    default:
        // Top, bottom, middle and automatic show as a fade.
        return UITableViewRowAnimation::Fade;
    }
}

// Where a row starts when it comes in, or ends when it goes, with the
// animation: off to one side for left and right, in place otherwise.
CGRect sideFrame(CGRect frame, UITableViewRowAnimation animation, bool arriving)
{
    // Cells move by a full width. A row 320 wide at x 0 starts or ends at x 320 for Right and at x
    // -320 for Left.
    double width = frame.size.width;
    if (animation == UITableViewRowAnimation::Right)
        return CGRectOffset(frame, width, 0);
    if (animation == UITableViewRowAnimation::Left)
        return CGRectOffset(frame, -width, 0);
    (void)arriving;
    return frame;
}

} // namespace

double UITableViewDelegate::tableViewHeightForRowAtIndexPath(UITableView* tableView, NSIndexPath)
{
    // By default, every row has the table's rowHeight.
    return tableView->rowHeight();
}

UITableView::UITableView(CGRect frame, UITableViewStyle style)
    : UIScrollView(frame)
    , _style(style)
{
    setBackgroundColor(UIColor::whiteColor());
    setAlwaysBounceVertical(true);
}

UITableView::~UITableView() = default;

std::shared_ptr<UITableViewDelegate> UITableView::delegate() const
{
    // The stored delegate is a scroll view delegate, and the cast gives null when it is not also a
    // table delegate.
    return std::dynamic_pointer_cast<UITableViewDelegate>(UIScrollView::delegate());
}

void UITableView::setDelegate(std::weak_ptr<UITableViewDelegate> delegate)
{
    auto strong = delegate.lock();
    // The weak pointer is locked only to convert its type. A delegate that is already gone is
    // stored as an empty pointer.
    UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(strong));
}

// ---------------------------------------------------------------------------
// Appearance

void UITableView::setRowHeight(double height)
{
    // Before the first load only the value is stored, and reloadData uses it when it measures
    // rows.
    _rowHeight = height;
    if (_loaded)
        relayoutRows();
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style)
{
    _separatorStyle = style;
    // Only the cells on screen are updated here. Cells shown later get the style in displayCell.
    for (auto& [ip, cell] : _visible)
        cell->applySeparator(_separatorStyle, _separatorColor, _separatorInset);
}

void UITableView::setBackgroundView(std::shared_ptr<UIView> view)
{
    if (_backgroundView)
        _backgroundView->removeFromSuperview();
    _backgroundView = std::move(view);
    if (_backgroundView) {
        // Index 0 puts the background beneath every other subview, cells included.
        insertSubviewAtIndex(_backgroundView, 0);
        layoutBackgroundView();
    }
}

void UITableView::layoutBackgroundView()
{
    if (_backgroundView)
        UIView::performWithoutAnimation([&] { _backgroundView->setFrame(bounds()); });
}

void UITableView::replaceTableView(std::shared_ptr<UIView>& slot, std::shared_ptr<UIView> view)
{
    // The old view is detached, and the new one becomes a content subview. The loaded rows are
    // restacked so that the view's height is taken into account.
    if (slot)
        slot->removeFromSuperview();
    slot = std::move(view);
    if (slot)
        addContentSubview(slot);
    if (_loaded)
        relayoutRows();
}

void UITableView::setAllowsSelection(bool allows)
{
    _allowsSelection = allows;
    // Turning selection off deselects every row, by selecting no path.
    if (!allows)
        selectRowAtIndexPath(std::nullopt, false, UITableViewScrollPosition::None);
}

// ---------------------------------------------------------------------------
// Data and layout

std::vector<long> UITableView::queryCounts()
{
    std::vector<long> counts;
    auto source = dataSource();
    if (!source)
        return counts;
    // A negative count from the data source becomes 0. With no data source there are no sections.
    long sections = std::max(0L, source->numberOfSectionsInTableView(this));
    for (long s = 0; s < sections; ++s)
        counts.push_back(std::max(0L, source->tableViewNumberOfRowsInSection(this, s)));
    return counts;
}

std::vector<long> UITableView::currentCounts() const
{
    // These counts come from the layout in use, which means that during a batch they are the
    // counts before the batch.
    std::vector<long> counts;
    for (auto& section : _sections)
        counts.push_back(section.count());
    return counts;
}

double UITableView::askHeight(NSIndexPath ip)
{
    auto d = delegate();
    // A negative height from the delegate becomes 0. Without a delegate, every row has _rowHeight.
    return std::max(0.0, d ? d->tableViewHeightForRowAtIndexPath(this, ip) : _rowHeight);
}

void UITableView::measureSupplementary(SectionLayout& section, long s)
{
    auto d = delegate();
    double header = d ? d->tableViewHeightForHeaderInSection(this, s) : UITableViewAutomaticDimension;
    double footer = d ? d->tableViewHeightForFooterInSection(this, s) : UITableViewAutomaticDimension;
    // A height of 0 or more is used as it is. A negative one falls back to the default section
    // height when the section has a view, and to 0 when it has none.
    section.headerHeight = header >= 0 ? header : (section.header ? _sectionHeaderHeight : 0);
    section.footerHeight = footer >= 0 ? footer : (section.footer ? _sectionFooterHeight : 0);
}

UITableViewRowHeights UITableView::measureSection(long s, long count, double& estimate)
{
    std::vector<double> heights;
    heights.reserve(size_t(count));
    // Every row of a short section; the first screenful of a long one.
    const double screen = bounds().size.height;
    double sum = 0;
    // The loop stops once the rows cover the bounds height and at least 16 have been asked. For
    // 10000 rows of 44 points on a screen 600 points high, 14 rows reach 616, but rows 14 and 15
    // are still asked, so 16 rows are measured.
    for (long r = 0; r < count && (count <= kRowsMeasuredAtOnce || sum < screen || r < 16); ++r) {
        heights.push_back(askHeight(NSIndexPath { s, r }));
        sum += heights.back();
    }
    // Rows not measured take the middle height of the first ones: most
    // rows of a long list share one.
    std::vector<double> sample(heights.begin(), heights.begin() + long(std::min<size_t>(heights.size(), 32)));
    std::nth_element(sample.begin(), sample.begin() + long(sample.size() / 2), sample.end());
    estimate = sample.empty() ? _rowHeight : sample[sample.size() / 2];
    // Rows that were not measured are filled with the estimate. A count of 0 gives no heights.
    heights.resize(size_t(count), estimate);
    return UITableViewRowHeights(heights);
}

// keepViews maps a new section to an old one whose header and footer views are reused instead of
// being asked for again. An old index that is out of range falls through to asking the delegate.
std::vector<UITableView::SectionLayout> UITableView::buildLayout(const std::vector<long>& counts, const std::map<long, long>& keepViews)
{
    auto d = delegate();
    std::vector<SectionLayout> layout;
    for (long s = 0; s < long(counts.size()); ++s) {
        SectionLayout section;
        if (auto kept = keepViews.find(s); kept != keepViews.end() && kept->second < long(_sections.size())) {
            section.header = _sections[kept->second].header;
            section.footer = _sections[kept->second].footer;
        } else if (d) {
            section.header = d->tableViewViewForHeaderInSection(this, s);
            section.footer = d->tableViewViewForFooterInSection(this, s);
        }
        measureSupplementary(section, s);
        section.rows = measureSection(s, counts[s], section.estimate);
        layout.push_back(std::move(section));
    }
    // Tops are placed last, because each one depends on the heights of all the sections before it.
    restack(layout);
    return layout;
}

// Sections that survive the batch keep their views and their row heights: removed rows are taken
// out, and inserted and reloaded rows are measured. Sections new to the batch are built as they
// are on a load.
std::vector<UITableView::SectionLayout> UITableView::layoutAfterBatch(const UITableViewBatchPlan& plan)
{
    auto d = delegate();
    std::vector<SectionLayout> layout;
    for (long s = 0; s < long(plan.counts.size()); ++s) {
        SectionLayout section;
        const UITableViewBatchPlan::KeptSection* kept = plan.keptAt(s);
        if (kept && kept->from < long(_sections.size())) {
            const UITableViewBatchPlan::KeptSection& k = *kept;
            const SectionLayout& old = _sections[size_t(k.from)];
            section.header = old.header;
            section.footer = old.footer;
            section.rows = old.rows;
            section.estimate = old.estimate;
            // Many rows coming into a long section are measured once in
            // view, as the rows of a long section are when it loads.
            const bool estimated = plan.counts[size_t(s)] > kRowsMeasuredAtOnce
                && long(k.taken.size()) > kRowsMeasuredPerBatch;
            section.rows.replace(k.away, k.taken,
                [&](long row) { return estimated ? section.estimate : askHeight(NSIndexPath { s, row }); });
            for (auto& [oldRow, animation] : k.reloaded) {
                // A reloaded row keeps its slot. placeAfter gives its index after the batch, and
                // its height is asked for again.
                long row = k.placeAfter(oldRow);
                section.rows.set(row, askHeight(NSIndexPath { s, row }));
            }
        } else {
            if (d) {
                section.header = d->tableViewViewForHeaderInSection(this, s);
                section.footer = d->tableViewViewForFooterInSection(this, s);
            }
            section.rows = measureSection(s, plan.counts[size_t(s)], section.estimate);
        }
        // Header and footer heights are asked again for every section, kept or new.
        measureSupplementary(section, s);
        layout.push_back(std::move(section));
    }
    restack(layout);
    return layout;
}

void UITableView::restack(std::vector<SectionLayout>& layout) const
{
    // The first section starts below the table header view, or at 0 when there is none.
    double y = _tableHeaderView ? _tableHeaderView->frame().size.height : 0;
    for (auto& section : layout) {
        section.top = y;
        y = section.bottom();
    }
}

// With all false, rows that already have cells keep their heights. asked stops a row from being
// queried twice across rounds. The result tells whether any height changed.
bool UITableView::measureRowsInView(bool all)
{
    bool changedAny = false;
    std::set<NSIndexPath> asked;
    // A height that changes moves the rows after it, which may bring others
    // into view: a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        CGRect b = bounds();
        auto rows = rowsIn(b.origin.y, CGRectGetMaxY(b));
        // The first row that already shows stays where it is on the screen.
        std::optional<NSIndexPath> anchor;
        // If rows above the anchor grow by 20 in total, its top moves down by 20 and the offset
        // below grows by 20, so the anchor stays still on screen.
        double anchorTop = 0;
        if (!all)
            for (auto& ip : rows)
                if (_visible.count(ip)) {
                    anchor = ip;
                    anchorTop = rowRect(_sections, ip).origin.y;
                    break;
                }
        bool changed = false;
        for (auto& ip : rows) {
            if ((!all && _visible.count(ip)) || !asked.insert(ip).second)
                continue;
            double height = askHeight(ip);
            auto& section = _sections[size_t(ip.section)];
            if (section.rows.height(ip.row) != height) {
                section.rows.set(ip.row, height);
                changed = true;
            }
        }
        if (!changed)
            break;
        changedAny = true;
        restack(_sections);
        setContentSize(CGSizeMake(bounds().size.width, contentHeightOf(_sections)));
        CGPoint offset = contentOffset();
        double y = offset.y;
        if (anchor)
            y += rowRect(_sections, *anchor).origin.y - anchorTop;
        // The anchored offset never goes past the last scrollable position.
        y = std::min(y, maximumContentOffset().y);
        if (y != offset.y)
            setContentOffset(CGPointMake(offset.x, y));
    }
    return changedAny;
}

double UITableView::contentHeightOf(const std::vector<SectionLayout>& layout) const
{
    // With no sections, the content is just the table header height plus the table footer height.
    double y = layout.empty() ? (_tableHeaderView ? _tableHeaderView->frame().size.height : 0) : layout.back().bottom();
    return y + (_tableFooterView ? _tableFooterView->frame().size.height : 0);
}

void UITableView::applyLayout(std::vector<SectionLayout> layout)
{
    // Section views that are attached but do not appear in the new layout are removed. Reused
    // views stay attached.
    for (auto& old : _sections)
        for (auto& view : { old.header, old.footer }) {
            if (!view || view->superview().get() != this)
                continue;
            bool kept = std::any_of(layout.begin(), layout.end(),
                [&](const SectionLayout& s) { return s.header == view || s.footer == view; });
            if (!kept)
                view->removeFromSuperview();
        }
    _sections = std::move(layout);
    setContentSize(CGSizeMake(bounds().size.width, contentHeightOf(_sections)));
}

void UITableView::loadIfNeeded()
{
    // The first query for counts or geometry triggers reloadData.
    if (!_loaded)
        reloadData();
}

namespace {

// Pulls the offset back within the content after the rows shrank.
void clampContentOffset(UITableView& table)
{
    CGPoint offset = table.contentOffset();
    CGPoint clamped = CGPointMake(offset.x, std::min(offset.y, table.maximumContentOffset().y));
    if (clamped != offset)
        table.setContentOffset(clamped);
}

} // namespace

void UITableView::reloadData()
{
    // keep holds a strong reference for the length of this call, while delegate and data source
    // callbacks run.
    auto keep = weak_from_this().lock();
    // Any recorded edits are dropped, because the reload replaces them.
    _batch = UITableViewBatch {};
    auto counts = queryCounts();
    auto layout = buildLayout(counts);
    // Set while cells are recycled, so that callbacks cannot reenter updateVisibleCells.
    _updatingCells = true;
    // The map is moved out, so the loop walks a local copy while _visible starts empty.
    auto visible = std::move(_visible);
    _visible.clear();
    for (auto& [ip, cell] : visible)
        recycle(cell, ip);
    // Cells still animating out are recycled at once.
    finishLeaving(_leaving);
    // Selection and the pressed row are cleared, because old index paths may not exist any more.
    _selected.clear();
    _pressed.reset();
    _loaded = true;
    applyLayout(std::move(layout));
    // Fewer rows, or rows now counted at the common height, may end above
    // the offset: the rows in view are the last ones, not none.
    clampContentOffset(*this);
    _updatingCells = false;
    // Cells for the rows now in view are made only after the flag is cleared.
    updateVisibleCells();
}

void UITableView::relayoutRows()
{
    auto keep = weak_from_this().lock();
    _updatingCells = true;
    ClearOnExit reset { _updatingCells };
    // The work starts from a copy of the current layout, so long sections keep the heights they
    // already have.
    auto layout = _sections;
    for (long s = 0; s < long(layout.size()); ++s) {
        measureSupplementary(layout[size_t(s)], s);
        // Long sections keep their heights; rows in view are asked below.
        if (layout[size_t(s)].count() <= kRowsMeasuredAtOnce)
            layout[size_t(s)].rows = measureSection(s, layout[size_t(s)].count(), layout[size_t(s)].estimate);
    }
    restack(layout);
    applyLayout(std::move(layout));
    // With all true, the rows in view are asked again, cells included, because a new width may
    // change their heights.
    measureRowsInView(true);
    UIView::performWithoutAnimation([&] {
        // Cells on screen jump to their new frames without animation.
        for (auto& [ip, cell] : _visible)
            cell->setFrame(rowRect(_sections, ip));
    });
    _updatingCells = false;
    updateVisibleCells();
}

long UITableView::numberOfSections()
{
    loadIfNeeded();
    return long(_sections.size());
}

long UITableView::numberOfRowsInSection(long section)
{
    loadIfNeeded();
    // An out-of-range section gives 0 rather than failing.
    if (section < 0 || section >= long(_sections.size()))
        return 0;
    return _sections[size_t(section)].count();
}

bool UITableView::isValid(NSIndexPath ip) const
{
    return ip.section >= 0 && ip.section < long(_sections.size()) && ip.row >= 0
        && ip.row < _sections[size_t(ip.section)].count();
}

// rowRect takes a layout, so the animation of a batch can look up frames in the layout from before
// the batch. An invalid path gives CGRectZero, and rows span the full bounds width.
CGRect UITableView::rowRect(const std::vector<SectionLayout>& layout, NSIndexPath ip) const
{
    if (ip.section < 0 || ip.section >= long(layout.size()) || ip.row < 0
        || ip.row >= layout[size_t(ip.section)].count())
        return CGRectZero;
    const SectionLayout& s = layout[size_t(ip.section)];
    return CGRectMake(0, s.rowsTop() + s.rows.top(ip.row), bounds().size.width, s.rows.height(ip.row));
}

CGRect UITableView::rectForRowAtIndexPath(NSIndexPath ip)
{
    loadIfNeeded();
    return rowRect(_sections, ip);
}

CGRect UITableView::sectionPart(long section, SectionPart part)
{
    loadIfNeeded();
    if (section < 0 || section >= long(_sections.size()))
        return CGRectZero;
    auto& s = _sections[section];
    double width = bounds().size.width;
    switch (part) {
    case SectionPart::Header:
        return CGRectMake(0, s.top, width, s.headerHeight);
    case SectionPart::Footer:
        return CGRectMake(0, s.rowsBottom(), width, s.footerHeight);
    case SectionPart::Whole:
        break;
    }
    // Whole runs from the section's top through its footer.
    return CGRectMake(0, s.top, width, s.bottom() - s.top);
}

std::optional<NSIndexPath> UITableView::rowAt(double y) const
{
    for (long s = 0; s < long(_sections.size()); ++s) {
        const SectionLayout& section = _sections[size_t(s)];
        if (y < section.rowsTop() || y >= section.rowsBottom())
            continue;
        // The row found is the one whose top is at or above y.
        long row = section.rows.lastRowStartingAtOrBefore(y - section.rowsTop());
        // Rows of no height take no point; the one above them does.
        while (row > 0 && section.rows.height(row) <= 0)
            --row;
        if (row >= 0 && y < section.rowsTop() + section.rows.top(row) + section.rows.height(row))
            return NSIndexPath { s, row };
    }
    return std::nullopt;
}

std::vector<NSIndexPath> UITableView::rowsIn(double top, double bottom) const
{
    std::vector<NSIndexPath> rows;
    for (long s = 0; s < long(_sections.size()); ++s) {
        const SectionLayout& section = _sections[size_t(s)];
        // Sections with no rows, or lying wholly outside [top, bottom), are skipped. Rows come out
        // section by section and row by row.
        if (section.rows.empty() || section.rowsBottom() <= top || section.rowsTop() >= bottom)
            continue;
        long row = std::max(0L, section.rows.lastRowStartingAtOrBefore(top - section.rowsTop()));
        double y = section.rowsTop() + section.rows.top(row);
        for (; row < section.count() && y < bottom; ++row) {
            double height = section.rows.height(row);
            // A row is listed only if it has height and reaches below top. With top at 100, a row
            // starting at 60 with height 40 is left out, while height 41 puts it in.
            if (height > 0 && y + height > top)
                rows.push_back(NSIndexPath { s, row });
            y += height;
        }
    }
    return rows;
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point)
{
    loadIfNeeded();
    // Points left or right of the bounds width hit no row.
    if (point.x < 0 || point.x >= bounds().size.width)
        return std::nullopt;
    return rowAt(point.y);
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell* cell) const
{
    for (auto& [ip, c] : _visible)
        if (c.get() == cell)
            return ip;
    return std::nullopt;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(NSIndexPath ip)
{
    // Cells are refreshed first so that the answer matches the current offset. A row off screen
    // has no cell and gives null.
    updateVisibleCells();
    auto it = _visible.find(ip);
    return it == _visible.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells()
{
    updateVisibleCells();
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    for (auto& [ip, cell] : _visible)
        cells.push_back(cell);
    return cells;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows()
{
    updateVisibleCells();
    std::vector<NSIndexPath> rows;
    for (auto& [ip, cell] : _visible)
        rows.push_back(ip);
    return rows;
}

std::shared_ptr<UIView> UITableView::supplementaryViewForSection(long section, bool header)
{
    updateVisibleCells();
    if (section < 0 || section >= long(_sections.size()))
        return nullptr;
    auto& view = header ? _sections[section].header : _sections[section].footer;
    // The view is returned only while it is attached to the table, which means while it is in
    // view.
    return view && view->superview().get() == this ? view : nullptr;
}

std::shared_ptr<UIView> UITableView::headerViewForSection(long section) { return supplementaryViewForSection(section, true); }
std::shared_ptr<UIView> UITableView::footerViewForSection(long section) { return supplementaryViewForSection(section, false); }

// ---------------------------------------------------------------------------
// Row views

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto it = _reusable.find(identifier);
    // An empty pool gives null, and the data source then has to create a cell. Cells come back
    // last in, first out.
    if (it == _reusable.end() || it->second.empty())
        return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<UITableViewCell> UITableView::makeCell(NSIndexPath ip)
{
    auto source = dataSource();
    auto cell = source ? source->tableViewCellForRowAtIndexPath(this, ip) : nullptr;
    // Having no data source, or getting no cell from it, is a logic_error.
    if (!cell)
        throw std::logic_error("UITableView dataSource must return a cell from tableView:cellForRowAtIndexPath:");
    return cell;
}

void UITableView::displayCell(const std::shared_ptr<UITableViewCell>& cell, NSIndexPath ip, CGRect frame)
{
    // The frame is set without animation, so a reused cell appears in place instead of sliding
    // from its old frame. Alpha is reset to 1.
    UIView::performWithoutAnimation([&] {
        cell->setFrame(frame);
        cell->setAlpha(1);
    });
    cell->applySeparator(_separatorStyle, _separatorColor, _separatorInset);
    cell->setSelected(_selected.count(ip) != 0, false);
    _visible[ip] = cell;
    if (cell->superview().get() != this) {
        // Beneath the section headers and the indicators, above the
        // background.
        long index = _backgroundView && _backgroundView->superview().get() == this ? 1 : 0;
        insertSubviewAtIndex(cell, index);
    }
    if (auto d = delegate())
        d->tableViewWillDisplayCell(this, cell.get(), ip);
}

void UITableView::recycle(const std::shared_ptr<UITableViewCell>& cell, std::optional<NSIndexPath> ip)
{
    // An empty path means didEndDisplaying was already sent, as animateBatch does for cells that
    // are leaving.
    if (ip)
        if (auto d = delegate())
            d->tableViewDidEndDisplayingCell(this, cell.get(), *ip);
    // A pressed row that scrolls away loses its press, so a later touchesEnded selects nothing.
    if (_pressed && ip == _pressed)
        _pressed.reset();
    // Animations are cleared and alpha is reset, so a cell that faded out comes back visible when
    // it is reused.
    cell->layer()->removeAllAnimations();
    UIView::performWithoutAnimation([&] { cell->setAlpha(1); });
    cell->removeFromSuperview();
    // Cells without an identifier are dropped instead of pooled.
    if (cell->reuseIdentifier())
        _reusable[*cell->reuseIdentifier()].push_back(cell);
}

void UITableView::finishLeaving(const std::vector<std::shared_ptr<UITableViewCell>>& cells)
{
    // The list is copied because reloadData passes _leaving itself, and erasing from it would
    // disturb the loop.
    auto done = cells;
    for (auto& cell : done) {
        auto it = std::find(_leaving.begin(), _leaving.end(), cell);
        // Cells already recycled, for example by a reload before an animation finished, are
        // skipped, so no cell is recycled twice.
        if (it == _leaving.end())
            continue;
        _leaving.erase(it);
        recycle(cell, std::nullopt);
    }
}

void UITableView::updateVisibleCells()
{
    // Between beginUpdates and endUpdates the data source already holds the
    // new rows while the table still lays out the old ones: no row view is
    // asked for until the batch is applied.
    if (_updatingCells || (_updateDepth > 0 && _loaded))
        return;
    auto keep = weak_from_this().lock();
    // Before the first load the batch guard above does not apply, so rows can load here even
    // inside beginUpdates.
    loadIfNeeded();
    _updatingCells = true;
    ClearOnExit reset { _updatingCells };
    // Rows coming into view are measured before they show.
    if (measureRowsInView(false))
        UIView::performWithoutAnimation([&] {
            // Rows above a cell may have changed height, so the cells on screen are moved to their
            // new frames.
            for (auto& [ip, cell] : _visible)
                cell->setFrame(rowRect(_sections, ip));
        });
    CGRect b = bounds();
    auto needed = rowsIn(b.origin.y, CGRectGetMaxY(b));
    // The loop walks a copy, because entries are erased from _visible while it goes.
    auto visible = _visible;
    for (auto& [ip, cell] : visible)
        if (!std::binary_search(needed.begin(), needed.end(), ip)) {
            _visible.erase(ip);
            recycle(cell, ip);
        }
    for (auto& ip : needed)
        if (!_visible.count(ip))
            displayCell(makeCell(ip), ip, rowRect(_sections, ip));
    // Section views and the background are placed after the cells.
    layoutSupplementaryViews();
    layoutBackgroundView();
}

void UITableView::placeSupplementary(const std::shared_ptr<UIView>& view, CGRect frame, bool inView)
{
    if (!view)
        return;
    // Views out of view are detached. supplementaryViewForSection and applyLayout find attached
    // views by checking their superview.
    if (!inView) {
        if (view->superview().get() == this)
            view->removeFromSuperview();
        return;
    }
    UIView::performWithoutAnimation([&] { view->setFrame(frame); });
    if (view->superview().get() != this)
        addContentSubview(view);
}

void UITableView::layoutSupplementaryViews()
{
    CGRect b = bounds();
    double width = b.size.width;
    // A part with zero height never counts as in view.
    auto inView = [&](CGRect r) { return r.size.height > 0 && CGRectIntersectsRect(r, b); };
    if (_tableHeaderView)
        UIView::performWithoutAnimation([&] {
            _tableHeaderView->setFrame(CGRectMake(0, 0, width, _tableHeaderView->frame().size.height));
        });
    for (auto& s : _sections) {
        CGRect header = CGRectMake(0, s.top, width, s.headerHeight);
        if (_style == UITableViewStyle::Plain) {
            // Pinned to the top of the visible area while its section is
            // under it.
            double pinned = std::min(b.origin.y + contentInset().top, s.rowsBottom() - s.headerHeight);
            header.origin.y = std::max(s.top, pinned);
        }
        placeSupplementary(s.header, header, inView(header));
        CGRect footer = CGRectMake(0, s.rowsBottom(), width, s.footerHeight);
        placeSupplementary(s.footer, footer, inView(footer));
    }
    if (_tableFooterView)
        UIView::performWithoutAnimation([&] {
            // With no sections, the footer's top is the table header height.
            double top = _sections.empty() ? contentHeightOf(_sections) - _tableFooterView->frame().size.height
                                           : _sections.back().bottom();
            _tableFooterView->setFrame(CGRectMake(0, top, width, _tableFooterView->frame().size.height));
        });
}

void UITableView::layoutSubviews()
{
    UIScrollView::layoutSubviews();
    // The scroll view lays out first, and the cells are updated after it.
    updateVisibleCells();
}

void UITableView::contentOffsetDidChange()
{
    // Scrolling before the first load does not trigger a load.
    if (_loaded)
        updateVisibleCells();
}

void UITableView::boundsSizeDidChange(CGSize oldSize)
{
    UIScrollView::boundsSizeDidChange(oldSize);
    // Rows span the width, and delegate heights may depend on it, so a new size relays out the
    // rows. This is skipped during a cell pass, which may itself change the size.
    if (_loaded && !_updatingCells)
        relayoutRows();
}

// ---------------------------------------------------------------------------
// Scrolling to a row

void UITableView::scrollToRowAtIndexPath(NSIndexPath ip, UITableViewScrollPosition position, bool animated)
{
    loadIfNeeded();
    // An invalid path throws out_of_range.
    if (!isValid(ip))
        throw std::out_of_range("attempt to scroll to invalid index path: row " + std::to_string(ip.row) + " of section "
            + std::to_string(ip.section));
    CGRect row = rowRect(_sections, ip);
    CGRect b = bounds();
    UIEdgeInsets inset = contentInset();
    // A pinned header covers the top of the visible area.
    double cover = _style == UITableViewStyle::Plain ? _sections[ip.section].headerHeight : 0;
    double visibleTop = b.origin.y + inset.top + cover;
    double visibleBottom = CGRectGetMaxY(b) - inset.bottom;
    if (position == UITableViewScrollPosition::None) {
        // With None, a row that is fully in view causes no scroll. Otherwise the row goes to the
        // nearer edge.
        if (row.origin.y >= visibleTop && CGRectGetMaxY(row) <= visibleBottom)
            return;
        position = row.origin.y < visibleTop ? UITableViewScrollPosition::Top : UITableViewScrollPosition::Bottom;
    }
    double y = b.origin.y;
    double visibleHeight = b.size.height - inset.top - inset.bottom - cover;
    switch (position) {
    case UITableViewScrollPosition::Top:
        // Top places the row just below the inset and any pinned header.
        y = row.origin.y - inset.top - cover;
        break;
    case UITableViewScrollPosition::Middle:
        // For example, with a bounds height of 600, no insets, no pinned header and a row whose
        // middle is at 1000, y is 700.
        y = CGRectGetMidY(row) - visibleHeight / 2 - inset.top - cover;
        break;
    case UITableViewScrollPosition::Bottom:
        // Bottom lines the row's bottom up with the visible bottom, above the bottom inset.
        y = CGRectGetMaxY(row) - b.size.height + inset.bottom;
        break;
    case UITableViewScrollPosition::None:
        break;
    }
    // The offset is kept within the scrollable range.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset(CGPointMake(b.origin.x, y), animated);
}

// ---------------------------------------------------------------------------
// Batch updates

void UITableView::beginUpdates() { ++_updateDepth; }

void UITableView::endUpdates()
{
    // An unmatched endUpdates is ignored. Only the outermost endUpdates applies the batch.
    if (_updateDepth == 0)
        return;
    if (--_updateDepth > 0)
        return;
    applyBatch();
}

void UITableView::record(std::function<void(UITableViewBatch&)> change)
{
    // Inside beginUpdates the edit is only recorded. Outside, a single call forms its own batch
    // and is applied at once.
    if (_updateDepth > 0) {
        change(_batch);
        return;
    }
    beginUpdates();
    change(_batch);
    endUpdates();
}

void UITableView::insertRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation)
{
    record([&](UITableViewBatch& b) {
        for (auto& ip : indexPaths)
            b.insertedRows.push_back({ ip, animation });
    });
}

void UITableView::deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation)
{
    record([&](UITableViewBatch& b) {
        for (auto& ip : indexPaths)
            b.deletedRows.push_back({ ip, animation });
    });
}

void UITableView::reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation)
{
    record([&](UITableViewBatch& b) {
        for (auto& ip : indexPaths)
            b.reloadedRows.push_back({ ip, animation });
    });
}

void UITableView::moveRowAtIndexPath(NSIndexPath from, NSIndexPath to)
{
    record([&](UITableViewBatch& b) { b.movedRows.push_back({ from, to }); });
}

void UITableView::insertSections(const std::vector<long>& sections, UITableViewRowAnimation animation)
{
    record([&](UITableViewBatch& b) {
        for (long s : sections)
            b.insertedSections.push_back({ s, animation });
    });
}

void UITableView::deleteSections(const std::vector<long>& sections, UITableViewRowAnimation animation)
{
    record([&](UITableViewBatch& b) {
        for (long s : sections)
            b.deletedSections.push_back({ s, animation });
    });
}

void UITableView::reloadSections(const std::vector<long>& sections, UITableViewRowAnimation animation)
{
    record([&](UITableViewBatch& b) {
        for (long s : sections)
            b.reloadedSections.push_back({ s, animation });
    });
}

void UITableView::applyBatch()
{
    auto keep = weak_from_this().lock();
    // The batch is moved out and reset, so edits recorded during callbacks start a fresh batch.
    UITableViewBatch batch = std::move(_batch);
    _batch = UITableViewBatch {};
    if (!_loaded) {
        // Nothing was shown yet: the data source's rows are simply loaded.
        reloadData();
        return;
    }
    auto oldCounts = currentCounts();
    UITableViewBatchPlan plan = UITableViewBatchPlan::make(batch, oldCounts, queryCounts());
    // The old layout is kept for the starting frames of rows that slide into view.
    auto oldLayout = _sections;

    // While this is set, the contentOffset changes below do not rebuild cells before animateBatch
    // runs.
    _updatingCells = true;
    applyLayout(layoutAfterBatch(plan));
    // A batch that shortens the table brings other rows into view: the
    // offset is clamped first, so that those are the rows measured.
    clampContentOffset(*this);
    // Rows in view are asked again: their heights may have changed without
    // the batch naming them (an empty batch asks for just that).
    measureRowsInView(true);
    std::set<NSIndexPath> selected;
    // Selected rows follow the batch through survivor, and rows that were removed drop out of the
    // selection.
    for (auto& ip : _selected)
        if (auto now = plan.survivor(ip))
            selected.insert(*now);
    _selected = std::move(selected);
    if (_pressed) {
        // The pressed row moves to its new path, or is cleared if it is gone.
        _pressed = plan.survivor(*_pressed);
    }
    // The flag is cleared before animateBatch, which sets and clears it on its own.
    _updatingCells = false;
    animateBatch(plan, oldLayout);
}

void UITableView::animateBatch(const UITableViewBatchPlan& plan, const std::vector<SectionLayout>& oldLayout)
{
    _updatingCells = true;
    ClearOnExit reset { _updatingCells };
    auto d = delegate();
    CGRect b = bounds();
    struct Move {
        std::shared_ptr<UITableViewCell> cell;
        CGRect frame;
        double alpha;
    };
    std::vector<Move> moves;
    std::vector<std::shared_ptr<UITableViewCell>> goneNow, goneAfter;

    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> visible;
    // Surviving cells are rekeyed to their new paths. Those still in the bounds stay visible,
    // while those moving out of view get didEndDisplaying now and are recycled after sliding.
    for (auto& [old, cell] : _visible) {
        if (auto now = plan.survivor(old)) {
            CGRect frame = rowRect(_sections, *now);
            if (CGRectIntersectsRect(frame, b)) {
                visible[*now] = cell;
                moves.push_back({ cell, frame, 1 });
            } else {
                // Slides out of view, then goes.
                if (d)
                    d->tableViewDidEndDisplayingCell(this, cell.get(), old);
                moves.push_back({ cell, frame, 1 });
                goneAfter.push_back(cell);
            }
            continue;
        }
        // Removed rows use the animation recorded for them, or Fade if none was recorded. None
        // recycles the cell at once.
        auto animation = effective(plan.leaving(old).value_or(UITableViewRowAnimation::Fade));
        if (d)
            d->tableViewDidEndDisplayingCell(this, cell.get(), old);
        if (animation == UITableViewRowAnimation::None) {
            goneNow.push_back(cell);
            continue;
        }
        moves.push_back({ cell, sideFrame(cell->frame(), animation, false),
            animation == UITableViewRowAnimation::Fade ? 0.0 : cell->alpha() });
        goneAfter.push_back(cell);
    }
    _visible = std::move(visible);
    for (auto& cell : goneNow)
        recycle(cell, std::nullopt);

    // Rows now in view without a cell get one. Inserted rows start offset or faded, moved rows
    // start from their old frame, and other rows start in place.
    for (auto& ip : rowsIn(b.origin.y, CGRectGetMaxY(b))) {
        if (_visible.count(ip))
            continue;
        CGRect frame = rowRect(_sections, ip);
        CGRect start = frame;
        double alpha = 1;
        if (auto arriving = plan.arriving(ip)) {
            auto animation = effective(*arriving);
            start = sideFrame(frame, animation, true);
            if (animation == UITableViewRowAnimation::Fade)
                alpha = 0;
        } else if (auto from = plan.origin(ip)) {
            // A row that slides into view starts where it was.
            start = rowRect(oldLayout, *from);
        }
        auto cell = makeCell(ip);
        displayCell(cell, ip, start);
        // Alpha is set after displayCell, because displayCell resets it to 1.
        UIView::performWithoutAnimation([&] { cell->setAlpha(alpha); });
        moves.push_back({ cell, frame, 1 });
    }

    // Cells that leave after animating join _leaving, so a reload or the completion block can
    // recycle them.
    _leaving.insert(_leaving.end(), goneAfter.begin(), goneAfter.end());
    bool animate = UIView::areAnimationsEnabled();
    std::weak_ptr<UITableView> weak = weakSelf<UITableView>();
    // The moves are captured by value, and only properties that differ are touched.
    auto apply = [moves] {
        for (auto& m : moves) {
            if (m.cell->frame() != m.frame)
                m.cell->setFrame(m.frame);
            if (m.cell->alpha() != m.alpha)
                m.cell->setAlpha(m.alpha);
        }
    };
    // Without animations, the moves apply at once and the leaving cells are recycled immediately.
    if (!animate || weak.expired()) {
        UIView::performWithoutAnimation(apply);
        finishLeaving(goneAfter);
    } else {
        UIView::animateWithDuration(kRowAnimationDuration, 0,
            UIViewAnimationOptions(UIViewAnimationOptionAllowUserInteraction | UIViewAnimationOptionBeginFromCurrentState),
            apply, [weak, goneAfter](bool) {
                // The completion holds only a weak pointer, so it recycles nothing if the table is
                // already gone.
                if (auto table = weak.lock())
                    table->finishLeaving(goneAfter);
            });
    }
    layoutSupplementaryViews();
}

// ---------------------------------------------------------------------------
// Selection

std::optional<NSIndexPath> UITableView::indexPathForSelectedRow() const
{
    if (_selected.empty())
        return std::nullopt;
    // The result is the first path in the set's order.
    return *_selected.begin();
}

void UITableView::selectRowAtIndexPath(std::optional<NSIndexPath> ip, bool animated, UITableViewScrollPosition position)
{
    loadIfNeeded();
    // For a single selection, every other row is deselected first. An empty path deselects them
    // all.
    if (!ip || !_allowsMultipleSelection) {
        auto selected = _selected;
        for (auto& other : selected)
            if (!ip || other != *ip)
                deselectRowAtIndexPath(other, animated);
    }
    // An invalid path selects nothing, though other rows may already have been deselected.
    if (!ip || !isValid(*ip))
        return;
    _selected.insert(*ip);
    if (auto it = _visible.find(*ip); it != _visible.end())
        it->second->setSelected(true, animated);
    // No delegate calls are sent here; only selectWithDelegate sends them.
    if (position != UITableViewScrollPosition::None)
        scrollToRowAtIndexPath(*ip, position, animated);
}

void UITableView::deselectRowAtIndexPath(NSIndexPath ip, bool animated)
{
    _selected.erase(ip);
    if (auto it = _visible.find(ip); it != _visible.end())
        it->second->setSelected(false, animated);
}

bool UITableView::selectWithDelegate(NSIndexPath ip)
{
    auto keep = weak_from_this().lock();
    auto d = delegate();
    // In multiple selection, tapping a selected row toggles it off. The delegate may redirect this
    // to another path or veto it, and the result is false either way.
    if (_allowsMultipleSelection && _selected.count(ip)) {
        auto target = d ? d->tableViewWillDeselectRowAtIndexPath(this, ip) : std::optional(ip);
        if (target) {
            deselectRowAtIndexPath(*target, false);
            if (d)
                d->tableViewDidDeselectRowAtIndexPath(this, *target);
        }
        return false;
    }
    auto target = d ? d->tableViewWillSelectRowAtIndexPath(this, ip) : std::optional(ip);
    // The delegate may pick another path, or return none to veto the selection.
    if (!target || !isValid(*target))
        return false;
    if (!_allowsMultipleSelection) {
        auto selected = _selected;
        for (auto& other : selected) {
            if (other == *target)
                continue;
            // Each deselection of another row can also be vetoed by the delegate, which leaves
            // that row selected.
            auto off = d ? d->tableViewWillDeselectRowAtIndexPath(this, other) : std::optional(other);
            if (!off)
                continue;
            deselectRowAtIndexPath(*off, false);
            if (d)
                d->tableViewDidDeselectRowAtIndexPath(this, *off);
        }
    }
    _selected.insert(*target);
    if (auto it = _visible.find(*target); it != _visible.end())
        it->second->setSelected(true, false);
    if (d)
        d->tableViewDidSelectRowAtIndexPath(this, *target);
    return true;
}

void UITableView::unhighlightPressed()
{
    if (!_pressed)
        return;
    NSIndexPath ip = *_pressed;
    _pressed.reset();
    if (auto it = _visible.find(ip); it != _visible.end())
        it->second->setHighlighted(false, false);
    if (auto d = delegate())
        d->tableViewDidUnhighlightRowAtIndexPath(this, ip);
}

void UITableView::touchesBegan(const UITouchSet& touches, UIEvent*)
{
    // Only the first touch is considered.
    if (touches.empty() || !_allowsSelection)
        return;
    auto ip = indexPathForRowAtPoint(touches.front()->locationInView(this));
    if (!ip)
        return;
    auto d = delegate();
    if (d && !d->tableViewShouldHighlightRowAtIndexPath(this, *ip))
        return;
    // Any earlier press is unhighlighted before the new one starts.
    unhighlightPressed();
    _pressed = ip;
    if (auto it = _visible.find(*ip); it != _visible.end())
        it->second->setHighlighted(true, false);
    if (d)
        d->tableViewDidHighlightRowAtIndexPath(this, *ip);
}

// Moving keeps the press; touchesEnded checks where the finger lifts.
void UITableView::touchesMoved(const UITouchSet&, UIEvent*) { }

void UITableView::touchesEnded(const UITouchSet& touches, UIEvent*)
{
    if (!_pressed || touches.empty())
        return;
    auto keep = weak_from_this().lock();
    NSIndexPath pressed = *_pressed;
    unhighlightPressed();
    // The row is selected only if the finger lifts over the same row it pressed.
    if (indexPathForRowAtPoint(touches.front()->locationInView(this)) == pressed)
        selectWithDelegate(pressed);
}

void UITableView::touchesCancelled(const UITouchSet&, UIEvent*) { unhighlightPressed(); }
