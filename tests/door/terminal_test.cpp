// Colour changes, cursor moves and clear screens as the caller's terminal gets them.
#include "door/terminal.h"

#include <gtest/gtest.h>

#include "door/clear_screen.h"
#include "door/door_init.h"
#include "door/door_state.h"
#include "door/exitinfo_file.h"
#include "door/key_input.h"
#include "door/key_wait.h"
#include "door/status_bar.h"
#include "door_mode.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/dos_calls.h"
#include "tests/support/door_rig.h"

using namespace door;

// An attribute byte holds the foreground in bits 0-3 (bit 3 is bold), the background in bits 4-6
// and blink in bit 7. Parameters can be added one by one, but bold or blink going off takes a 0
// first, and that also drops the colours. So 0x1F to 0x13 sends 0;36;44: the blue background is
// sent again although it did not change.
TEST(AnsiColour, ShortestSgrFromTheKnownAttribute) {
  struct Case {
    std::uint8_t from, to;
    const char* sent;
  } cases[] = {
      {0x07, 0x1E, "\x1b[1;33;44m"},  // yellow on blue
      {0x1E, 0x07, "\x1b[0m"},        // bold off: reset, and white on black is the reset state
      {0x07, 0x07, ""},
      {0x07, 0x01, "\x1b[34m"},
      {0x07, 0x87, "\x1b[5m"},
      {0x87, 0x07, "\x1b[0m"},
      {0x8F, 0x0F, "\x1b[0;1m"},
      {0x0C, 0x4C, "\x1b[41m"},
      {0x1F, 0x13, "\x1b[0;36;44m"},
  };
  // The unary plus turns the byte into an int, so a failure prints its hex value and not a
  // character.
  for (const Case& c : cases)
    EXPECT_EQ(ansi_colour_sequence(c.from, c.to), c.sent) << std::hex << +c.from << "->" << +c.to;
}

// Code 1 carries the colour without the blink bit and leaves blink off; code 2 switches blink on.
// So 0x07 to 0x9E takes both, in that order: 0x1E first, then blink.
TEST(AvatarColour, AttributeAndBlinkCodes) {
  EXPECT_EQ(avatar_colour_sequence(0x07, 0x1E), std::string("\x16\x01\x1e", 3));
  EXPECT_EQ(avatar_colour_sequence(0x1E, 0x9E), std::string("\x16\x02", 2)) << "blink on alone";
  EXPECT_EQ(avatar_colour_sequence(0x9E, 0x1E), std::string("\x16\x01\x1e", 3)) << "blink off";
  EXPECT_EQ(avatar_colour_sequence(0x07, 0x9E), std::string("\x16\x01\x1e\x16\x02", 5));
  EXPECT_EQ(avatar_colour_sequence(0x07, 0x07), "");
}

// The absolute and the relative move are both candidates. From 1,1 to 1,5, "[5H" and "[4B" are
// equally long and the absolute one wins; from 10,7 to 13,7, "[3C" beats "[7;13H". A row or column
// of 1 may be left out, hence "[H" and "[;7H".
TEST(AnsiGoto, ShortestCandidateFirstOfEqualLength) {
  struct Case {
    int fx, fy, x, y;
    const char* sent;
  } cases[] = {
      {1, 1, 1, 5, "\x1b[5H"},   {10, 7, 13, 7, "\x1b[3C"},     {20, 12, 20, 11, "\x1b[1A"},
      {5, 5, 1, 1, "\x1b[H"},    {5, 5, 7, 1, "\x1b[;7H"},      {30, 10, 20, 10, "\x1b[10D"},
      {3, 3, 3, 20, "\x1b[17B"}, {2, 2, 40, 20, "\x1b[20;40H"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ansi_goto_sequence(c.fx, c.fy, c.x, c.y), c.sent)
        << c.fx << "," << c.fy << "->" << c.x << "," << c.y;
}

// A neighbouring cell takes two bytes. Any further move here is the four-byte form, which gives
// the row before the column: 10,12 goes out as 0x0c 0x0a.
TEST(AvatarGoto, OneStepMovesAndTheAbsoluteMove) {
  EXPECT_EQ(avatar_goto_sequence(5, 5, 5, 6), std::string("\x16\x04", 2));
  EXPECT_EQ(avatar_goto_sequence(5, 5, 5, 4), std::string("\x16\x03", 2));
  EXPECT_EQ(avatar_goto_sequence(5, 5, 6, 5), std::string("\x16\x06", 2));
  EXPECT_EQ(avatar_goto_sequence(5, 5, 4, 5), std::string("\x16\x05", 2));
  EXPECT_EQ(avatar_goto_sequence(5, 5, 10, 12), std::string("\x16\x08\x0c\x0a", 4));
}

TEST(DoorTerminal, ColourAndGotoReachTheCallerAndTheLocalScreen) {
  DoorRig rig("terminal_ansi");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    // Both records are set to the same start: the bytes sent depend on what the caller is known to
    // show, the local screen on its own attribute. From 0x07, colour 14 gives 0x0E and background
    // 1 then gives 0x1E, each sent as its own change.
    door_set_sent_attr(0x07);
    crt_set_text_attr(0x07);
    door_text_colour(14);
    door_text_background(1);
    EXPECT_EQ(crt_text_attr(), 0x1E);
    door_text_colour(14);  // the colour the caller has already
    crt_goto_xy(1, 1);
    door_goto_xy(1, 5);
    EXPECT_EQ(crt_where_y(), 5);
    door_goto_xy(1, 5);  // already there
    write_stdout("Hi");
  });
  // The door ends in yellow on blue: the exit puts the caller's terminal back to plain.
  EXPECT_EQ(rig.fossil->sent, "\x1b[1;33m\x1b[44m\x1b[5HHi\x1b[0m");
  EXPECT_EQ(rig.screen_row(5).substr(0, 2), "Hi");
  EXPECT_EQ(rig.attr_at(1, 5), 0x1E);
}

