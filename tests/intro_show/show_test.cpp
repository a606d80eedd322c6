// The intro's screen show at exact retrace counts: window placement, the scene frames, the
// slide one frame per retrace, and the length of the whole show.
#include "intro/show.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/chips/vga.h"
#include "screenfx/screenfx.h"
#include "tests/support/test_machine.h"

namespace {

// The probe takes this character together with window B's own attribute byte as the sign of where
// B stands on row 1.
constexpr std::uint8_t CORNER = 0xC9;  // window B's top-left corner
// Colour text memory as the machine's address space sees it: 80 x 25 cells, each a character byte
// followed by its attribute byte, 4000 bytes in all.
constexpr std::uint32_t TEXT_BASE = 0xB8000;

// Bytes count up from the seed and wrap after 255. With seed 1 the first cell is 1, 2, so a drawn
// window leaves non-zero bytes in a cleared frame.
std::vector<std::uint8_t> pattern(int w, int h, std::uint8_t seed) {
  std::vector<std::uint8_t> cells(static_cast<std::size_t>(w * h * 2));
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>(seed + i);
  return cells;
}

// A view into the frame, not a copy, so the frame must outlive it. Row 1, column 30 begins at byte
// (80 + 30) * 2 = 220.
std::span<const std::uint8_t> cell(const intro::show::FrameBuffer& f, int row, int column) {
  return std::span<const std::uint8_t>(f).subspan((row * 80 + column) * 2, 2);
}

// The stride is the image's own width, not the screen's 80: row 1 of a 23-column image starts at
// cell 23.
std::span<const std::uint8_t> image_cell(const intro::show::TextImage& img, int row, int column) {
  return img.cells.subspan((row * img.columns + column) * 2, 2);
}

// The four-iterator form also compares the lengths, so a short span is unequal instead of being
// read past its end.
bool same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Calls back shortly after every retrace begins, as the display would show the frame.
class RetraceProbe : public Device {
 public:
  RetraceProbe(Machine& m, std::function<void(std::uint64_t frame)> seen)
      : machine_(m), seen_(std::move(seen)) {
    // Set before the device is registered, so next_event() already has a retrace to name. Counting
    // starts with the one after the current frame.
    frame_ = Vga::frame_at(m.now()) + 1;
    events_ = machine_.add_device(this);
  }
  VirtualTime next_event() const override { return Vga::retrace_start(frame_) + LOOK_AFTER; }
  // The callback gets the number of the frame being looked at; the increment then makes
  // next_event() name the following retrace.
  void on_event(VirtualTime) override { seen_(frame_++); }

 private:
  static constexpr VirtualTime LOOK_AFTER = 200'000;  // 0.2 ms: the copy is long done
  Machine& machine_;
  std::function<void(std::uint64_t)> seen_;
  std::uint64_t frame_;
  DeviceRegistration events_;
};

}  // namespace

TEST(ShowWindows, DrawWholeOrNotAtAll) {
  TestMachine m;
  struct Case {
    int x, y, w, h;
    bool drawn;
  };
  // A window that would cross the right or bottom edge leaves the frame untouched instead of being
  // clipped. Each refused case is one cell too far: 68 + 12 = 80 fits and 69 + 12 = 81 does not; 6
  // + 19 = 25 fits and 7 + 19 = 26 does not.
  constexpr Case cases[] = {
      {68, 0, 12, 19, true}, {69, 0, 12, 19, false}, {0, 6, 12, 19, true},   {0, 7, 12, 19, false},
      {0, 0, 80, 25, true},  {57, 4, 23, 21, true},  {58, 4, 23, 21, false},
  };
  for (const Case& c : cases) {
    intro::show::FrameBuffer frame{};
    std::vector<std::uint8_t> cells = pattern(c.w, c.h, 1);
    intro::show::draw_window(c.x, c.y, c.w, c.h, cells, frame);
    bool any = std::any_of(frame.begin(), frame.end(), [](std::uint8_t b) { return b != 0; });
    EXPECT_EQ(any, c.drawn) << c.x << "," << c.y;
    if (c.drawn) {
      // The two opposite corners fix both the position and the row stride of the copy.
      EXPECT_TRUE(same(cell(frame, c.y, c.x), std::span(cells).subspan(0, 2)));
      EXPECT_TRUE(same(cell(frame, c.y + c.h - 1, c.x + c.w - 1),
                       std::span(cells).subspan(cells.size() - 2)));
    }
  }
}

TEST(ShowScene, BackdropWindowsAndBlackBottomRows) {
  TestMachine m;
  intro::show::FrameBuffer frame;
  // Filled with a non-zero value so that the black rows below can only come from compose_scene()
  // writing them.
  frame.fill(0xAA);
  intro::show::TextImage b = intro::show::show_image(intro::show::ShowImage::window_b);
  intro::show::TextImage a = intro::show::show_image(intro::show::ShowImage::window_a);
  intro::show::TextImage backdrop = intro::show::show_image(intro::show::ShowImage::backdrop);
  intro::show::compose_scene(b, 30, frame);
  // Rows 23 and 24 are bytes 3680 to 3999, below the 23 rows of the backdrop.
  for (std::size_t i = 23 * 160; i < frame.size(); ++i) ASSERT_EQ(frame[i], 0) << i;
  EXPECT_TRUE(same(cell(frame, 0, 40), image_cell(backdrop, 0, 40)));  // above the windows
  EXPECT_TRUE(same(cell(frame, 1, 30), image_cell(b, 0, 0)));
  EXPECT_TRUE(same(cell(frame, 1, 52), image_cell(b, 0, 22)));  // row 1: A starts on row 2
  EXPECT_TRUE(same(cell(frame, 2, 52), image_cell(a, 0, 0)));   // A covers B
  // Guards the check above it: if A and B held the same cell here, finding A's would not show
  // which window is on top.
  EXPECT_FALSE(same(image_cell(a, 0, 0), image_cell(b, 1, 22)));
  // A's last cell: its corner at row 2, column 52 plus 18 rows and 11 columns.
  EXPECT_TRUE(same(cell(frame, 20, 63), image_cell(a, 18, 11)));
  EXPECT_TRUE(same(cell(frame, 21, 52), image_cell(b, 20, 22)));  // below A: B again
  EXPECT_TRUE(same(cell(frame, 5, 70), image_cell(backdrop, 5, 70)));
}

