// The drop-file table: which row a start takes for a path, what a row's file gives (or why
// not), and DOOR32.SYS turned into the door's record.
#include "door/drop_files.h"

#include <gtest/gtest.h>

#include <set>

#include "door/door32.h"
#include "tests/support/door_rig.h"

using namespace door;

namespace {
std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}
constexpr std::string_view DOOR32_TELNET =
    "2\r\n9\r\n38400\r\nhost\r\n5\r\nSam Spade\r\nsam\r\n50\r\n25\r\n2\r\n3\r\n";
}  // namespace

TEST(DropFiles, EveryKindHasOneRowAndEveryRowReadsSomething) {
  std::set<DropKind> kinds;
  for (const DropFormat& f : drop_formats()) {
    EXPECT_TRUE(kinds.insert(f.kind).second) << f.file_name << ": a kind with two rows";
    // Compares addresses, so the lookup has to return the table's own row and not a copy of it.
    EXPECT_EQ(&drop_format(f.kind), &f);
    // A made name must lead back to its row, also where the pattern's # has become the 7.
    EXPECT_EQ(drop_format_named(drop_file_name(f, 7)), &f) << f.file_name;
    EXPECT_GT(f.max_bytes, 0u);
    ASSERT_NE(f.parse, nullptr);
    DropFileResult empty = f.parse({}, drop_file_name(f, 7));
    // Exactly one of the two must be there: a file with no error text, or an error text with no
    // file. Both or neither makes the two sides equal and fails.
    EXPECT_NE(empty.file.has_value(), !empty.error.empty()) << f.file_name;
  }
  // The order of the rows is part of the contract: the first row is also what a start falls back
  // on when the folder holds none of the files, as case D below shows.
  EXPECT_EQ(drop_formats()[0].kind, DropKind::exitinfo_bbs) << "the host's own file is the first";
}