// A plain caller understands no cursor codes, so a move is spelled out in characters. From 5,3 to
// 3,4 it is a line end and two spaces; on to column 6 it is three more. That makes the five spaces
// expected below, and the colour call adds nothing.
TEST(DoorTerminal, PlainCallerMovesWithLineEndsSpacesAndBackspacesOnlyForward) {
  DoorRig rig("terminal_plain");
  rig.run([&] {
    enter_door_mode(Terminal::plain);
    crt_goto_xy(5, 3);
    door_goto_xy(3, 4);
    EXPECT_EQ(crt_where_x(), 3);
    EXPECT_EQ(crt_where_y(), 4);
    door_goto_xy(6, 1);  // above: the row stays
    EXPECT_EQ(crt_where_y(), 4);
    door_text_colour(12);
  });
  EXPECT_EQ(rig.fossil->sent, "\r\n     ");
  EXPECT_EQ(rig.fossil->sent.find('\x1b'), std::string::npos);
}

// The limits hold for the caller as well as for the local cursor: row 25 is sent as row 23. In the
// second move 90,24 becomes 80,23, so the row no longer differs and 79 columns to the right are
// enough.
TEST(DoorTerminal, WhileTheBarIsUpMovesStopAtRow23) {
  DoorRig rig("terminal_bar");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    status_bar_show(1);
    crt_goto_xy(1, 1);
    door_goto_xy(1, 25);
    EXPECT_EQ(crt_where_y(), 23);
    door_goto_xy(90, 24);
    EXPECT_EQ(crt_where_x(), 80);
    EXPECT_EQ(crt_where_y(), 23);
  });
  EXPECT_EQ(rig.fossil->sent, "\x1b[23H\x1b[79C");
}

// The clear first sends a colon and wipes it with backspace, space, backspace. Then come the
// colour and the terminal's own clear code; the ANSI clear is followed by an explicit cursor home.
TEST(DoorTerminal, ClearScreenLeavesBothSidesCyanOnBlack) {
  struct Case {
    Terminal t;
    std::string sent;
  } cases[] = {{Terminal::ansi, ":\b \b\x1b[0;36m\x1b[2J\x1b[H"},
               {Terminal::avatar, std::string(":\b \b\x16\x01\x03\x0c", 8)},
               {Terminal::plain, std::string(":\b \b\x0c", 5)}};  // no AVATAR codes
  // Each call ends with the terminal's plain attributes put back (none for a plain caller).
  const std::string reset[] = {"\x1b[0m", std::string("\x16\x01\x07", 3), ""};
  // Walks the reset table in step with the cases, so both must keep the same order.
  std::size_t i = 0;
  for (const Case& c : cases) {
    DoorRig rig("terminal_clear");
    rig.run([&] {
      enter_door_mode(c.t);
      // White on red differs from the expected 0x03, so the check below proves that the clear
      // changed the local colour.
      crt_set_text_attr(0x4F);
      door_clear_screen();
      EXPECT_EQ(crt_text_attr(), 0x03);
      EXPECT_EQ(door_sent_attr(), 0x03);
    });
    EXPECT_EQ(rig.fossil->sent, c.sent + reset[i++]);
  }
}

