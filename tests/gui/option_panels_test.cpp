// Option panels: clamping of the width and transparency edits, the shared
// width and opacity between panels, the text panel's sizes, the slider pop-up.

#include "gui_test_support.h"

namespace quorlux::test {
namespace {

TEST(OptionPanelsTest, WidthAndTransparencyEditsClamp) {
  // The pen panel rewrites a clamped value; the shape panel applies it but
  // keeps the text as typed.
  struct Case {
    bool pen;
    bool width;  // false: transparency
    const char* typed;
    const char* shown;
    int applied;  // width in pixels or transparency percent
  };
  const Case cases[] = {
      {true, true, "0", "1", 1},           {true, true, "55", "40", 40},     {true, true, "17", "17", 17},
      {false, true, "0", "0", 1},          {false, true, "55", "55", 40},    {true, false, "150", "100", 100},
      {true, false, "-5", "0", 0},         {false, false, "150", "150", 100}, {true, false, "30", "30", 30},
  };
  WindowFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pen ? "pen " : "shape ") + (c.width ? "width " : "transparency ") + c.typed);
    f.window.SelectTool(c.pen ? kToolPen : kToolShape);
    QLineEdit* edit = c.pen ? (c.width ? f.window.PenOptions()->WidthEdit() : f.window.PenOptions()->TransparencyEdit())
                            : (c.width ? f.window.ShapeOptions()->WidthEdit() : f.window.ShapeOptions()->TransparencyEdit());
    edit->setText(c.typed);
    EXPECT_EQ(edit->text(), c.shown);
    if (c.width) {
      EXPECT_EQ(f.window.Shared().width, c.applied);
      EXPECT_EQ(f.window.Canvas().Drawer(0).lineWidth, c.applied);
    } else {
      EXPECT_EQ(f.window.Shared().Transparency(), c.applied);
      EXPECT_FLOAT_EQ(f.window.Canvas().Opacity(), 1.0f - c.applied / 100.0f);
    }
  }
}

TEST(OptionPanelsTest, WidthAndOpacityAreSharedBetweenPanels) {
  WindowFixture f;
  f.window.SelectTool(kToolShape);
  EXPECT_EQ(f.window.ShapeOptions()->WidthEdit()->text(), "2");  // the shared width replaces "1"
  f.window.ShapeOptions()->TransparencyEdit()->setText("30");
  f.window.ShapeOptions()->WidthEdit()->setText("9");
  f.window.SelectTool(kToolPen);
  EXPECT_EQ(f.window.PenOptions()->TransparencyEdit()->text(), "30");
  EXPECT_EQ(f.window.PenOptions()->WidthEdit()->text(), "9");
  f.window.SelectTool(kToolFill);
  EXPECT_EQ(f.window.FillOptions()->TransparencyEdit()->text(), "30");
  EXPECT_EQ(f.window.Canvas().Drawer(0).lineWidth, 9);
}

TEST(OptionPanelsTest, TextSizesAndColourReachTheCanvas) {
  WindowFixture f;
  TextPanel* panel = f.window.TextOptions();
  const struct {
    const char* item;
    int height;
  } sizes[] = {{" 9", 14}, {"12", 16}, {"24", 24}, {"32", 36}, {"64", 60}};
  for (const auto& s : sizes) {
    panel->Sizes()->setCurrentText(s.item);
    EXPECT_EQ(f.window.Canvas().CurrentTextStyle().height, s.height) << s.item;
  }
  panel->Faces()->setCurrentText("楷体");
  EXPECT_EQ(f.window.Canvas().CurrentTextStyle().face, "楷体_GB2312");
  panel->SetColourChooser([](Colour, Colour& c) { c = 0x00123456; return true; });
  panel->OnColour();
  EXPECT_EQ(f.window.Canvas().BaseColour(), 0x00123456u);  // pen and shape share it
}

TEST(OptionPanelsTest, SliderPopUpAppliesWidthAndTransparency) {
  WindowFixture f;
  QLineEdit edit;
  SliderPopup slider(f.window.Canvas(), f.window.Shared());
  slider.Open(40, 5, &edit, QPoint(0, 0));
  slider.SetValue(0);  // a width of 0 becomes 1
  EXPECT_EQ(f.window.Shared().width, 1);
  EXPECT_EQ(edit.text(), "1");
  slider.Open(100, 0, &edit, QPoint(0, 0));
  slider.SetValue(40);
  EXPECT_FLOAT_EQ(f.window.Shared().opacity, 0.6f);
  EXPECT_EQ(edit.text(), "40");
}

}  // namespace
}  // namespace quorlux::test
