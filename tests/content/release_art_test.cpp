// The release's art as the programs carry it: nothing blinks that is not meant to (the
// programs leave the VGA's blink on, so a background of 8 or above would blink), every piece
// names the release and its year in a SAUCE record, the intro's windows carry the credits,
// the greets and the info line where the other windows leave them visible, and the tall
// picture has something to see wherever it is scrolled to.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ansi_art.h"
#include "content/intro_backdrop.h"
#include "content/intro_closing.h"
#include "content/intro_title.h"
#include "content/intro_window_a.h"
#include "content/intro_window_b.h"
#include "content/intro_window_c.h"
#include "content/scroller_picture.h"
#include "tests/support/scratch_dir.h"

namespace {
struct Piece {
  const char* file;  // under content/
  std::span<const std::uint8_t> cells;
  int columns, rows;
};

const std::vector<Piece>& pieces() {
  static const std::vector<Piece> all = {
      {"intro/title.ans", intro_title, 80, 25},
      {"intro/backdrop.ans", intro_backdrop, 80, 23},
      {"intro/window_a.ans", intro_window_a, 12, 19},
      {"intro/window_b.ans", intro_window_b, 23, 21},
      {"intro/window_c.ans", intro_window_c, 25, 21},
      {"intro/closing.ans", intro_closing, 80, 25},
      {"scroller/picture.ans", scroller_picture, 80, 64},
  };
  return all;
}

std::vector<std::uint8_t> read_source(const std::string& name) {
  std::ifstream in(std::string(QUERN_SOURCE_DIR) + "/content/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string field(std::span<const std::uint8_t> record, std::size_t at, std::size_t n) {
  std::string s(record.begin() + at, record.begin() + at + n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The words a window shows inside its frame, in the columns [first, last).
std::vector<std::string> words(std::span<const std::uint8_t> cells, int columns, int rows) {
  std::vector<std::string> out;
  for (int y = 0; y < rows; ++y) {
    std::string word;
    for (int x = 0; x <= columns; ++x) {
      std::uint8_t ch = x < columns ? cells[2 * (y * columns + x)] : ' ';
      if (ch < 0x80 && std::isalnum(ch)) {
        word.push_back(static_cast<char>(ch));
      } else if (!word.empty()) {
        out.push_back(word);
        word.clear();
      }
    }
  }
  return out;
}

// Columns of a window that hold a letter or digit.
int last_lettered_column(std::span<const std::uint8_t> cells, int columns, int rows) {
  int last = -1;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x)
      if (std::uint8_t ch = cells[2 * (y * columns + x)]; ch < 0x80 && std::isalnum(ch))
        last = std::max(last, x);
  return last;
}
}  // namespace

TEST(ReleaseArt, NoCellBlinks) {
  for (const Piece& p : pieces()) {
    ASSERT_EQ(p.cells.size(), static_cast<std::size_t>(p.columns) * p.rows * 2) << p.file;
    for (std::size_t i = 1; i < p.cells.size(); i += 2)
      ASSERT_EQ(p.cells[i] & 0x80, 0)
          << p.file << ": the cell at column " << (i / 2) % p.columns + 1 << ", row "
          << (i / 2) / p.columns + 1 << " blinks";
  }
}

TEST(ReleaseArt, EveryPieceCarriesItsSauceRecord) {
  for (const Piece& p : pieces()) {
    std::vector<std::uint8_t> file = read_source(p.file);
    ASSERT_GE(file.size(), 129u) << p.file;
    std::optional<SauceInfo> sauce = read_sauce(file);
    ASSERT_TRUE(sauce) << p.file;
    EXPECT_EQ(sauce->data_type, 1) << p.file;  // character art
    EXPECT_EQ(sauce->file_type, 1) << p.file;  // ANSi
    EXPECT_EQ(sauce->width, p.columns) << p.file;
    EXPECT_EQ(sauce->height, p.rows) << p.file;
    EXPECT_EQ(file[sauce->data_size], 0x1A) << p.file;
    std::span<const std::uint8_t> record(file.end() - 128, file.end());
    std::string title = field(record, 7, 35);
    EXPECT_EQ(title.rfind("quern ", 0), 0u) << p.file << ": " << title;
    EXPECT_NE(title.find("1995"), std::string::npos) << p.file << ": " << title;
    EXPECT_EQ(field(record, 62, 20), "quern") << p.file;
    EXPECT_EQ(field(record, 82, 8).substr(0, 4), "1995") << p.file;
    EXPECT_EQ(record[105] & 1, 0) << p.file << ": marked for iCE colours, shown with blink";
    // What the file holds is what the program carries.
    ArtCells art;
    ASSERT_EQ(parse_ansi_art(file, p.columns, p.rows, art), "") << p.file;
    EXPECT_TRUE(std::equal(art.cells.begin(), art.cells.end(), p.cells.begin())) << p.file;
  }
}

namespace {
// Four-digit numbers that read as years (19xx, 20xx) in a text.
std::vector<std::string> years_in(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
    auto digit = [&](std::size_t k) {
      return k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]));
    };
    if ((i > 0 && digit(i - 1)) || digit(i + 4)) continue;
    if (digit(i) && digit(i + 1) && digit(i + 2) && digit(i + 3) &&
        (text.compare(i, 2, "19") == 0 || text.compare(i, 2, "20") == 0))
      out.push_back(text.substr(i, 4));
  }
  return out;
}
}  // namespace

