// DOOR.SYS and DORINFOn.DEF: read into records and written back the same, damaged files
// refused with the line named, mapped into the door's record, and the start routine going into
// door mode from either.
#include <gtest/gtest.h>

#include <map>

#include "door/comm.h"
#include "door/door_start.h"
#include "door/door_state.h"
#include "door/door_sys.h"
#include "door/dorinfo.h"
#include "door/drop_files.h"
#include "door/drop_text.h"
#include "door/shell.h"
#include "tests/support/door_rig.h"

using namespace door;

namespace {
// The line a drop file hands over, as the mapping tables below give it.
struct Line {
  bool local = false;
  std::uint8_t comm_port = 0;
  // -1 stands for no socket, which is what each mapping case below expects.
  int socket = -1;
  std::uint8_t node = 1;
  // Lets one EXPECT_EQ compare the four fields together.
  bool operator==(const Line&) const = default;
};

// The values are given in the order in which Line declares its fields.
Line line_of(const DropFile& f) {
  return {f.link == DropLink::local, f.comm_port, f.socket, f.node};
}
// The span borrows the string's bytes. A temporary string is fine as an argument, since it lives
// until the whole call is done, but a span kept from one would dangle.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A DOOR.SYS as a host writes it, with some lines changed (counted from 1) and cut to `count`.
std::string door_sys_file(const std::map<int, std::string>& changes = {}, int count = 52,
                          const char* end = "\r\n") {
  // Lines the tests change or check: 1 port, 2 speed, 4 node, 10 name, 11 place, 14 password, 15
  // security, 19 minutes, 20 graphics, 21 screen length, 26 user record, 36 alias, 50 comment and
  // 52 messages left.
  std::vector<std::string> lines{"COM2:", "38400",    "8",        "2",      "38400",
                                 "Y",     "Y",        "Y",        "Y",      "Jane Doe",
                                 "Ghent", "555-0101", "555-0102", "secret", "100",
                                 "12",    "03/14/26", "2700",     "45",     "GR",
                                 "24",    "Y",        "",         "0",      "",
                                 "7",     "Z",        "3",        "9",      "0",
                                 "0",     "06/15/70", "",         "",       "",
                                 "jd",    "",         "Y",        "N",      "Y",
                                 "7",     "0",        "",         "",       "21:30",
                                 "0",     "0",        "300",      "900",    "a caller of the mill",
                                 "0",     "8"};
  // A key has to be from 1 to 52, because nothing checks the index. Changes go in before the cut,
  // so one to a line past `count` has no effect.
  for (auto& [n, text] : changes) lines[static_cast<std::size_t>(n - 1)] = text;
  std::string out;
  for (int i = 0; i < count; ++i) out += lines[static_cast<std::size_t>(i)] + end;
  return out;
}

// The same scheme with 13 lines: 4 is the port, 5 the speed, 7 and 8 the name, 9 the place, 10 the
// graphics, 11 the security and 12 the minutes. Keys run from 1 to 13.
std::string dorinfo_file(const std::map<int, std::string>& changes = {}, int count = 13) {
  std::vector<std::string> lines{
      "The Mill BBS", "Brae", "Holm", "COM1", "19200 BAUD,N,8,1", "0", "JANE", "DOE", "Ghent", "2",
      "100",          "45",   "-1"};
  for (auto& [n, text] : changes) lines[static_cast<std::size_t>(n - 1)] = text;
  std::string out;
  for (int i = 0; i < count; ++i) out += lines[static_cast<std::size_t>(i)] + "\r\n";
  return out;
}
}  // namespace

TEST(DoorSys, ReadsTheFieldsTheDoorUses) {
  DoorSysResult r = parse_door_sys(bytes_of(door_sys_file()));
  // Stops the test before the empty optional would be dereferenced, and prints the parser's
  // reason.
  ASSERT_TRUE(r.info) << r.error;
  const DoorSysInfo& d = *r.info;
  EXPECT_EQ(d.comm_port, 2);
  EXPECT_EQ(d.baud, 38400u);
  EXPECT_EQ(d.node, 2);
  EXPECT_EQ(d.user_name, "Jane Doe");
  EXPECT_EQ(d.location, "Ghent");
  EXPECT_EQ(d.security, 100);
  EXPECT_EQ(d.minutes_left, 45) << "line 19, not the seconds of line 18";
  EXPECT_EQ(d.graphics, DoorSysGraphics::ansi);
  EXPECT_EQ(d.user_record, 7u);
  EXPECT_EQ(d.alias, "jd");
  EXPECT_TRUE(d.error_free);
  EXPECT_EQ(d.comment, "a caller of the mill");
  EXPECT_EQ(d.messages_left, 8u);
  EXPECT_FALSE(d.short_form);
  // The password is in the input, so its absence here shows that the record does not carry it into
  // a new file.
  EXPECT_EQ(write_door_sys(d).find("secret"), std::string::npos) << "no password is handed on";
}

