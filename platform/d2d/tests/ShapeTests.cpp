// Shapes and geometries: what fills and strokes cover, fill modes, figures,
// transformed geometries, stroke styles and hit tests.
#include "D2DTestSupport.h"

namespace {

using namespace d2dtest;

// Fixture for drawing and hit-testing shapes on a 64 by 64 target with one red brush. Tests make
// geometries through the factory, Path or Circle, paint them inside Draw, then compare single
// pixels and the amount of ink with areas worked out by hand. Hit tests skip the drawing and query
// the geometry directly.
class Shapes : public TargetTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first because the steps below rely on what it provides.
    TargetTest::SetUp();
    MakeTarget(64, 64);
    // Direct2D makes solid brushes from a render target, so the brush has to come after
    // MakeTarget.
    brush = Solid(D2D1::ColorF(1, 0, 0));
  }

  // A path of straight lines through the points.
  ComPtr<ID2D1PathGeometry> Path(std::initializer_list<D2D1_POINT_2F> points, D2D1_FIGURE_BEGIN begin,
                                 D2D1_FIGURE_END end) {
    ComPtr<ID2D1PathGeometry> path;
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a helper with a
    // return type cannot do.
    EXPECT_EQ(factory->CreatePathGeometry(path.GetAddressOf()), S_OK);
    ComPtr<ID2D1GeometrySink> sink;
    EXPECT_EQ(path->Open(sink.GetAddressOf()), S_OK);
    // The first point starts the figure, so the list must not be empty. Three points give two
    // explicit lines; the third side comes from D2D1_FIGURE_END_CLOSED.
    auto p = points.begin();
    sink->BeginFigure(*p, begin);
    for (++p; p != points.end(); ++p) sink->AddLine(*p);
    sink->EndFigure(end);
    // Sink calls return nothing, so mistakes made while building come out here, and the path
    // cannot be filled or queried until its sink is closed.
    EXPECT_EQ(sink->Close(), S_OK);
    return path;
  }

  ComPtr<ID2D1EllipseGeometry> Circle(float x, float y, float r) {
    ComPtr<ID2D1EllipseGeometry> e;
    EXPECT_EQ(factory->CreateEllipseGeometry(D2D1::Ellipse(D2D1::Point2F(x, y), r, r), e.GetAddressOf()), S_OK);
    return e;
  }

  // Runs one frame. Clear without a colour wipes the target to transparent, so a test can call
  // this repeatedly and count the ink of the last frame alone.
  void Draw(const std::function<void()>& draw) {
    target->BeginDraw();
    target->Clear();
    draw();
    // Drawing calls report no result themselves; Direct2D keeps their error until EndDraw. A
    // failure here leaves Draw but not the calling test.
    ASSERT_EQ(target->EndDraw(), S_OK);
  }

  ComPtr<ID2D1SolidColorBrush> brush;
};