TEST(DropFiles, NamesMatchInAnyCaseWithTheNodeAsDigits) {
  struct Case {
    std::string_view pattern, name;
    bool matches;
  };
  // The # stands for one or more digits, so 1 and 12 match while no digit and X do not. The rest
  // is compared over the whole name, so a letter missing at the end or added in front fails.
  for (const Case& c :
       {Case{"EXITINFO.BBS", "exitinfo.bbs", true}, Case{"EXITINFO.BBS", "EXITINFO.BB", false},
        Case{"EXITINFO.BBS", "XEXITINFO.BBS", false}, Case{"DORINFO#.DEF", "DORINFO1.DEF", true},
        Case{"DORINFO#.DEF", "dorinfo12.def", true}, Case{"DORINFO#.DEF", "DORINFO.DEF", false},
        Case{"DORINFO#.DEF", "DORINFOX.DEF", false}}) {
    EXPECT_EQ(drop_name_matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

TEST(DropFiles, AStartTakesTheFileNamedOrTheFirstRowWhoseFileIsInTheFolder) {
  DoorRig rig("drop_choice");
  rig.write_file("A/EXITINFO.BBS", exitinfo_bytes([](auto&) {}));
  rig.write_file("B/DOOR32.SYS", DOOR32_TELNET);
  // Folder C holds both files, so the order of the table decides between them.
  rig.write_file("C/EXITINFO.BBS", exitinfo_bytes([](auto&) {}));
  rig.write_file("C/DOOR32.SYS", DOOR32_TELNET);
  struct Case {
    std::string_view given;
    DropKind kind;
    std::string_view path, folder;
  };
  rig.run([&] {
    for (const Case& c : {
             // The folder comes back ending in a separator whether or not one was given. A path
             // that names a file keeps its letter case and its own kind of slash.
             Case{"A", DropKind::exitinfo_bbs, "A\\EXITINFO.BBS", "A\\"},
             Case{"B\\", DropKind::door32_sys, "B\\DOOR32.SYS", "B\\"},
             Case{"C", DropKind::exitinfo_bbs, "C\\EXITINFO.BBS", "C\\"},
             // Nothing there: the host's own file, whose absence the start then reports.
             Case{"D", DropKind::exitinfo_bbs, "D\\EXITINFO.BBS", "D\\"},
             Case{"C\\door32.sys", DropKind::door32_sys, "C\\door32.sys", "C\\"},
             Case{"B/DOOR32.SYS", DropKind::door32_sys, "B/DOOR32.SYS", "B/"},
             // A name of the host's own ending as a row's does is that row's first kind.
             Case{"A\\EXIT2.BBS", DropKind::exitinfo_bbs, "A\\EXIT2.BBS", "A\\"},
         }) {
      DropFileChoice d = choose_drop_file(c.given, 1);
      // A failed ASSERT returns from the lambda only, which still keeps the lines below from using
      // a null format.
      ASSERT_NE(d.format, nullptr) << c.given;
      EXPECT_EQ(d.format->kind, c.kind) << c.given;
      EXPECT_EQ(d.path, c.path) << c.given;
      EXPECT_EQ(d.folder, c.folder) << c.given;
    }
  });
}

TEST(DropFiles, AMissingOrDamagedFileGivesTheLineTheDoorEndsWith) {
  DoorRig rig("drop_load");
  // Twenty bytes end just after the 5 that opens the fifth line: 3 + 3 + 7 + 6 bytes make four
  // whole lines, and one more byte starts the next. A last line without its line end still counts,
  // hence "5 lines".
  rig.write_file("B/DOOR32.SYS", std::string(DOOR32_TELNET.substr(0, 20)));
  rig.write_file("C/DOOR32.SYS", DOOR32_TELNET);
  rig.run([&] {
    // Folder A is not made in this rig, so the open fails. The message gives the file's name
    // without the folder.
    DropFileResult missing = load_drop_file(drop_format(DropKind::exitinfo_bbs), "A\\EXITINFO.BBS");
    EXPECT_FALSE(missing.file);
    EXPECT_EQ(missing.error, "\xfe Error opening EXITINFO.BBS! (READ)");
    DropFileResult short_one = load_drop_file(drop_format(DropKind::door32_sys), "B\\DOOR32.SYS");
    EXPECT_FALSE(short_one.file);
    EXPECT_EQ(short_one.error, "\xfe DOOR32.SYS has 5 lines, not 11");
    DropFileResult good = load_drop_file(drop_format(DropKind::door32_sys), "C\\DOOR32.SYS");
    ASSERT_TRUE(good.file) << good.error;
    EXPECT_EQ(good.file->record.user_name, "Sam Spade");
    EXPECT_EQ(good.file->socket, 9);
  });
}

// DOOR32.SYS's fields as the record a host writing EXITINFO.BBS would have given.
TEST(DropFiles, Door32SysBecomesTheDoorsRecord) {
  struct Case {
    std::string_view lines;  // link, handle, baud, ..., emulation, node
    DropLink link;
    // The second line of the file is a port for a serial link and a socket for telnet. The field
    // that does not apply holds 0 here, or -1 in socket.
    std::uint8_t comm_port;
    int socket;
    // Emulation 0 gives 0x02 and the values 1 to 3 give 0x0A. Emulation 2 also sets 0x02 in
    // attribute2, and 3 sets rip.
    std::uint8_t attribute, attribute2;
    bool rip;
    // Both are fitted to the record: 0 minutes becomes 1, and 115200 baud, too big for 16 bits,
    // becomes 0xFFFF.
    std::uint16_t minutes_left, baud;
    // The file counts users from 1 and the record from 0, so 5 becomes 4 and 1 becomes 0. A 0 in
    // the file stays 0 and does not turn into -1.
    std::int16_t user_record;
    std::uint8_t node;
  };
  // The lines end in a bare LF here, so the reader has to take that as well as CR LF.
  const Case cases[] = {
      {"2\n9\n38400\nh\n5\nSam\ns\n50\n25\n2\n3\n", DropLink::telnet, 0, 9, 0x0A, 0x02, false, 25,
       38400, 4, 3},
      {"1\n2\n115200\nh\n0\nSam\ns\n50\n0\n0\n0\n", DropLink::serial, 2, -1, 0x02, 0x00, false, 1,
       0xFFFF, 0, 0},
      {"0\n0\n0\nh\n1\nSam\ns\n50\n9\n3\n255\n", DropLink::local, 0, -1, 0x0A, 0x00, true, 9, 0, 0,
       255},
  };
  for (const Case& c : cases) {
    DropFileResult r = door32_drop_file(bytes_of(c.lines));
    ASSERT_TRUE(r.file) << c.lines << r.error;
    const DropFile& f = *r.file;
    EXPECT_EQ(f.link, c.link) << c.lines;
    EXPECT_EQ(f.comm_port, c.comm_port) << c.lines;
    EXPECT_EQ(f.socket, c.socket) << c.lines;
    EXPECT_EQ(f.record.attribute, c.attribute) << c.lines;
    EXPECT_EQ(f.record.attribute2, c.attribute2) << c.lines;
    EXPECT_EQ(f.record.rip_mode, c.rip) << c.lines;
    EXPECT_EQ(f.record.minutes_left, c.minutes_left) << c.lines;
    EXPECT_EQ(f.record.baud, c.baud) << c.lines;
    EXPECT_EQ(f.record.user_record, c.user_record) << c.lines;
    EXPECT_EQ(f.node, c.node) << c.lines;
    EXPECT_EQ(f.record.user_name, "Sam");
    // No line of DOOR32.SYS carries a screen length, so this is a fixed value the conversion
    // supplies.
    EXPECT_EQ(f.record.screen_length, 24);
    // A field changed after the image was made would leave the two apart and fail here.
    EXPECT_EQ(f.record.image, exitinfo_encode(f.record)) << "the image carries the fields";
  }
}