// Lines are counted after the end of the text is settled: a Ctrl-Z ends the file, and blank lines
// behind the last one do not count. Port 0 means a local call.
TEST(DoorSys, FilesHostsWriteThatAreNotDamage) {
  struct Case {
    const char* what;
    std::string file;
    std::uint8_t port;
    bool short_form;
  } cases[] = {
      {"line feeds only", door_sys_file({}, 52, "\n"), 2, false},
      {"lower case, no colon", door_sys_file({{1, " com3 "}}), 3, false},
      {"a local call", door_sys_file({{1, "COM0:"}}), 0, false},
      {"the 31-line form", door_sys_file({}, 31), 2, true},
      {"blank lines after the last", door_sys_file() + "\r\n\r\n  \r\n", 2, false},
      {"Ctrl-Z and rubbish after it", door_sys_file() + "\x1a\r\nmore\r\n", 2, false},
  };
  for (const Case& c : cases) {
    DoorSysResult r = parse_door_sys(bytes_of(c.file));
    ASSERT_TRUE(r.info) << c.what << ": " << r.error;
    EXPECT_EQ(r.info->comm_port, c.port) << c.what;
    EXPECT_EQ(r.info->short_form, c.short_form) << c.what;
  }
}

// Each number is tried just outside its range or as no number: 256 is too big for a byte, 65536
// for 16 bits, and an empty line is not taken as 0. The line count must be exactly 52 or 31, so 40
// lines are not read as the short form with extras.
TEST(DoorSys, DamagedFilesAreRefusedNamingTheLine) {
  struct Case {
    std::string file;
    const char* error;
  } cases[] = {
      {door_sys_file({}, 30), "DOOR.SYS has 30 lines, not 52 or 31"},
      {door_sys_file({}, 40), "DOOR.SYS has 40 lines, not 52 or 31"},
      {"", "DOOR.SYS has 0 lines, not 52 or 31"},
      {door_sys_file({{1, "LPT1:"}}), "DOOR.SYS line 1: a port COM0: to COM255: expected"},
      {door_sys_file({{1, "COM256:"}}), "DOOR.SYS line 1: a port COM0: to COM255: expected"},
      {door_sys_file({{2, "fast"}}), "DOOR.SYS line 2: a speed expected"},
      {door_sys_file({{4, "256"}}), "DOOR.SYS line 4: a node number expected"},
      {door_sys_file({{15, "-5"}}), "DOOR.SYS line 15: a security level expected"},
      {door_sys_file({{19, "65536"}}), "DOOR.SYS line 19: minutes left expected"},
      {door_sys_file({{19, ""}}), "DOOR.SYS line 19: minutes left expected"},
      {door_sys_file({{20, "AVT"}}), "DOOR.SYS line 20: GR, NG, 7E or RIP expected"},
  };
  for (const Case& c : cases) {
    DoorSysResult r = parse_door_sys(bytes_of(c.file));
    EXPECT_FALSE(r.info) << c.error;
    EXPECT_EQ(r.error, c.error);
  }
  // Every cut of a good file is read or refused, never both, never a crash.
  std::string good = door_sys_file();
  for (std::size_t n = 0; n <= good.size(); ++n) {
    DoorSysResult r = parse_door_sys(bytes_of(good.substr(0, n)));
    // Compares "has a record" with "has no error", negated, so exactly one of the two must be
    // there.
    EXPECT_NE(r.info.has_value(), !r.error.empty()) << n;
    if (!r.info) {
      // rfind with position 0 looks at the start alone, so this asks whether the message begins
      // with the file's name.
      EXPECT_EQ(r.error.rfind("DOOR.SYS ", 0), 0u) << r.error;
    }
  }
}