TEST_F(Shapes, FilledShapesCoverTheirArea) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    double area;
    // Pixel coordinates: pixel 20 spans 20 to 21, so a shape ending at 40 leaves pixel 41
    // untouched.
    int insideX, insideY, outsideX, outsideY;
  };
  // A rounded box loses (4 - pi) * r * r at its corners: 1024 - 0.858 * 64 is about 969. Its pixel
  // (9, 9) lies more than 8 from the corner centre (16, 16), hence outside.
  const Case cases[] = {
      {"rectangle", [&] { target->FillRectangle(D2D1::RectF(8, 8, 40, 24), brush.Get()); }, 32 * 16, 20, 20, 41, 20},
      {"rounded rectangle",
       [&] { target->FillRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(8, 8, 40, 40), 8, 8), brush.Get()); },
       32 * 32 - (4 - 3.14159) * 64, 24, 24, 9, 9},
      {"ellipse", [&] { target->FillEllipse(D2D1::Ellipse(D2D1::Point2F(32, 32), 20, 10), brush.Get()); },
       3.14159 * 20 * 10, 32, 32, 32, 20},
      {"rectangle geometry",
       [&] {
         ComPtr<ID2D1RectangleGeometry> g;
         // A failed ASSERT in this callback returns from the lambda only, so Draw still reaches
         // EndDraw.
         ASSERT_EQ(factory->CreateRectangleGeometry(D2D1::RectF(0, 0, 10, 10), g.GetAddressOf()), S_OK);
         target->FillGeometry(g.Get(), brush.Get());
       },
       100, 5, 5, 12, 5},
      {"rounded rectangle geometry, radii cut to half the side",
       [&] {
         ComPtr<ID2D1RoundedRectangleGeometry> g;
         // Radii of 50 cannot fit a side of 20 and become 10, which turns the square into a disc
         // of area 314. Pixel (1, 1) then falls outside it.
         ASSERT_EQ(factory->CreateRoundedRectangleGeometry(D2D1::RoundedRect(D2D1::RectF(0, 0, 20, 20), 50, 50),
                                                           g.GetAddressOf()),
                   S_OK);
         target->FillGeometry(g.Get(), brush.Get());
       },
       3.14159 * 100, 10, 10, 1, 1},
  };
  for (const Case& c : cases) {
    Draw(c.draw);
    // The tolerance of 3 pixels absorbs the partial coverage along antialiased curves.
    EXPECT_NEAR(Ink(0, 0, 64, 64), c.area, 3) << c.name;
    EXPECT_EQ(At(c.insideX, c.insideY), red) << c.name;
    EXPECT_EQ(At(c.outsideX, c.outsideY), clear) << c.name;
  }
}

TEST_F(Shapes, StrokesCoverTheOutlineOnly) {
  Draw([&] { target->DrawRectangle(D2D1::RectF(10, 10, 50, 30), brush.Get(), 2.0f); });
  // Centred on the outline: one pixel either side.
  EXPECT_EQ(At(9, 20), red);
  // The stroke spans x from 9 to 11, so pixel 9 is its outer half and pixel 10 its inner half.
  EXPECT_EQ(At(10, 20), red);
  EXPECT_EQ(At(8, 20), clear);
  EXPECT_EQ(At(11, 20), clear);
  EXPECT_EQ(At(30, 20), clear);
  // Perimeter 120 times width 2 is 240. Mitred corners keep that exact: 42 * 22 outside less 38 *
  // 18 inside.
  EXPECT_NEAR(Ink(0, 0, 64, 64), 2 * (40 + 20) * 2, 1);

  Draw([&] { target->DrawEllipse(D2D1::Ellipse(D2D1::Point2F(32, 32), 20, 20), brush.Get(), 4.0f); });
  EXPECT_EQ(At(32, 32), clear);
  // The ring runs from radius 18 to 22, so on this row it covers x from 50 to 54.
  EXPECT_EQ(At(52, 32), red);
  // Circumference times width equals the ring's true area: pi * (22 * 22 - 18 * 18) is about 503.
  EXPECT_NEAR(Ink(0, 0, 64, 64), 2 * 3.14159 * 20 * 4, 4);

  Draw(
      [&] { target->DrawRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(10, 10, 50, 50), 10, 10), brush.Get(), 2.0f); });
  EXPECT_EQ(At(30, 10), red);
  // The stroke's outer edge is 11 from the corner centre (20, 20), while the nearest point of this
  // pixel, (11, 11), is about 12.7 away.
  EXPECT_EQ(At(10, 10), clear) << "the corner is rounded off";

  // At y 5.5 a line of width 1 fills pixel row 5 exactly. At y 5 it would straddle rows 4 and 5 at
  // half coverage.
  Draw([&] { target->DrawLine(D2D1::Point2F(0, 5.5f), D2D1::Point2F(64, 5.5f), brush.Get(), 1.0f); });
  EXPECT_EQ(At(30, 5), red);
  EXPECT_NEAR(Ink(0, 0, 64, 64), 64, 1);

  // A zero or negative width strokes nothing.
  Draw([&] { target->DrawLine(D2D1::Point2F(0, 5), D2D1::Point2F(64, 5), brush.Get(), -3.0f); });
  // Draw has already seen EndDraw succeed, so a negative width is accepted and simply leaves no
  // mark.
  EXPECT_EQ(Covered(0, 0, 64, 64), 0);
}