// The number is decimal: 30 is 0x1E, yellow on blue. The letter may be in either case, and a code
// that is cut is held until the next write completes it. What cannot be a code passes through as
// text: another letter, a number too big for a byte, or no digits at all.
TEST(DoorTerminal, InlineColourCodesInTheOutputBecomeColourChanges) {
  DoorRig rig("terminal_codes");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    door_set_sent_attr(0x07);
    crt_set_text_attr(0x07);
    crt_goto_xy(1, 1);
    write_stdout("a`A30:b`a");  // the second code is cut between two writes
    write_stdout("7:c `x `A999: `A:");
  });
  EXPECT_EQ(rig.fossil->sent, "a\x1b[1;33;44mb\x1b[0mc `x `A999: `A:");
  EXPECT_EQ(rig.screen_row(1).substr(0, 16), "abc `x `A999: `A");
}

TEST(DoorTerminal, HalfACodeIsShownOnceTheDoorWaitsForAKeyOrEnds) {
  DoorRig rig("terminal_half_code");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    crt_goto_xy(1, 1);
    write_stdout("Press `");
    // The result does not matter here. Asking for a key is what releases the held backquote, so
    // that a prompt is complete before the caller has to answer it.
    door_key_pressed();
  });
  EXPECT_EQ(rig.fossil->sent, "Press `");
  EXPECT_EQ(rig.screen_row(1).substr(0, 7), "Press `");

  DoorRig at_exit("terminal_half_code_exit");
  at_exit.write_file("EXITINFO.BBS", exitinfo_bytes(nullptr));
  at_exit.run([&] {
    state.exitinfo_path = "EXITINFO.BBS";
    door_read_exitinfo();
    enter_door_mode(Terminal::ansi);
    write_stdout("Bye `A1");  // the program ends here: the exit handler sends the rest
  });
  // A search and not an exact match, since the way out may send more around the text.
  EXPECT_NE(at_exit.fossil->sent.find("Bye `A1"), std::string::npos);
}

// Joined to the held text, the colon that a clear sends first would make `A1: and turn into a
// colour change. The held part therefore has to go out as plain text before the clear begins.
TEST(DoorTerminal, AClearScreenSendsHalfACodeAsTextBeforeItsColon) {
  DoorRig rig("terminal_half_code_clear");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    crt_set_text_attr(0x07);
    door_set_sent_attr(0x07);
    write_stdout("50% `A1");
    door_clear_screen();  // its ":" must not finish the code
    EXPECT_EQ(door_sent_attr(), 0x03);
  });
  EXPECT_EQ(rig.fossil->sent, "50% `A1:\b \b\x1b[0;36m\x1b[2J\x1b[H\x1b[0m");
}

// Raw AVATAR codes in the output must update the attribute the caller is known to show. If they
// did not, the record would still say 0x07 and `A7: would send nothing, leaving the prompt in
// yellow on blue.
TEST(DoorTerminal, AvatarColoursInTheOutputAreWhatTheCallerShowsNext) {
  DoorRig rig("terminal_avatar_attr");
  rig.run([&] {
    enter_door_mode(Terminal::avatar);
    door_set_sent_attr(0x07);
    crt_set_text_attr(0x07);
    // The literal is split because f is a hex digit and would otherwise be read as part of \x1e.
    write_stdout(
        "\x16\x01\x1e"
        "file");  // an .AVT file ending in yellow on blue
    // Forgets the first write, so the comparison covers what the second one sends.
    rig.fossil->sent.clear();
    write_stdout("`A7:prompt");
  });
  EXPECT_EQ(rig.fossil->sent, "\x16\x01\x07prompt");
}

// Clearing the screen is what shows the waiting NODE3.RA to node 3. It is deleted afterwards if
// possible, but the message may appear just once even if the delete fails.
TEST(DoorTerminal, NodeMessagesShownOnceAfterAClearEvenWhenTheFileStays) {
  for (bool held_open : {false, true}) {
    DoorRig rig("node_messages");
    rig.write_file("NODE3.RA", "Message from node 2\x01 sent\r\n");
    // The ^A waits for Enter (other keys do not go on), and the prompt after the message.
    rig.fossil->type("x\r\r");
    rig.run([&] {
      enter_door_mode(Terminal::ansi);
      config.node_messages_on = true;
      state.node = 3;
      // Another node still reads the file (read access, deny none): it cannot be deleted.
      std::uint16_t h = 0;
      if (held_open) {
        // A failed ASSERT leaves the lambda only; the checks after the run still happen.
        ASSERT_EQ(dos_open("NODE3.RA", 0x40, h), 0);
      }
      door_clear_screen();
      EXPECT_TRUE(rig.fossil->incoming.empty()) << "the ^A took the keys up to Enter";
      if (held_open) {
        EXPECT_EQ(dos_close(h), 0);
      }
    });
    EXPECT_EQ(rig.exists("NODE3.RA"), held_open);
    std::string sent = rig.fossil->sent;
    EXPECT_NE(sent.find("Message from node 2 sent\r\nPress (Enter) to continue:\r\n"),
              std::string::npos)
        << held_open;
    // The search starts just past the first "node 2", beyond the start of the first message, so a
    // hit would be a second copy.
    EXPECT_EQ(sent.find("Message from node 2", sent.find("node 2") + 1), std::string::npos)
        << held_open;
  }
}