// Each record is written, read and written again. Equal records show that no field is lost, and
// equal bytes show that the written form is stable.
TEST(DoorSys, RecordsGoOutAndComeBackTheSame) {
  DoorSysInfo remote = *parse_door_sys(bytes_of(door_sys_file())).info;
  DoorSysInfo local = remote;
  local.comm_port = 0;
  local.baud = 0;
  local.graphics = DoorSysGraphics::plain;
  // The record remembers that it came from 31 lines, and so it is written with 31 again.
  DoorSysInfo old_form = *parse_door_sys(bytes_of(door_sys_file({}, 31))).info;
  // Numbers at the top of their ranges: 255 for the byte fields, 65535 for the 16-bit ones and all
  // bits set for the speed. The long texts must come back uncut.
  DoorSysInfo widest = remote;
  widest.comm_port = 255;
  widest.baud = 0xFFFFFFFF;
  widest.node = 255;
  widest.security = 65535;
  widest.minutes_left = 65535;
  widest.graphics = DoorSysGraphics::rip;
  widest.user_name = std::string(35, 'n');
  widest.comment = std::string(80, 'c');
  DoorSysInfo seven = remote;
  seven.graphics = DoorSysGraphics::seven_bit;
  seven.error_free = false;
  for (const DoorSysInfo& d : {remote, local, old_form, widest, seven}) {
    std::string file = write_door_sys(d);
    DoorSysResult back = parse_door_sys(bytes_of(file));
    ASSERT_TRUE(back.info) << back.error << "\n" << file;
    EXPECT_EQ(*back.info, d) << file;
    EXPECT_EQ(write_door_sys(*back.info), file);
  }
  // A host's file comes out as it went in, but for the password.
  EXPECT_EQ(write_door_sys(remote), door_sys_file({{14, ""}}));
  EXPECT_EQ(write_door_sys(old_form), door_sys_file({{14, ""}}, 31));
}

// The record's fields are narrower than the file's, so values are fitted: a speed of 115200
// becomes 65535, and user record 40000 becomes 0x7FFF. Node 0 turns into 1 and screen length 0
// into 24. Attribute bit 0x08 is set for GR and RIP and stays clear for NG and 7E.
TEST(DoorSys, MapsIntoTheDoorsRecordAndLine) {
  struct Case {
    std::map<int, std::string> lines;
    Line link;
    std::uint8_t attribute, attribute2;
    bool rip;
    std::uint16_t minutes, baud, screen_length;
    std::int16_t record;
  } cases[] = {
      {{}, {false, 2, -1, 2}, 0x0A, 0, false, 45, 38400, 24, 6},
      {{{1, "COM0:"}, {2, "0"}, {20, "NG"}}, {true, 0, -1, 2}, 0x02, 0, false, 45, 0, 24, 6},
      {{{20, "RIP"}, {4, "0"}, {2, "115200"}}, {false, 2, -1, 1}, 0x0A, 0, true, 45, 65535, 24, 6},
      {{{20, "7E"}, {19, "0"}, {21, "0"}, {26, "0"}},
       {false, 2, -1, 2},
       0x02,
       0,
       false,
       1,
       38400,
       24,
       0},
      {{{21, "50"}, {26, "40000"}}, {false, 2, -1, 2}, 0x0A, 0, false, 45, 38400, 50, 0x7FFF},
  };
  for (const Case& c : cases) {
    DoorSysResult r = parse_door_sys(bytes_of(door_sys_file(c.lines)));
    ASSERT_TRUE(r.info) << r.error;
    ExitInfoRecord e;
    const DropFile f = door_sys_drop(*r.info);
    e = f.record;
    EXPECT_EQ(line_of(f), c.link);
    EXPECT_EQ(e.attribute, c.attribute);
    EXPECT_EQ(e.attribute2, c.attribute2);
    EXPECT_EQ(e.rip_mode, c.rip);
    EXPECT_EQ(e.minutes_left, c.minutes) << "0 minutes left is taken as 1, as EXITINFO.BBS's";
    EXPECT_EQ(e.baud, c.baud);
    EXPECT_EQ(e.screen_length, c.screen_length);
    // Record 7 becomes 6. A 0 in the file stays 0 and does not go negative.
    EXPECT_EQ(e.user_record, c.record) << "counted from 1 in the file, from 0 in the record";
    EXPECT_EQ(e.user_name, "Jane Doe");
    EXPECT_EQ(e.handle, "jd");
    // The slashes of the file become the dashes that the record's dates use.
    EXPECT_EQ(e.last_date, "03-14-26");
    EXPECT_EQ(e.birth_date, "06-15-70");
    EXPECT_EQ(e.status_page, 1);
    // The image carries the fields, as a host's EXITINFO.BBS would.
    ExitInfoRecord again;
    // Decoding the image into a fresh record shows that the bytes themselves were filled in, not
    // just the fields beside them.
    exitinfo_decode(e.image, again);
    EXPECT_EQ(again.user_name, "Jane Doe");
    EXPECT_EQ(again.minutes_left, c.minutes);
  }
}