TEST_F(Shapes, StrokesWidenWithTheTargetTransform) {
  Draw([&] {
    // The scale applies to the line's length and width alike: 20 by 2 becomes 60 by 6, covering
    // rows 27 to 32.
    target->SetTransform(D2D1::Matrix3x2F::Scale(3, 3));
    target->DrawLine(D2D1::Point2F(0, 10), D2D1::Point2F(20, 10), brush.Get(), 2.0f);
    // The transform is state of the target and outlasts the drawing call, so it is put back before
    // the frame ends.
    target->SetTransform(D2D1::Matrix3x2F::Identity());
  });
  EXPECT_NEAR(Ink(0, 0, 64, 64), 60 * 6, 1);
}

TEST_F(Shapes, FilledFiguresAgainstHollowOnes) {
  // A named list keeps its points alive for the whole test, so the same triangle can be passed to
  // Path three times.
  const std::initializer_list<D2D1_POINT_2F> triangle = {{10, 50}, {50, 50}, {30, 10}};
  auto filled = Path(triangle, D2D1_FIGURE_BEGIN_FILLED, D2D1_FIGURE_END_CLOSED);
  auto hollow = Path(triangle, D2D1_FIGURE_BEGIN_HOLLOW, D2D1_FIGURE_END_CLOSED);
  auto open = Path(triangle, D2D1_FIGURE_BEGIN_FILLED, D2D1_FIGURE_END_OPEN);

  Draw([&] { target->FillGeometry(filled.Get(), brush.Get()); });
  EXPECT_EQ(At(30, 40), red);
  // Base 40 times height 40, halved, is 800 pixels.
  EXPECT_NEAR(Ink(0, 0, 64, 64), 40 * 40 / 2, 2);

  Draw([&] { target->FillGeometry(hollow.Get(), brush.Get()); });
  EXPECT_EQ(Covered(0, 0, 64, 64), 0) << "a hollow figure has no inside";

  Draw([&] { target->DrawGeometry(hollow.Get(), brush.Get(), 2.0f); });
  // The stroke of a hollow figure follows its sides and leaves the middle blank.
  EXPECT_EQ(At(30, 40), clear);
  // The base lies at y 50, so a width of 2 covers pixel rows 49 and 50.
  EXPECT_EQ(At(30, 50), red);

  // An open figure fills as if closed, but its stroke leaves the last side.
  Draw([&] { target->FillGeometry(open.Get(), brush.Get()); });
  EXPECT_EQ(At(30, 40), red);
  Draw([&] { target->DrawGeometry(open.Get(), brush.Get(), 2.0f); });
  EXPECT_EQ(At(30, 50), red);
  // (20, 30) is the midpoint of the side from (30, 10) back to (10, 50), the one that
  // D2D1_FIGURE_END_OPEN leaves unstroked.
  EXPECT_EQ(At(20, 30), clear) << "no line back from the apex to the start";
}

