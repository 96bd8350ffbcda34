/*
 * Exercises the drawing editor opened from the main screen: pen colours, the eraser, undo as a
 * toggle, the pen arrow's animation and when a new pen takes effect. It also covers saving as
 * JPEG, closing without a trace, reopening a stored drawing and keeping strokes when the canvas is
 * resized. DrawingEditorTest opens a fresh editor and keeps it and its canvas in fields the
 * helpers use. Strokes are driven as screen drags translated from canvas points, and results are
 * read back as pixels of the canvas's draw layer, one pixel per point. Saved results are checked
 * through the records the main screen stores.
 */
#include "support/AppTestAccess.h"
#include "tests/app/AttachmentTestSupport.h"

#include "Classes/Editors/AddDrawingViewController.h"
#include "Classes/Editors/DrawingCanvasView.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UITextView.h"
#include "support/RenderTestAccess.h"

using namespace ImageFixtures;

namespace {

// The exact pixels each pen leaves on the draw layer; kNothing is a value-initialised pixel, which
// is what the tests expect wherever nothing was drawn.
const BitmapPixel kBlackPen { 59, 59, 57, 255 };
const BitmapPixel kRedPen { 219, 92, 52, 255 };
const BitmapPixel kGreenPen { 120, 186, 134, 255 };
const BitmapPixel kNothing {};

class DrawingEditorTest : public AttachmentScreenTest {
public:
    // Launches, asks the main screen for a drawing and takes the presented editor; if none
    // appeared it returns null and leaves canvas unset, so callers assert on the result.
    std::shared_ptr<AddDrawingViewController> openNewDrawing()
    {
        launchSettled();
        screen->onAddMoreViewController(nullptr, kAddMoreTypeDrawing);
        driver.advance(1);
        editor = presented<AddDrawingViewController>();
        if (editor)
            canvas = editor->canvasView();
        return editor;
    }

    // A stroke across the canvas along a pixel row's middle (canvas points).
    void strokeAcross(double y, double fromX = 30, double toX = 290)
    {
        const CGRect on = TestDriver::screenFrame(*canvas);
        // Adding 0.5 aims at the middle of pixel row y, which a layer scale of 1 makes the same as
        // point y.
        driver.dragAlong({ CGPointMake(on.origin.x + fromX, on.origin.y + y + 0.5),
                             CGPointMake(on.origin.x + toX, on.origin.y + y + 0.5) },
            0.3, 8);
        driver.advance(0.1);
    }

    // Truncates to whole pixels; with one pixel per point, x and y are canvas points.
    BitmapPixel at(double x, double y) const { return canvas->drawLayer()->bitmap().pixelAt(int(x), int(y)); }

    void choosePen(const std::string& label)
    {
        driver.tapAccessibilityLabel(label);
        driver.advance(1);
    }

