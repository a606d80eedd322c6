// The door's string, number and screen helpers, and the language texts and formatters.
#include "door/text_utils.h"

#include <gtest/gtest.h>

#include "door/lang.h"
#include "platform/runtime/crt.h"
#include "tests/support/door_rig.h"

using namespace door;

// A negative number is shown as 0, and padding never shortens a text. "C:" gets no backslash,
// since that would turn the drive's current folder into its root. Trimming also takes tabs, zero
// bytes and 0xFF, so the text is built with its length. Upper case covers the DOS letters above
// 0x7F too.
TEST(DoorText, NumbersPaddingTrimmingAndCase) {
  EXPECT_EQ(num_to_str(0), "0");
  EXPECT_EQ(num_to_str(-5), "0");
  EXPECT_EQ(num_to_str(65535), "65535");
  EXPECT_EQ(pad_left("7", 2, '0'), "07");
  EXPECT_EQ(pad_right("abc", 2), "abc");
  EXPECT_EQ(pad_left("abc", 5), "  abc");
  EXPECT_EQ(add_backslash("C:"), "C:");
  EXPECT_EQ(add_backslash(" C:\\DOOR "), "C:\\DOOR\\");
  EXPECT_EQ(add_backslash(""), "");
  EXPECT_EQ(trim(std::string("\t\0 x \xff", 6)), "x");
  EXPECT_EQ(upcase_str("abz\x81\x87\xa4{"), "ABZ\x9A\x80\xA5{");
  EXPECT_EQ(last_char(""), '\0');
}