TEST(Dorinfo, ReadsTheFieldsAndTheNodeFromTheName) {
  DorinfoResult r = parse_dorinfo(bytes_of(dorinfo_file()), "C:\\RA\\NODE3\\dorinfo3.def");
  ASSERT_TRUE(r.info) << r.error;
  const DorinfoInfo& d = *r.info;
  EXPECT_EQ(d.bbs_name, "The Mill BBS");
  EXPECT_EQ(d.comm_port, 1);
  EXPECT_EQ(d.baud, 19200u);
  EXPECT_EQ(d.first_name, "JANE");
  EXPECT_EQ(d.last_name, "DOE");
  EXPECT_EQ(d.location, "Ghent");
  EXPECT_EQ(d.graphics, DorinfoGraphics::avatar);
  EXPECT_EQ(d.security, 100);
  EXPECT_EQ(d.minutes_left, 45);
  EXPECT_EQ(d.node, 3);
  EXPECT_TRUE(parse_dorinfo(bytes_of(dorinfo_file({}, 12))).info) << "line 13 is not needed";

  struct Name {
    const char* name;
    std::uint8_t node;
  } names[] = {{"DORINFO1.DEF", 1}, {"c:\\bbs/dorinfo9.def", 9}, {"DORINFO0.DEF", 0},
               {"DORINFOA.DEF", 0}, {"DORINFO12.DEF", 0},        {"DOOR.SYS", 0}};
  // The folder is ignored, with either slash, and so is the case. One digit from 1 to 9 has to
  // stand before .DEF; anything else gives 0.
  for (const Name& n : names) EXPECT_EQ(dorinfo_node(n.name), n.node) << n.name;
  EXPECT_EQ(dorinfo_file_name(4), "DORINFO4.DEF");
  // Ten would need a second digit, so there is no name for it.
  EXPECT_EQ(dorinfo_file_name(10), "");
  // A name without a node number falls back to node 1, where dorinfo_node alone answers 0.
  EXPECT_EQ(parse_dorinfo(bytes_of(dorinfo_file()), "DROP.TXT").info->node, 1);
}

// The messages use the name passed in, so the reader sees which node's file is damaged. Twelve
// lines are the least, and more are allowed.
TEST(Dorinfo, DamagedFilesAreRefusedNamingTheFileAndLine) {
  struct Case {
    std::string file;
    const char* error;
  } cases[] = {
      {dorinfo_file({}, 11), "DORINFO2.DEF has 11 lines, not 12 or more"},
      {dorinfo_file({{4, "COM"}}), "DORINFO2.DEF line 4: a port COM0 to COM255 expected"},
      {dorinfo_file({{5, "BAUD,N,8,1"}}),
       "DORINFO2.DEF line 5: a speed (\"2400 BAUD,N,8,1\") expected"},
      {dorinfo_file({{10, "3"}}), "DORINFO2.DEF line 10: 0, 1 or 2 (plain, ANSI, AVATAR) expected"},
      {dorinfo_file({{11, "x"}}), "DORINFO2.DEF line 11: a security level expected"},
      {dorinfo_file({{12, "-1"}}), "DORINFO2.DEF line 12: minutes left expected"},
  };
  for (const Case& c : cases) {
    DorinfoResult r = parse_dorinfo(bytes_of(c.file), "DORINFO2.DEF");
    EXPECT_FALSE(r.info) << c.error;
    EXPECT_EQ(r.error, c.error);
  }
  std::string good = dorinfo_file();
  for (std::size_t n = 0; n <= good.size(); ++n) {
    DorinfoResult r = parse_dorinfo(bytes_of(good.substr(0, n)), "DORINFO2.DEF");
    EXPECT_NE(r.info.has_value(), !r.error.empty()) << n;
    if (!r.info) {
      EXPECT_EQ(r.error.rfind("DORINFO2.DEF ", 0), 0u) << r.error;
    }
  }
}