    std::shared_ptr<AddDrawingViewController> editor;
    std::shared_ptr<DrawingCanvasView> canvas;
};

TEST_F(DrawingEditorTest, PensDrawTheirColoursAndTheEraserLeavesTransparentPixels)
{
    ASSERT_TRUE(openNewDrawing()) << driver.dumpViewTree();
    EXPECT_EQ(editor->drawingPenType(), AddDrawingViewController::PenBlack);
    EXPECT_EQ(canvas->drawLayer()->bitmap().scale(), 1) << "one pixel a point";
    EXPECT_EQ(canvas->drawLayer()->size().width, canvas->bounds().size.width);
    const std::pair<const char*, BitmapPixel> pens[] = {
        { "Black pen", kBlackPen },
        { "Red pen", kRedPen },
        { "Green pen", kGreenPen },
    };
    // Each pen gets its own row, 40 points apart: 80, 120 and 160.
    double y = 80;
    for (const auto& [label, colour] : pens) {
        choosePen(label);
        strokeAcross(y);
        EXPECT_EQ(at(160, y), colour) << label;
        EXPECT_EQ(at(160, y + 3), kNothing) << label << ": a line of one point";
        y += 40;
    }
    driver.saveScreenshot("drawing-editor");

    choosePen("Eraser");
    EXPECT_TRUE(DrawingCanvasViewTestAccess::isEraser(*canvas));
    const CGRect on = TestDriver::screenFrame(*canvas);
    // A vertical drag down x = 160 from 60 to 180 crosses all three pen rows.
    driver.dragAlong({ CGPointMake(on.origin.x + 160, on.origin.y + 60), CGPointMake(on.origin.x + 160, on.origin.y + 180) },
        0.3, 8);
    driver.advance(0.1);
    for (double row : { 80.0, 120.0, 160.0 }) {
        EXPECT_EQ(at(160, row).alpha, 0) << row;
        // The pen lines run from x = 30 to 290, so x = 60 still holds ink.
        EXPECT_NE(at(60, row), kNothing) << row << ": away from the eraser";
    }
    // Back to a pen, the colour it had.
    choosePen("Red pen");
    strokeAcross(200);
    EXPECT_EQ(at(160, 200), kRedPen);
}

TEST_F(DrawingEditorTest, UndoTogglesTheLastStrokeAndANewTouchStartsOver)
{
    ASSERT_TRUE(openNewDrawing());
    driver.tapAccessibilityLabel("Undo");
    driver.advance(0.5);
    // An undo before any stroke leaves the canvas out of edit state and empty.
    EXPECT_FALSE(DrawingCanvasViewTestAccess::isEdit(*canvas)) << "nothing to undo before the first stroke";
    EXPECT_EQ(BitmapTestAccess::inkBounds(canvas->drawLayer()->bitmap()), CGRectZero);

    auto shows = [&](bool a, bool b, bool c) {
        EXPECT_EQ(at(160, 60) != kNothing, a);
        EXPECT_EQ(at(160, 100) != kNothing, b);
        EXPECT_EQ(at(160, 140) != kNothing, c);
    };
    auto undo = [&] {
        driver.tapAccessibilityLabel("Undo");
        driver.advance(0.5);
    };
    strokeAcross(60);
    strokeAcross(100);
    // Undo toggles: the first undo removes B, the second brings it back, so A and B show again.
    undo();
    shows(true, false, false);
    undo();
    shows(true, true, false);
    strokeAcross(140);
    undo();
    shows(true, true, false);

    // A tap that does not move takes a new snapshot: the picture it took
    // away can no longer come back.
    undo(); // redo: A, B and C
    shows(true, true, true);
    undo(); // A and B
    const CGRect on = TestDriver::screenFrame(*canvas);
    // Pressing and lifting in place resets the snapshot to the current A and B, so later undos
    // switch between two identical pictures.
    driver.tapAt(CGPointMake(on.origin.x + 40, on.origin.y + 200));
    driver.advance(0.1);
    undo();
    shows(true, true, false);
    undo();
    shows(true, true, false);
}

TEST_F(DrawingEditorTest, TheArrowOvershootsInTheDirectionOfTravelThenSettles)
{
    ASSERT_TRUE(openNewDrawing());
    struct Case {
        const char* pen;
        double overshoot;
        double settled;
    };
    for (const Case& c : { Case { "Green pen", 297, 287 }, Case { "Eraser", 42, 57 }, Case { "Red pen", 227, 217 } }) {
        SCOPED_TRACE(c.pen);
        driver.tapAccessibilityLabel(c.pen);
        driver.advance(0.2);
        // Read at 0.2 s while the arrow overshoots, then again at 0.7 s once it has settled.
        EXPECT_DOUBLE_EQ(editor->iv_penArrow()->center().x, c.overshoot);
        driver.advance(0.5);
        EXPECT_DOUBLE_EQ(editor->iv_penArrow()->center().x, c.settled);
    }
    // For an index of 9 there is no arrow position.
    EXPECT_EQ(AddDrawingViewControllerTestAccess::arrowXForPen(9), std::nullopt);
}

TEST_F(DrawingEditorTest, ANewPenTakesEffectWhenTheArrowTurnsBack)
{
    ASSERT_TRUE(openNewDrawing());
    struct Case {
        const char* pen;
        bool eraser;
        BitmapPixel stroke; // of a stroke begun just after the turn
    };
    double y = 60;
    for (const Case& c : { Case { "Red pen", false, kRedPen }, Case { "Eraser", true, kNothing },
             Case { "Green pen", false, kGreenPen } }) {
        SCOPED_TRACE(c.pen);
        // Records the old pen so the checks at 0.28 s can show that it still draws.
        const UIColor before = canvas->colorPen();
        const bool wasEraser = DrawingCanvasViewTestAccess::isEraser(*canvas);
        if (c.eraser) {
            // Something for the eraser to take away.
            strokeAcross(y);
        }
        driver.tapAccessibilityLabel(c.pen);
        // 0.28 s is still inside the overshoot; 0.04 s later, at 0.32 s, the new pen has taken
        // over.
        driver.advance(0.28);
        EXPECT_EQ(DrawingCanvasViewTestAccess::isEraser(*canvas), wasEraser) << "during the overshoot the old pen draws";
        EXPECT_EQ(canvas->colorPen(), before);
        driver.advance(0.04);
        EXPECT_EQ(DrawingCanvasViewTestAccess::isEraser(*canvas), c.eraser);
        // The stroke runs while the arrow is still settling.
        strokeAcross(y);
        const BitmapPixel drawn = at(160, y);
        // The eraser must clear the stroke drawn first on this row to alpha 0; a pen must match
        // its colour exactly.
        if (c.eraser)
            EXPECT_EQ(drawn.alpha, 0);
        else
            EXPECT_EQ(drawn, c.stroke);
        // Rows 60, 90 and 120 keep each case's strokes apart.
        y += 30;
    }
}

TEST_F(DrawingEditorTest, DoneStoresTheCanvasAsJPEGAndTheTextEditorCommitsTheTask)
{
    ASSERT_TRUE(openNewDrawing());
    strokeAcross(100);
    driver.tapAccessibilityLabel("Done");
    driver.advance(2);
    auto text = presented<AddTextViewController>();
    ASSERT_TRUE(text) << driver.dumpViewTree();
    // The drawing editor hands its task to the text editor, which opens it as a new task and not
    // as an edit.
    EXPECT_EQ(text->task(), editor->task());
    EXPECT_FALSE(text->editmode());
    const auto jpeg = editor->taskData()->dataValue("data").value_or(NSData {});
    // The stored hash is the MD5 of the same JPEG bytes.
    EXPECT_EQ(editor->taskData()->stringValue("hashstring"), Util::md5FromData(jpeg));
    auto stored = UIImage::imageWithData(jpeg);
    ASSERT_TRUE(stored);
    const CGSize canvasSize = canvas->bounds().size;
    // Saved at the capture scale: a 320-point-wide canvas captured at scale 2 would give a
    // 640-pixel-wide image.
    EXPECT_EQ(stored->size().width, canvasSize.width * Util::captureView(canvas)->scale());
    // k maps canvas points to image pixels for the samples below.
    const double k = stored->size().width / canvasSize.width;
    // JPEG is lossy, so colours are compared within a tolerance and not exactly.
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*stored->bitmap(), { 160 * k, 100.5 * k }), kBlackPen, 60));
    EXPECT_TRUE(
        near(BitmapTestAccess::pixelAtPoint(*stored->bitmap(), { 160 * k, 200 * k }), { 244, 241, 232, 255 }, 6))
        << "the paper where nothing is drawn";

    driver.tap(text->tv_text());
    driver.typeText("Map to the party");
    driver.tap(text->btn_add());
    driver.advance(1);
    auto task = taskNamed("Map to the party");
    ASSERT_TRUE(task);
    // The task's drawing field holds the guid of the TaskData record that carries the same bytes.
    auto record = mgr->entityWithGuid(task->stringValue("drawing").value_or(""), "TaskData");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->dataValue("data"), jpeg);
}