// The ^A stands last before the line end, so its wait already gives the caller time to read. Of
// the three typed keys it takes the first Enter, and two are left.
TEST(DoorTerminal, ANodeMessageEndingInItsOwnWaitGetsNoSecondPrompt) {
  DoorRig rig("node_message_own_wait");
  rig.write_file("NODE1.RA", "Read me, then press Enter\x01\r\n");
  rig.fossil->type("\rq\r");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    config.node_messages_on = true;
    door_clear_screen();
    EXPECT_EQ(rig.fossil->incoming.size(), 2u) << "one Enter was enough: q and Enter stay";
  });
  EXPECT_EQ(rig.fossil->sent.find("Press (Enter)"), std::string::npos) << rig.fossil->sent;
}

TEST(DoorTerminal, ScreenSaveAndRestoreGiveBackCellsCursorAndColour) {
  DoorRig rig("save_restore");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    crt_goto_xy(1, 2);
    write_stdout("keep me");
    crt_goto_xy(4, 5);
    door_set_sent_attr(0x1E);
    SavedScreen s = screen_save(1, 1, 80, 25);
    // Each of the 80 x 25 cells takes two bytes, character and attribute, and the block has 8
    // bytes besides: 4008 in all.
    EXPECT_EQ(s.block.size(), 80u * 25 * 2 + 8);
    state.door_active = false;
    crt_clear_screen();
    state.door_active = true;
    door_set_sent_attr(0x07);
    // The saved screen is moved in and must not be used afterwards. Cells, cursor and both colour
    // records were changed since the save, so each check below shows something put back.
    screen_restore(std::move(s));
    EXPECT_EQ(crt_where_x(), 4);
    EXPECT_EQ(crt_where_y(), 5);
    EXPECT_EQ(door_sent_attr(), 0x1E);
    EXPECT_EQ(crt_text_attr(), 0x1E);
  });
  EXPECT_EQ(rig.screen_row(2).substr(0, 7), "keep me");
}

// HI starts at column 10 of row 5 and leaves the cursor at column 12. Two rows up, x lands in
// column 12 and column 13 is saved; y is written there, the cursor returns to 13, and three to the
// right puts z in 16. ESC Q is no known code, so its ESC is shown in column 17.
TEST(DoorTerminal, TheLocalScreenActsOnTheCallersCodesInADisplayFile) {
  DoorRig rig("local_ansi");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    door_set_sent_attr(0x07);
    crt_set_text_attr(0x07);
    crt_goto_xy(1, 1);
    write_stdout("\x1b[2J\x1b[5;10H\x1b[1;33;4");  // the code is cut between two writes
    write_stdout("4mHI\x1b[0m\x1b[2Ax\x1b[sy\x1b[u\x1b[3Cz\x1bQ");
    EXPECT_EQ(door_sent_attr(), 0x07) << "the caller's terminal was reset as well";
  });
  EXPECT_EQ(rig.screen_row(5).substr(9, 2), "HI");
  EXPECT_EQ(rig.attr_at(10, 5), 0x1E);
  EXPECT_EQ(rig.screen_row(3).substr(11, 6), "xy  z\x1b");
  EXPECT_EQ(rig.fossil->sent.substr(0, 4), "\x1b[2J") << "the caller gets the bytes as they are";

  DoorRig avt("local_avatar");
  avt.run([&] {
    enter_door_mode(Terminal::avatar);
    crt_goto_xy(1, 1);
    // Clear, then row 4 column 7, then colour 0x1E for A and blink added for B. The literal is
    // broken before A and B because both are hex digits and would be read into the escape before
    // them.
    write_stdout(
        std::string("\x0c\x16\x08\x04\x07\x16\x01\x1e"
                    "A\x16\x02"
                    "B",
                    13));
  });
  EXPECT_EQ(avt.screen_row(4).substr(6, 2), "AB");
  EXPECT_EQ(avt.attr_at(7, 4), 0x1E);
  EXPECT_EQ(avt.attr_at(8, 4), 0x9E);
}