// The node has no line of its own, so the name must be DORINFO5.DEF on each read or the records
// would differ.
TEST(Dorinfo, RecordsGoOutAndComeBackTheSame) {
  DorinfoInfo remote = *parse_dorinfo(bytes_of(dorinfo_file()), "DORINFO5.DEF").info;
  DorinfoInfo local = remote;
  local.comm_port = 0;
  local.baud = 0;
  local.graphics = DorinfoGraphics::plain;
  // Leaves an empty line in the middle of the file, which must keep its place or the lines after
  // it would shift.
  local.last_name = "";
  DorinfoInfo widest = remote;
  widest.comm_port = 255;
  widest.baud = 0xFFFFFFFF;
  widest.security = 65535;
  widest.minutes_left = 65535;
  widest.graphics = DorinfoGraphics::ansi;
  widest.first_name = std::string(35, 'f');
  widest.location = std::string(25, 'l');
  for (const DorinfoInfo& d : {remote, local, widest}) {
    std::string file = write_dorinfo(d);
    DorinfoResult back = parse_dorinfo(bytes_of(file), "DORINFO5.DEF");
    ASSERT_TRUE(back.info) << back.error << "\n" << file;
    EXPECT_EQ(*back.info, d) << file;
    EXPECT_EQ(write_dorinfo(*back.info), file);
  }
  // Line for line the same, including those the test never looks at, such as 6 and 13.
  EXPECT_EQ(write_dorinfo(remote), dorinfo_file());
}

// AVATAR sets 0x02 in attribute2 on top of the ANSI bit 0x08 in attribute; ANSI alone leaves
// attribute2 at 0. The two names are joined with a blank, and an empty last name leaves no blank
// behind JANE.
TEST(Dorinfo, MapsIntoTheDoorsRecordAndLine) {
  struct Case {
    std::map<int, std::string> lines;
    const char* name;
    Line link;
    std::uint8_t attribute, attribute2;
    const char* user_name;
  } cases[] = {
      {{}, "DORINFO1.DEF", {false, 1, -1, 1}, 0x0A, 0x02, "JANE DOE"},
      {{{10, "1"}}, "DORINFO7.DEF", {false, 1, -1, 7}, 0x0A, 0, "JANE DOE"},
      {{{10, "0"}, {4, "COM0"}, {8, ""}}, "DORINFO1.DEF", {true, 0, -1, 1}, 0x02, 0, "JANE"},
  };
  for (const Case& c : cases) {
    DorinfoResult r = parse_dorinfo(bytes_of(dorinfo_file(c.lines)), c.name);
    ASSERT_TRUE(r.info) << r.error;
    ExitInfoRecord e;
    const DropFile f = dorinfo_drop(*r.info);
    e = f.record;
    EXPECT_EQ(line_of(f), c.link) << c.name;
    EXPECT_EQ(e.attribute, c.attribute);
    EXPECT_EQ(e.attribute2, c.attribute2);
    EXPECT_EQ(e.user_name, c.user_name);
    EXPECT_EQ(e.location, "Ghent");
    EXPECT_EQ(e.security, 100);
    EXPECT_EQ(e.minutes_left, 45);
    EXPECT_EQ(e.screen_length, 24);
  }
}

// A folder after /D is searched for a drop file. The checks on files come after the run has ended,
// so anything written by the shell or on the way out would show.
TEST(DoorStart, FromDoorSysInAFolderWithAShellAndNothingWrittenBack) {
  DoorRig rig("start_door_sys");
  std::string file = door_sys_file();
  rig.write_file("N2/DOOR.SYS", file);
  rig.run([&] {
    door_start("/D N2");
    EXPECT_TRUE(state.door_active);
    EXPECT_EQ(exitinfo.user_name, "Jane Doe");
    EXPECT_EQ(exitinfo.location, "Ghent");
    EXPECT_EQ(exitinfo.minutes_left, 45);
    EXPECT_EQ(exitinfo.security, 100);
    EXPECT_TRUE(state.ansi);
    EXPECT_FALSE(state.avatar);
    EXPECT_EQ(state.node, 2);
    EXPECT_EQ(state.comm_port, 2);
    EXPECT_EQ(fossil_port(), 1) << "COM2 is the FOSSIL's port 1";
    // Stays empty because no EXITINFO.BBS was read, while drop_kind tells which form was.
    EXPECT_EQ(state.exitinfo_path, "");
    EXPECT_EQ(drop_kind(), DropKind::door_sys);
    door_shell("TOOL");
    EXPECT_TRUE(state.door_active);
  });
  EXPECT_EQ(rig.fossil->inits, 2) << "at the start and again after the shell";
  ASSERT_EQ(rig.dos->execs.size(), 1u);
  EXPECT_FALSE(rig.exists("N2/EXITINFO.BBS")) << "no drop file is made up for the host";
  EXPECT_EQ(rig.read_file("N2/DOOR.SYS"), file);
}