TEST_F(DrawingEditorTest, CloseOnANewDrawingLeavesNoTaskAndNoRecord)
{
    ASSERT_TRUE(openNewDrawing());
    strokeAcross(100);
    driver.tapAccessibilityLabel("Close");
    driver.advance(1);
    EXPECT_FALSE(screen->presentedViewController());
    // Closing also drops the main screen's adding context, so nothing gets saved.
    EXPECT_FALSE(screen->addingManagedObjectContext());
    EXPECT_EQ(storedCount("Task"), 0u);
    EXPECT_EQ(storedCount("TaskData"), 0u);
}

TEST_F(DrawingEditorTest, AStoredDrawingOpensStretchedIntoTheCanvasAndDoneReplacesIt)
{
    launchSettled();
    // Links the task to a TaskData guid equal to its own; the record is created only when data is
    // given, otherwise the link points at no record.
    auto addDrawingTask = [&](const std::string& content, std::optional<NSData> data) {
        auto task = addTask({ .content = content });
        const std::string guid = task->stringValue("guid").value_or("");
        task->setValue("drawing", guid);
        if (data) {
            auto record = context->insertNewObjectForEntityForName("TaskData");
            record->setValue("guid", guid);
            record->setValue("data", *data);
        }
        mgr->save();
        return task;
    };

    // No record: nothing opens.
    screen->selectedDrawingWithTaskCell(nullptr, addDrawingTask("lost", std::nullopt));
    driver.advance(1);
    EXPECT_FALSE(screen->presentedViewController());

    // Bytes that are no picture: an empty canvas.
    screen->selectedDrawingWithTaskCell(nullptr, addDrawingTask("garbled", NSDataFromString("not a picture")));
    driver.advance(1);
    editor = presented<AddDrawingViewController>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(BitmapTestAccess::inkBounds(editor->canvasView()->drawLayer()->bitmap()), CGRectZero);
    driver.tapAccessibilityLabel("Close");
    driver.advance(1);

    // A 64×32 picture that the checks below read as red on its left half and blue on its right.
    const NSData original = halvesJPEG(64, 32);
    auto task = addDrawingTask("sketch", original);
    screen->selectedDrawingWithTaskCell(nullptr, task);
    driver.advance(1);
    editor = presented<AddDrawingViewController>();
    ASSERT_TRUE(editor);
    canvas = editor->canvasView();
    const CGSize size = canvas->bounds().size;
    // The quarter and three-quarter points, plus points 2 in from opposite corners, show the
    // picture filling the whole canvas the right way up.
    EXPECT_TRUE(near(at(size.width / 4, size.height / 2), kRed)) << "upright and stretched to the canvas";
    EXPECT_TRUE(near(at(size.width * 3 / 4, size.height / 2), kBlue));
    EXPECT_TRUE(near(at(2, 2), kRed));
    EXPECT_TRUE(near(at(size.width - 2, size.height - 2), kBlue));

    driver.tapAccessibilityLabel("Done");
    driver.advance(2);
    EXPECT_FALSE(screen->presentedViewController()) << "an update goes back to the main screen";
    auto record = mgr->entityWithGuid(task->stringValue("guid").value_or(""), "TaskData");
    const auto saved = record->dataValue("data").value_or(NSData {});
    EXPECT_NE(saved, original) << "re-encoded from the canvas";
    EXPECT_EQ(UIImage::imageWithData(saved)->size().width, size.width * Util::captureView(canvas)->scale());
    EXPECT_EQ(record->stringValue("hashstring"), Util::md5FromData(saved));
    EXPECT_FALSE(record->hasChanges()) << "saved by the main screen";
}

TEST_F(DrawingEditorTest, StrokesSurviveTheCanvasChangingSize)
{
    ASSERT_TRUE(openNewDrawing());
    strokeAcross(100);
    strokeAcross(150);
    driver.tapAccessibilityLabel("Undo");
    driver.advance(0.5);
    // The size after two strokes with the second undone; that stroke stays available to redo.
    const CGSize before = canvas->drawLayer()->size();

    auto app = UIApplication::sharedApplication();
    // Toggling the status bar changes the room the editor's view has, so the canvas lays out at a
    // new size.
    app->setStatusBarHidden(!app->isStatusBarHidden());
    editor->view()->setNeedsLayout();
    driver.advance(1);
    ASSERT_NE(canvas->drawLayer()->size(), before) << "the canvas took the status bar's room";
    // The kept stroke stays at the same point coordinates, and the undone one stays hidden.
    EXPECT_EQ(at(160, 100), kBlackPen);
    EXPECT_EQ(at(160, 150), kNothing);
    // The undone stroke is still there to redo.
    driver.tapAccessibilityLabel("Undo");
    driver.advance(0.5);
    EXPECT_EQ(at(160, 150), kBlackPen);
}

} // namespace