TEST(ReleaseArt, OneYearForTheWholeRelease) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const Piece& p : pieces()) {
    std::string shown;
    for (std::size_t i = 0; i < p.cells.size(); i += 2) {
      shown.push_back(static_cast<char>(p.cells[i]));
      if ((i / 2 + 1) % p.columns == 0) shown.push_back('\n');
    }
    texts.emplace_back(p.file, shown);
  }
  std::vector<std::uint8_t> credits = read_source("storyview/credits.txt");
  ASSERT_FALSE(credits.empty());
  texts.emplace_back("storyview/credits.txt", std::string(credits.begin(), credits.end()));
  int mentions = 0;
  for (const auto& [name, text] : texts)
    for (const std::string& year : years_in(text)) {
      EXPECT_EQ(year, "1995") << name;
      ++mentions;
    }
  EXPECT_GE(mentions, 3);  // the title, the closing screen and the credits say it
}

// The words of a window joined by single spaces, row after row.
std::string text_of(std::span<const std::uint8_t> cells, int columns, int rows) {
  std::string joined;
  for (const std::string& w : words(cells, columns, rows))
    joined += (joined.empty() ? "" : " ") + w;
  return joined;
}

TEST(ReleaseArt, TheWindowsSayWhoMadeItWhomItGreetsAndWhatItIs) {
  // Window B ends its slide at column 30 and window A covers columns 52 on, so B's columns
  // from 22 are hidden then; window C, at column 35, is covered from its column 17. Both sit
  // inside their frames (the last column is the frame).
  EXPECT_LT(last_lettered_column(intro_window_b, 23, 21), 22);
  EXPECT_LT(last_lettered_column(intro_window_c, 25, 21), 17);
  EXPECT_LT(last_lettered_column(intro_window_a, 12, 19), 12);
  // The credits: every handle with its role, in the release's order.
  std::string credits = text_of(intro_window_b, 23, 21);
  std::size_t from = 0;
  for (const char* entry :
       {"Vetch code", "Knapweed code", "Rushlight music", "Teasel art", "Sallow words"}) {
    std::size_t at = credits.find(entry, from);
    EXPECT_NE(at, std::string::npos) << entry << " in: " << credits;
    if (at != std::string::npos) from = at;
  }
  // The greets: every group and board.
  std::string greets = text_of(intro_window_c, 25, 21);
  for (const char* name : {"Hollowmoor", "Sixpence BBS", "the Vellum crew", "Larkspur", "Ninefold",
                           "Cinder Row", "Marram", "Owlbarrow BBS"})
    EXPECT_NE(greets.find(name), std::string::npos) << name << " in: " << greets;
  // The info window: the release's info line, word for word.
  EXPECT_NE(text_of(intro_window_a, 12, 19)
                .find("quern is a text mode art release an intro a door story a mouse story "
                      "and a tall picture Call the board read the stories let the stone turn"),
            std::string::npos)
      << text_of(intro_window_a, 12, 19);
}

TEST(ReleaseArt, EveryBandOfTheTallPictureHasSomethingToSee) {
  // Scrolled through, no screenful of the picture is an empty sky: in every band of 8 rows,
  // under half of the cells show plain black.
  constexpr int columns = 80, rows = 64, band = 8;
  for (int top = 0; top + band <= rows; ++top) {
    int black = 0;
    for (int y = top; y < top + band; ++y)
      for (int x = 0; x < columns; ++x) {
        std::uint8_t ch = scroller_picture[2 * (y * columns + x)];
        std::uint8_t a = scroller_picture[2 * (y * columns + x) + 1];
        bool blank = ch == ' ' || ch == 0 || ch == 0xFF;
        black += blank ? (a >> 4 & 7) == 0 : ch == 0xDB ? (a & 15) == 0 : (a & 0x7F) == 0;
      }
    EXPECT_LT(black, columns * band / 2) << "rows " << top + 1 << " to " << top + band;
  }
}

// The preview draws what the VGA shows with blink on: a cell with the blink bit gets a second
// picture for the frames in which it is dark, and art without one gets none.
TEST(ReleaseArt, ThePreviewShowsBlinkingCells) {
  const std::string tool = std::string(QUERN_BINARY_DIR) + "/content/quern_render_art";
  ScratchDir scratch("preview");
  const std::string dir = scratch.path().string() + "/";
  auto render = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + name + ".ans", std::ios::binary) << text;
    std::string command =
        "'" + tool + "' --columns 4 --rows 1 '" + dir + name + ".ans' '" + dir + name + ".png'";
    return std::system(command.c_str());
  };
  ASSERT_EQ(render("steady", "\x1b[0;1;33;44mab\x1b[0mcd"), 0);
  EXPECT_TRUE(std::ifstream(dir + "steady.png").good());
  EXPECT_FALSE(std::ifstream(dir + "steady-blink-off.png").good());
  ASSERT_EQ(render("blinking", "\x1b[0;5;1;33;44mab\x1b[0mcd"), 0);
  std::ifstream on(dir + "blinking.png", std::ios::binary),
      off(dir + "blinking-blink-off.png", std::ios::binary);
  ASSERT_TRUE(on.good() && off.good());
  std::string a((std::istreambuf_iterator<char>(on)), {}),
      b((std::istreambuf_iterator<char>(off)), {});
  EXPECT_NE(a, b);
}