// In a folder, /N picks the file, so /N3 reads DORINFO3.DEF. With a file named outright, its digit
// gives the node unless /N says otherwise: the last case reads number 3 but runs as node 5.
TEST(DoorStart, FromDorinfoByItsNodeOrItsName) {
  struct Case {
    const char* line;
    std::uint8_t node;
  } cases[] = {{"/D N /N3", 3}, {"/D N\\DORINFO3.DEF", 3}, {"/D N\\DORINFO3.DEF /N5", 5}};
  for (const Case& c : cases) {
    DoorRig rig("start_dorinfo");
    // A decoy: if node 1's file were read by mistake, the user's name would be wrong.
    rig.write_file("N/DORINFO1.DEF", dorinfo_file({{7, "WRONG"}}));
    rig.write_file("N/DORINFO3.DEF", dorinfo_file({{4, "COM0"}}));
    rig.run([&] {
      door_start(c.line);
      EXPECT_EQ(exitinfo.user_name, "JANE DOE") << c.line;
      EXPECT_EQ(state.node, c.node) << c.line;
      EXPECT_TRUE(state.local_mode) << "COM0";
      EXPECT_EQ(fossil_port(), NO_PORT);
      EXPECT_TRUE(state.avatar);
    });
    EXPECT_EQ(rig.fossil->inits, 0) << "a local call takes no port";
  }
}

// Each file carries a different user, so the name shows which one was read.
TEST(DoorStart, AFolderOffersItsFormsInOrder) {
  DoorRig rig("start_order");
  rig.write_file("N/DOOR.SYS", door_sys_file({{10, "From Door Sys"}}));
  rig.write_file("N/DORINFO1.DEF", dorinfo_file());
  rig.run([&] {
    door_start("/D N");
    EXPECT_EQ(exitinfo.user_name, "From Door Sys") << "DOOR.SYS before DORINFO1.DEF";
  });
  // Added next to the two others, so the second run has all three forms to choose from.
  rig.write_file("N/EXITINFO.BBS", exitinfo_bytes([](auto& b) { put_pstring_at(b, 241, "Ex"); }));
  rig.run([&] {
    door_start("/D N");
    EXPECT_EQ(exitinfo.user_name, "Ex") << "EXITINFO.BBS first";
  });
}

// A drop file that cannot be used ends the program inside door_start, with exit code 0, and the
// reason is printed behind a 0xFE mark. D/OTHER makes the folder exist without the file asked for.
TEST(DoorStart, ADamagedOrMissingTextDropFileEndsTheDoorWithItsReason) {
  struct Case {
    const char* file;
    std::string bytes;
    const char* line;
    const char* message;
  } cases[] = {
      {"D/DOOR.SYS", door_sys_file({{19, "lots"}}), "/D D",
       "\xFE DOOR.SYS line 19: minutes left expected"},
      {"D/DORINFO2.DEF", dorinfo_file({}, 6), "/D D /N2",
       "\xFE DORINFO2.DEF has 6 lines, not 12 or more"},
      {"D/OTHER", "", "/D D\\DOOR.SYS", "\xFE Error opening DOOR.SYS! (READ)"},
      {"D/OTHER", "", "/D D\\DORINFO4.DEF", "\xFE Error opening DORINFO4.DEF! (READ)"},
  };
  for (const Case& c : cases) {
    DoorRig rig("start_damaged");
    rig.write_file(c.file, c.bytes);
    // Stays false unless door_start returns, which it must not do here.
    bool went_on = false;
    int code = rig.run([&] {
      door_start(c.line);
      went_on = true;
    });
    EXPECT_EQ(code, 0) << c.line;
    EXPECT_FALSE(went_on) << c.line;
    EXPECT_NE(machine().stdout_transcript().find(c.message), std::string::npos)
        << c.line << ": " << machine().stdout_transcript();
    EXPECT_EQ(rig.read_file(c.file), c.bytes) << "the host's file stays as it was";
  }
}