TEST_F(Shapes, WindingFillsTheOverlapAlternateLeavesItEmpty) {
  // The circles span x 10 to 38 and 26 to 54. Pixel 15 is in the first alone, 49 in the second
  // alone, and 32 in both.
  auto a = Circle(24, 32, 14);
  auto b = Circle(40, 32, 14);
  ID2D1Geometry* both[] = {a.Get(), b.Get()};
  for (const D2D1_FILL_MODE mode : {D2D1_FILL_MODE_WINDING, D2D1_FILL_MODE_ALTERNATE}) {
    ComPtr<ID2D1GeometryGroup> group;
    ASSERT_EQ(factory->CreateGeometryGroup(mode, both, 2, group.GetAddressOf()), S_OK);
    EXPECT_EQ(group->GetFillMode(), mode);
    EXPECT_EQ(group->GetSourceGeometryCount(), 2u);
    Draw([&] { target->FillGeometry(group.Get(), brush.Get()); });
    EXPECT_EQ(At(15, 32), red);
    EXPECT_EQ(At(49, 32), red);
    // Both circles wind the same way, so the overlap has a winding number of 2: not zero, so
    // winding fills it, but even, so alternate does not.
    EXPECT_EQ(At(32, 32), mode == D2D1_FILL_MODE_WINDING ? red : clear) << mode;
  }

  // Groups nest and fill as one: (a + b) / c alternates over all three
  // figures.
  ComPtr<ID2D1GeometryGroup> sum, quotient;
  ASSERT_EQ(factory->CreateGeometryGroup(D2D1_FILL_MODE_WINDING, both, 2, sum.GetAddressOf()), S_OK);
  // This small disc lies wholly within the overlap of a and b, which gives its pixels a third
  // crossing.
  auto c = Circle(32, 32, 4);
  ID2D1Geometry* nested[] = {sum.Get(), c.Get()};
  // The outer mode decides for the nested figures too. Were sum filled first by its own winding
  // rule, its overlap would count once and (32, 24) would be red.
  ASSERT_EQ(factory->CreateGeometryGroup(D2D1_FILL_MODE_ALTERNATE, nested, 2, quotient.GetAddressOf()), S_OK);
  Draw([&] { target->FillGeometry(quotient.Get(), brush.Get()); });
  EXPECT_EQ(At(32, 24), clear) << "inside a and b: two crossings";
  EXPECT_EQ(At(32, 32), red) << "inside a, b and c: three";
  EXPECT_EQ(At(15, 32), red);
}

TEST_F(Shapes, ATransformedGeometryMovesButKeepsItsStrokeWidth) {
  ComPtr<ID2D1RectangleGeometry> square;
  ASSERT_EQ(factory->CreateRectangleGeometry(D2D1::RectF(0, 0, 4, 4), square.GetAddressOf()), S_OK);
  ComPtr<ID2D1TransformedGeometry> moved;
  // Direct2D matrices apply from left to right: the corner (4, 4) scales to (20, 20), then moves
  // to (50, 30). The reverse order would scale the offset as well, sending the origin to (150,
  // 50).
  ASSERT_EQ(
      factory->CreateTransformedGeometry(
          square.Get(), D2D1::Matrix3x2F::Scale(5, 5) * D2D1::Matrix3x2F::Translation(30, 10), moved.GetAddressOf()),
      S_OK);
  // The transform belongs to the geometry, not the target, so the width stays 2; scaled with the
  // shape it would be 10.
  Draw([&] { target->DrawGeometry(moved.Get(), brush.Get(), 2.0f); });
  // The outline of (30, 10)-(50, 30), two pixels wide.
  int x0, y0, x1, y1;
  // InkBox gives right and bottom as the edge just past the ink, so a stroke reaching 51 reports
  // 51 although its last pixel is 50.
  ASSERT_TRUE(InkBox(&x0, &y0, &x1, &y1));
  EXPECT_EQ(x0, 29);
  EXPECT_EQ(y0, 9);
  EXPECT_EQ(x1, 51);
  EXPECT_EQ(y1, 31);
  EXPECT_NEAR(Ink(0, 0, 64, 64), 4 * 20 * 2, 1);

  ComPtr<ID2D1Geometry> source;
  moved->GetSourceGeometry(source.GetAddressOf());
  // The same object comes back, not a copy. The cast makes both sides the same interface type for
  // the comparison.
  EXPECT_EQ(source.Get(), static_cast<ID2D1Geometry*>(square.Get()));
}