TEST(ShowImages, SizesInTheirStoredOrder) {
  TestMachine m;
  struct Case {
    intro::show::ShowImage image;
    int columns, rows;
  };
  constexpr Case cases[] = {
      {intro::show::ShowImage::window_b, 23, 21}, {intro::show::ShowImage::window_c, 25, 21},
      {intro::show::ShowImage::title, 80, 25},    {intro::show::ShowImage::backdrop, 80, 23},
      {intro::show::ShowImage::window_a, 12, 19}, {intro::show::ShowImage::closing, 80, 25}};
  for (const Case& c : cases) {
    // Found without its namespace through the type of its argument.
    intro::show::TextImage img = show_image(c.image);
    EXPECT_EQ(img.columns, c.columns);
    EXPECT_EQ(img.rows, c.rows);
    EXPECT_EQ(img.cells.size(), static_cast<std::size_t>(c.columns * c.rows * 2));
  }
}

TEST(ShowRun, SlidesOneColumnPerRetraceAndLasts1014Retraces) {
  TestMachine m;
  screenfx::screenfx_init();
  Vga& vga = m.pc().vga;
  // A copy taken before the show runs, since the fades change the palette that it is compared with
  // at the end.
  const auto start_palette = vga.dac();
  intro::show::TextImage b = intro::show::show_image(intro::show::ShowImage::window_b);
  intro::show::TextImage a = intro::show::show_image(intro::show::ShowImage::window_a);
  struct Seen {
    std::uint64_t frame;
    int b_column;  // -1: window B's corner is not on row 1
    bool a_over_b_at_52;
    bool bottom_rows_black;
  };
  std::vector<Seen> seen;
  std::vector<std::uint64_t> title_frames;
  const intro::show::TextImage title = show_image(intro::show::ShowImage::title);
  // Runs while run_screen_show() lets machine time pass, and adds one entry to seen for each
  // retrace. It only records; the checks come after the show has returned.
  RetraceProbe probe(*m, [&](std::uint64_t frame) {
    const std::uint8_t* screen = m->host_ptr(TEXT_BASE);
    if (std::equal(title.cells.begin(), title.cells.end(), screen)) title_frames.push_back(frame);
    Seen s{frame, -1, false, true};
    for (int c = 0; c < 80; ++c)
      if (screen[(80 + c) * 2] == CORNER && screen[(80 + c) * 2 + 1] == b.cells[1]) s.b_column = c;
    // Looks at the character at row 2, column 52, where A's first cell belongs, while B passes
    // underneath.
    s.a_over_b_at_52 = screen[(2 * 80 + 52) * 2] == a.cells[0];
    for (int i = 23 * 160; i < 4000; ++i)
      if (screen[i] != 0) s.bottom_rows_black = false;
    seen.push_back(s);
  });

  const std::uint64_t first_frame = Vga::frame_at(m->now());
  intro::show::run_screen_show();
  const std::uint64_t last_frame = Vga::frame_at(m->now());
  EXPECT_EQ(last_frame - first_frame, 1014u);

  // The title is up through its fade-in and its hold.
  ASSERT_FALSE(title_frames.empty());
  // 64 retraces of fade and 420 of hold make 484. This is a lower bound, so further frames with
  // the title up do not fail it.
  EXPECT_GE(title_frames.size(), 64u + 420u);

  // Window B at column 0, then columns 0..30 in 31 successive retraces, then held.
  std::size_t at = 0;
  while (at < seen.size() && seen[at].b_column != 1) ++at;
  // Keeps the loop below inside the record, and stops here if column 1 was never seen.
  ASSERT_LT(at + 30, seen.size());
  for (int k = 1; k <= 30; ++k) {
    // Column 1 is at index at, so column k is k - 1 entries later, and its frame number must be as
    // far on.
    const Seen& s = seen[at + k - 1];
    EXPECT_EQ(s.b_column, k);
    EXPECT_EQ(s.frame, seen[at].frame + k - 1) << "one frame per retrace";
    EXPECT_TRUE(s.bottom_rows_black);
    EXPECT_TRUE(s.a_over_b_at_52) << "window A on top at column " << k;
  }
  EXPECT_EQ(seen[at - 1].b_column, 0);
  // The slide's frame at column 30 is held for 23 retraces before window C replaces B.
  int held = 0;
  // Starts at the entry for column 30 itself, so the count is that frame plus the 23 it is held
  // for.
  for (std::size_t i = at + 29; i < seen.size() && seen[i].b_column == 30; ++i) ++held;
  EXPECT_EQ(held, 1 + 23);

  // The closing screen stays, in the palette the show started with.
  intro::show::TextImage closing = intro::show::show_image(intro::show::ShowImage::closing);
  EXPECT_TRUE(std::equal(closing.cells.begin(), closing.cells.end(), m->host_ptr(TEXT_BASE)));
  EXPECT_EQ(vga.dac(), start_palette);
}