// In hex, a bad digit counts as 0 ("G1" is 1) and the last two digits are what remains ("123" is
// 0x23). In decimal, one stray character or a number out of range makes the whole result 0.
TEST(DoorText, HexAndDecimalReading) {
  struct Case {
    const char* text;
    int hex;
  } cases[] = {{"1f", 31}, {"G1", 1}, {"123", 0x23}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(hex_to_byte(c.text), c.hex) << c.text;
  EXPECT_EQ(byte_to_hex(0xC3), "C3");
  EXPECT_EQ(text_to_int(" 42 "), 42);
  EXPECT_EQ(text_to_int("4x"), 0);
  EXPECT_EQ(text_to_int("-17"), -17);
  EXPECT_EQ(text_to_int("99999999999"), 0);
}

// The times come from the values set in the rig. Single digits get a leading zero, and the date is
// month, day and two-digit year.
TEST(DoorText, ClockTextsComeFromDos) {
  DoorRig rig("clock");
  rig.dos->hour = 9;
  rig.dos->minute = 5;
  rig.dos->second = 7;
  rig.dos->hundredths = 3;
  EXPECT_EQ(time_string(false, false), "09:05");
  EXPECT_EQ(time_string(true, false), "09:05:07");
  EXPECT_EQ(time_string(true, true), "09:05:07.03");
  rig.dos->year = 2026;
  rig.dos->month = 1;
  rig.dos->day = 4;
  EXPECT_EQ(date_string(), "01-04-26");
}

// screen_write_at counts columns and rows from 0, the rig's checks from 1. From column 70, 10 of
// the 20 letters fit and the rest do not wrap. Row 25 is the 26th, and the run ends with code 255.
TEST(DoorText, ScreenWriteAtCutsAtTheRightEdgeAndAnOffScreenRowIsARunTimeError) {
  DoorRig rig("screen_write");
  rig.run([] {
    crt_set_text_attr(0x1E);
    screen_write_at(70, 0, "ABCDEFGHIJKLMNOPQRST");
  });
  EXPECT_EQ(rig.screen_row(1).substr(70), "ABCDEFGHIJ");
  EXPECT_EQ(rig.attr_at(71, 1), 0x1E);
  EXPECT_EQ(rig.run([] { screen_write_at(0, 25, "x"); }), 255);
}

TEST(DoorLang, BuiltInTextsFormatsAndFlags) {
  // The language data is shared by the tests, so any file still open is dropped to get at the
  // built-in texts.
  lang_close();
  EXPECT_EQ(lang_text(68), "YN= Continue? [Yes/no/=]");
  EXPECT_EQ(lang_text(473), "");
  struct Case {
    const char* date;
    std::uint8_t format;
    const char* shown;
  } cases[] = {{"12-25-97", 1, "25-12-97 "}, {"12-25-97", 2, "12-25-97 "},
               {"12-25-97", 3, "97-12-25 "}, {"12-25-97", 4, "25-Dec-97"},
               {"12-25-97", 9, "25-Dec-97"}, {"13-01-97", 1, "Invalid  "},
               {"", 4, "Invalid  "},         {"01-32-97", 4, "Invalid  "}};
  // Dates come in as month-day-year and go out nine characters wide, padded if shorter. An unknown
  // format such as 9 gives the same as 4.
  for (const Case& c : cases) EXPECT_EQ(format_date(c.date, c.format), c.shown) << c.date;
  EXPECT_EQ(flags_to_string(0), "--------");
  // Bit 0 is the leftmost place: 5 has bits 0 and 2 set, so the first and third places show an X.
  EXPECT_EQ(flags_to_string(5), "X-X-----");
  EXPECT_EQ(flags_to_string(128), "-------X");
}

namespace {
// A language file built in code: index words, then each entry's attribute and text.
std::vector<std::uint8_t> language_file(
    const std::vector<std::pair<std::uint8_t, std::string>>& entries) {
  // The index takes one word in front and one for each entry. Entry 1 has its word at offset 2,
  // and the texts follow the index directly.
  std::size_t offset = 2 + 2 * entries.size();
  std::vector<std::uint8_t> b(offset, 0);
  std::vector<std::size_t> offsets;
  for (const auto& [attr, text] : entries) {
    offsets.push_back(b.size());
    b.push_back(attr);
    b.insert(b.end(), text.begin(), text.end());
  }
  // For offset 300 the word 300 gives 299, one short, so w goes up to 301, and 301 - 1 is 300.
  for (std::size_t n = 0; n < entries.size(); ++n) {
    // The stored word is the offset plus the word's own high byte, so w - (w >> 8) gives it back.
    std::uint16_t w = static_cast<std::uint16_t>(offsets[n]);
    while (static_cast<std::size_t>(w - (w >> 8)) < offsets[n]) ++w;
    put_u16_at(b, 2 + 2 * n, w);
  }
  return b;
}
}  // namespace

// An entry's attribute becomes a colour code in front of its text: 0x1E is `A30:. Zero bytes and
// 0xFF at the end are dropped, so entry 41 is left with its colour alone. The built-in text is
// used for an entry that has neither colour nor text.
TEST(DoorLang, EntriesFromTheHostsFile) {
  DoorRig rig("lang");
  std::vector<std::pair<std::uint8_t, std::string>> entries{
      {0, "First"},
      {0, ""},
      {0x1E, std::string("Trailing\0\xff\0", 11)},
      {0x0C, "Hello\xff world"},
      {0, "Last one"}};
  // Fills entries 6 to 39 with empty ones, so that the next two get the numbers 40 and 41.
  entries.resize(39);
  entries.push_back({0x0E, ""});                        // 40, built in "minutes"
  entries.push_back({0x0B, std::string("\xff\0", 2)});  // 41
  rig.write_file("ENGLISH.RAL", language_file(entries));
  rig.run([] {
    ASSERT_TRUE(lang_open("ENGLISH.RAL"));
    EXPECT_EQ(lang.count, 41);
    EXPECT_EQ(lang_text(1), "First");
    EXPECT_EQ(lang_text(2), "N No") << "an empty entry falls back to the built-in text";
    EXPECT_EQ(lang_text(3), "`A30:Trailing");
    EXPECT_EQ(lang_text(4), "Hello\xff `A12:world")
        << "a 255 moves the code behind the first blank";
    EXPECT_EQ(lang_text(5), "Last one");
    EXPECT_EQ(lang_text(6), "") << "empty, and no built-in text";
    EXPECT_EQ(lang_text(40), "`A14:") << "a coloured empty entry is its colour alone";
    EXPECT_EQ(lang_text(41), "`A11:");
    EXPECT_EQ(lang_text(42), "") << "past the file's count and no built-in text";
    EXPECT_EQ(lang_text(37).substr(0, 5), "Sorry");
  });
}

// Offset 4 is the index word of entry 2. Entry 1 comes out empty as well, although its own offset
// is good.
TEST(DoorLang, AnIndexPointingPastTheEndGivesAnEmptyTextNotACrash) {
  std::vector<std::uint8_t> b = language_file({{0, "One"}, {0, "Two"}});
  put_u16_at(b, 4, 0xFFF0);
  // Set directly, without lang_open, so lang_close at the end must clear it again for the tests
  // that follow.
  lang.bytes = b;
  lang.count = 2;
  EXPECT_EQ(lang_text(1), "");
  EXPECT_EQ(lang_text(2), "");
  lang_close();
}

TEST(DoorText, DesqviewGivesItsShadowScreenAndTakesTheTimeSlice) {
  for (bool dv : {false, true}) {
    DoorRig rig("desqview");
    rig.machine.reset();
    rig.config.desqview = dv;
    rig.machine.emplace(rig.config);
    rig.dos.emplace(**rig.machine);
    rig.run([&] {
      detect_multitasker();
      EXPECT_EQ(desqview, dv);
      if (dv)
        EXPECT_NE(screen_segment, 0xB800) << "the window's shadow buffer";
      else
        EXPECT_EQ(screen_segment, 0xB800);
      // Nothing is checked afterwards; the call has to come back both with and without DESQview.
      give_up_time_slice();
    });
  }
}