TEST_F(Shapes, CurvesAndArcsInPaths) {
  ComPtr<ID2D1PathGeometry> path;
  ASSERT_EQ(factory->CreatePathGeometry(path.GetAddressOf()), S_OK);
  ComPtr<ID2D1GeometrySink> sink;
  ASSERT_EQ(path->Open(sink.GetAddressOf()), S_OK);
  // The fill mode has to be set before the first BeginFigure; Direct2D treats a later call as an
  // error.
  sink->SetFillMode(D2D1_FILL_MODE_WINDING);
  // A half disc of radius 20 from (12, 32) clockwise over the top to (52, 32).
  sink->BeginFigure(D2D1::Point2F(12, 32), D2D1_FIGURE_BEGIN_FILLED);
  // The ends are 40 apart, the full diameter, so both arc sizes describe a half circle and the
  // sweep direction alone picks the upper one. Its top is at y 12.
  sink->AddArc(D2D1::ArcSegment(D2D1::Point2F(52, 32), D2D1::SizeF(20, 20), 0, D2D1_SWEEP_DIRECTION_CLOCKWISE,
                                D2D1_ARC_SIZE_SMALL));
  sink->EndFigure(D2D1_FIGURE_END_CLOSED);
  // A quadratic hump below it.
  sink->BeginFigure(D2D1::Point2F(12, 40), D2D1_FIGURE_BEGIN_FILLED);
  // The curve reaches halfway to its control point: 40 / 4 + 60 / 2 + 40 / 4 is y 50. The hump
  // therefore fills a box 40 wide and 10 high.
  sink->AddQuadraticBezier(D2D1::QuadraticBezierSegment(D2D1::Point2F(32, 60), D2D1::Point2F(52, 40)));
  sink->EndFigure(D2D1_FIGURE_END_CLOSED);
  ASSERT_EQ(sink->Close(), S_OK);
  UINT32 figures = 0;
  ASSERT_EQ(path->GetFigureCount(&figures), S_OK);
  EXPECT_EQ(figures, 2u);
  Draw([&] { target->FillGeometry(path.Get(), brush.Get()); });
  EXPECT_EQ(At(32, 14), red);
  // Row 36 lies in the gap between the disc's flat side at 32 and the hump's at 40.
  EXPECT_EQ(At(32, 36), clear);
  EXPECT_EQ(At(32, 45), red);
  // Half the disc, and the parabola's two thirds of its box.
  EXPECT_NEAR(Ink(0, 0, 64, 34), 3.14159 * 400 / 2, 3);
  // The two ink windows, rows 0 to 33 and 38 to 63, do not meet, so each area is measured alone:
  // about 628 and 267.
  EXPECT_NEAR(Ink(0, 38, 64, 64), 2.0 / 3 * 40 * 10, 3);
}

TEST_F(Shapes, PathsOpenOnceAndSinkMistakesFailAtClose) {
  ComPtr<ID2D1PathGeometry> path;
  ASSERT_EQ(factory->CreatePathGeometry(path.GetAddressOf()), S_OK);
  UINT32 n = 0;
  EXPECT_EQ(path->GetFigureCount(&n), D2DERR_WRONG_STATE) << "not closed yet";
  ComPtr<ID2D1GeometrySink> sink, second;
  ASSERT_EQ(path->Open(sink.GetAddressOf()), S_OK);
  // The first sink is still open here. The same error after Close, below, shows that closing does
  // not make the path available again.
  EXPECT_EQ(path->Open(second.GetAddressOf()), D2DERR_WRONG_STATE);
  EXPECT_FALSE(second);
  sink->BeginFigure(D2D1::Point2F(0, 0), D2D1_FIGURE_BEGIN_FILLED);
  sink->AddLine(D2D1::Point2F(10, 0));
  sink->AddLine(D2D1::Point2F(10, 10));
  sink->EndFigure(D2D1_FIGURE_END_CLOSED);
  ASSERT_EQ(sink->Close(), S_OK);
  EXPECT_EQ(sink->Close(), D2DERR_WRONG_STATE);
  EXPECT_EQ(path->Open(second.GetAddressOf()), D2DERR_WRONG_STATE) << "a path opens only once";
  ASSERT_EQ(path->GetSegmentCount(&n), S_OK);
  // Only the two AddLine calls count as segments; the side added by closing the figure does not.
  EXPECT_EQ(n, 2u);

  struct Case {
    const char* name;
    std::function<void(ID2D1GeometrySink*)> build;
  };
  // The sink calls have no result to check, so each builder makes its mistake silently and Close
  // has to report it.
  const Case mistakes[] = {
      {"a line before any figure", [](ID2D1GeometrySink* s) { s->AddLine(D2D1::Point2F(1, 1)); }},
      {"a figure begun inside another",
       [](ID2D1GeometrySink* s) {
         s->BeginFigure(D2D1::Point2F(0, 0), D2D1_FIGURE_BEGIN_FILLED);
         s->BeginFigure(D2D1::Point2F(0, 0), D2D1_FIGURE_BEGIN_FILLED);
         // The figure is ended properly so that the second BeginFigure stays the single mistake of
         // this case.
         s->EndFigure(D2D1_FIGURE_END_CLOSED);
       }},
      {"an end without a figure", [](ID2D1GeometrySink* s) { s->EndFigure(D2D1_FIGURE_END_OPEN); }},
      {"a figure left open at Close",
       [](ID2D1GeometrySink* s) { s->BeginFigure(D2D1::Point2F(0, 0), D2D1_FIGURE_BEGIN_FILLED); }},
  };
  for (const Case& c : mistakes) {
    // A new path for each mistake, since a path can be opened once.
    ComPtr<ID2D1PathGeometry> p;
    ASSERT_EQ(factory->CreatePathGeometry(p.GetAddressOf()), S_OK);
    ComPtr<ID2D1GeometrySink> s;
    ASSERT_EQ(p->Open(s.GetAddressOf()), S_OK);
    c.build(s.Get());
    EXPECT_EQ(s->Close(), D2DERR_WRONG_STATE) << c.name;
  }
  // A point that is not a number.
  ComPtr<ID2D1PathGeometry> p;
  ASSERT_EQ(factory->CreatePathGeometry(p.GetAddressOf()), S_OK);
  ComPtr<ID2D1GeometrySink> s;
  ASSERT_EQ(p->Open(s.GetAddressOf()), S_OK);
  s->BeginFigure(D2D1::Point2F(0, 0), D2D1_FIGURE_BEGIN_FILLED);
  s->AddLine(D2D1::Point2F(NAN, 1));
  // Valid calls after the bad point must not hide it: the sink holds on to its error until Close.
  s->AddArc(
      D2D1::ArcSegment(D2D1::Point2F(5, 5), D2D1::SizeF(3, 3), 0, D2D1_SWEEP_DIRECTION_CLOCKWISE, D2D1_ARC_SIZE_SMALL));
  s->EndFigure(D2D1_FIGURE_END_CLOSED);
  EXPECT_EQ(s->Close(), D2DERR_BAD_NUMBER);
  BOOL inside = TRUE;
  // The failed Close leaves its mark on the path, and queries return the same error instead of an
  // answer.
  EXPECT_EQ(p->FillContainsPoint(D2D1::Point2F(0, 0), nullptr, &inside), D2DERR_BAD_NUMBER);
}

TEST_F(Shapes, HitTests) {
  auto circle = Circle(50, 50, 40);
  BOOL hit = FALSE;
  struct Case {
    const char* name;
    D2D1_POINT_2F point;
    float width;
    bool stroke, fill;
  };
  // The circle reaches x 90 and a width of 4 adds 2 either side, so on this row the stroke runs
  // from 88 to 92. That puts 88.1 on it and 92.5 past it.
  const Case cases[] = {
      {"on the outline", {90, 50}, 4, true, true},
      {"just inside half the width", {88.1f, 50}, 4, true, true},
      {"beyond half the width outside", {92.5f, 50}, 4, false, false},
      {"the centre", {50, 50}, 4, false, true},
      {"far away", {200, 200}, 4, false, false},
  };
  for (const Case& c : cases) {
    // The tolerance of 0.25 is passed explicitly here, while later calls use the overload that
    // supplies a default.
    ASSERT_EQ(circle->StrokeContainsPoint(c.point, c.width, nullptr, nullptr, 0.25f, &hit), S_OK);
    // BOOL is an integer, so it is compared with FALSE to get a bool before matching it with the
    // table.
    EXPECT_EQ(hit != FALSE, c.stroke) << c.name;
    ASSERT_EQ(circle->FillContainsPoint(c.point, nullptr, 0.25f, &hit), S_OK);
    EXPECT_EQ(hit != FALSE, c.fill) << c.name;
  }
  // Under a world transform: moved by 100, and the stroke widened with it.
  const D2D1::Matrix3x2F moved =
      D2D1::Matrix3x2F::Scale(2, 2, D2D1::Point2F(50, 50)) * D2D1::Matrix3x2F::Translation(100, 0);
  // The centre (50, 50) stays put under the scale and then moves to (150, 50), a point well
  // outside the untransformed circle.
  ASSERT_EQ(circle->FillContainsPoint(D2D1::Point2F(150, 50), &moved, &hit), S_OK);
  EXPECT_TRUE(hit);
  // The doubled radius puts the outline at x 230. The stroke doubles to 8 wide and reaches 234;
  // left at 4 it would stop at 232 and miss 233.
  ASSERT_EQ(circle->StrokeContainsPoint(D2D1::Point2F(233, 50), 4, nullptr, &moved, &hit), S_OK);
  EXPECT_TRUE(hit) << "3 past the outline of a doubled 4-wide stroke";
  const D2D1::Matrix3x2F flat = D2D1::Matrix3x2F::Scale(0, 1);
  // A zero x scale flattens the circle to a line without area and has no inverse, yet the query
  // succeeds and answers no.
  ASSERT_EQ(circle->FillContainsPoint(D2D1::Point2F(50, 50), &flat, &hit), S_OK);
  EXPECT_FALSE(hit);

  // Alternate groups leave the overlap out of the fill; hollow figures have
  // none but are stroked.
  auto other = Circle(90, 50, 40);
  ID2D1Geometry* both[] = {circle.Get(), other.Get()};
  ComPtr<ID2D1GeometryGroup> group;
  ASSERT_EQ(factory->CreateGeometryGroup(D2D1_FILL_MODE_ALTERNATE, both, 2, group.GetAddressOf()), S_OK);
  // The circles span x 10 to 90 and 50 to 130, so 70 is in both and 20 in the first alone.
  ASSERT_EQ(group->FillContainsPoint(D2D1::Point2F(70, 50), nullptr, &hit), S_OK);
  EXPECT_FALSE(hit);
  ASSERT_EQ(group->FillContainsPoint(D2D1::Point2F(20, 50), nullptr, &hit), S_OK);
  EXPECT_TRUE(hit);
  auto hollow = Path({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, D2D1_FIGURE_BEGIN_HOLLOW, D2D1_FIGURE_END_CLOSED);
  ASSERT_EQ(hollow->FillContainsPoint(D2D1::Point2F(5, 5), nullptr, &hit), S_OK);
  EXPECT_FALSE(hit);
  ASSERT_EQ(hollow->StrokeContainsPoint(D2D1::Point2F(5, 0), 1, nullptr, nullptr, &hit), S_OK);
  EXPECT_TRUE(hit);

  ComPtr<ID2D1PathGeometry> open;
  ComPtr<ID2D1GeometrySink> sink;
  ASSERT_EQ(factory->CreatePathGeometry(open.GetAddressOf()), S_OK);
  ASSERT_EQ(open->Open(sink.GetAddressOf()), S_OK);
  // The sink has not been closed, so the path refuses stroke queries rather than treating itself
  // as empty.
  EXPECT_EQ(open->StrokeContainsPoint(D2D1::Point2F(0, 0), 1, nullptr, nullptr, &hit), D2DERR_WRONG_STATE);
}

TEST_F(Shapes, StrokeStylesDashCapAndJoin) {
  ComPtr<ID2D1StrokeStyle> dashed, round, custom;
  // Flat dash caps keep the dashes at their nominal length, so the ink below can be computed
  // exactly.
  ASSERT_EQ(factory->CreateStrokeStyle(
                D2D1::StrokeStyleProperties(D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT,
                                            D2D1_LINE_JOIN_MITER, 10, D2D1_DASH_STYLE_DASH),
                nullptr, 0, dashed.GetAddressOf()),
            S_OK);
  ASSERT_EQ(factory->CreateStrokeStyle(D2D1::StrokeStyleProperties(D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND), nullptr,
                                       0, round.GetAddressOf()),
            S_OK);
  const FLOAT dashes[] = {1, 3};
  ASSERT_EQ(factory->CreateStrokeStyle(
                D2D1::StrokeStyleProperties(D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT,
                                            D2D1_LINE_JOIN_MITER, 10, D2D1_DASH_STYLE_CUSTOM),
                dashes, 2, custom.GetAddressOf()),
            S_OK);
  // The count is of array entries, on and off lengths together, not of on-off pairs.
  EXPECT_EQ(custom->GetDashesCount(), 2u);

  // Dashes are in stroke widths: 2 on, 2 off at width 2 is 4 on, 4 off.
  Draw([&] { target->DrawLine(D2D1::Point2F(0, 10), D2D1::Point2F(64, 10), brush.Get(), 2, dashed.Get()); });
  EXPECT_EQ(At(1, 10), red);
  EXPECT_EQ(At(5, 10), clear);
  EXPECT_EQ(At(9, 10), red);
  // The period is 8, so 64 holds eight dashes of 4 by 2: 64 pixels of ink.
  EXPECT_NEAR(Ink(0, 0, 64, 64), 64, 1);

  Draw([&] { target->DrawLine(D2D1::Point2F(0, 10), D2D1::Point2F(64, 10), brush.Get(), 2, custom.Get()); });
  EXPECT_NEAR(Ink(0, 0, 64, 64), 64 / 4 * 2, 1);  // a quarter of the line, 2 wide

  // Round caps reach half the width past each end.
  Draw([&] { target->DrawLine(D2D1::Point2F(20, 20), D2D1::Point2F(40, 20), brush.Get(), 8, round.Get()); });
  EXPECT_EQ(At(17, 20), red);
  // The two caps are half discs of radius 4 and make one full disc: 160 + 50.3 is about 210.
  EXPECT_NEAR(Ink(0, 0, 64, 64), 20 * 8 + 3.14159 * 16, 2);

  const FLOAT negative[] = {1, -1};
  ID2D1StrokeStyle* refused = nullptr;
  // Three refusals follow: a negative length, lengths given with a style that is not custom, and a
  // custom style without lengths.
  auto custom_ = D2D1::StrokeStyleProperties();
  custom_.dashStyle = D2D1_DASH_STYLE_CUSTOM;
  EXPECT_EQ(factory->CreateStrokeStyle(custom_, negative, 2, &refused), E_INVALIDARG);
  EXPECT_EQ(factory->CreateStrokeStyle(D2D1::StrokeStyleProperties(), dashes, 2, &refused), E_INVALIDARG)
      << "dashes only with the custom style";
  EXPECT_EQ(factory->CreateStrokeStyle(custom_, nullptr, 0, &refused), E_INVALIDARG);
  // The pointer started null and is shared by the three calls, so this shows that none of them
  // handed out an object.
  EXPECT_EQ(refused, nullptr);
}

TEST_F(Shapes, GeometriesOfAnotherFactoryOrNoneAreRefused) {
  ComPtr<ID2D1Factory> other;
  ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, other.GetAddressOf()), S_OK);
  ComPtr<ID2D1EllipseGeometry> foreign;
  ASSERT_EQ(other->CreateEllipseGeometry(D2D1::Ellipse(D2D1::Point2F(5, 5), 5, 5), foreign.GetAddressOf()), S_OK);
  ID2D1Geometry* members[] = {foreign.Get()};
  ID2D1GeometryGroup* group = nullptr;
  // A geometry belongs to the factory that made it. A foreign member and a null one are told apart
  // by their error codes.
  EXPECT_EQ(factory->CreateGeometryGroup(D2D1_FILL_MODE_WINDING, members, 1, &group), D2DERR_WRONG_FACTORY);
  ID2D1Geometry* none[] = {nullptr};
  EXPECT_EQ(factory->CreateGeometryGroup(D2D1_FILL_MODE_WINDING, none, 1, &group), E_INVALIDARG);
  EXPECT_EQ(group, nullptr);

  // Draw is not used here because it insists that EndDraw succeeds, whereas this frame has to
  // fail.
  target->BeginDraw();
  target->FillGeometry(foreign.Get(), brush.Get());
  EXPECT_EQ(target->EndDraw(), D2DERR_WRONG_FACTORY);
  EXPECT_EQ(Covered(0, 0, 64, 64), 0);
}

}  // namespace
