// The drop-file tool as a person runs it: each format written from the fields and read back
// through the door's own parse gives the same fields; a field a format has no place for, a
// bad value or a file it cannot use gets one line and an exit code, and leaves the file that
// was there as it was. And a door started on what it makes: taken, or, missing or damaged,
// the door's message with one host line naming the file and the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/host_commands.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// The macro is a string literal that the compiler joins to the rest of the path. The tests skip
// themselves when the program is not there.
const fs::path DROPFILE = QUERN_BINARY_DIR "/door/dropfile";
const fs::path TESTDOOR = QUERN_BINARY_DIR "/tests/testdoor";

// A code of -1 means the program could not be started or waited for, or was ended by a signal. A
// real exit status lies between 0 and 255, so the two cannot be confused.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Starts the program with its two output streams sent to files in scratch, waits for it to end and
// then reads the files. With files instead of pipes, a program that prints a lot cannot block on a
// reader that is still waiting for it. The wait has no time limit, so a program that hangs holds
// up the test.
Outcome run(const fs::path& program, const std::vector<std::string>& words,
            const fs::path& scratch) {
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), words.begin(), words.end());
  const fs::path out = scratch / "stdout", err = scratch / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_TRUNC matters because each run in the same scratch folder uses the same two file names;
  // without it the tail of a longer earlier output would stay behind.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  // args holds pointers into the strings of argv, so argv must not change or go away before the
  // spawn. The cast is there because posix_spawn wants char* for its arguments.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // The first argument is taken as a path, with no search through PATH. The call returns an error
  // number on failure, so anything but 0 means no child was started.
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // The order of the two tests matters: after a failed spawn pid may still be -1, and waitpid
  // would take that to mean any child.
  if (spawned != 0 || waitpid(pid, &status, 0) != pid) return {};
  // The files are read after the child has ended, so they hold its whole output.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file_text(out), read_file_text(err)};
}

Outcome dropfile(const std::vector<std::string>& words, const fs::path& scratch) {
  return run(DROPFILE, words, scratch);
}

}  // namespace

TEST(DropfileCommand, EachFormatReadsBackAsItWasWritten) {
  if (!fs::exists(DROPFILE)) GTEST_SKIP() << "dropfile is not built";
  ScratchDir scratch("dropfile_round_trip");
  // file is the name on disk and format the word on the command line, which may be a short form
  // such as door32. In read, format= shows the format's full name in capitals whichever form or
  // letter case was used.
  struct Case {
    const char* format;
    const char* file;
    std::vector<std::string> fields;
    const char* read;  // what `read` prints
  };
  // Fields left out come back with the tool's defaults: 60 minutes, security 10, 38400 baud, node
  // 1, and an empty location where the format has one. Fields the format has no place for are not
  // printed, so EXITINFO.BBS shows no node= and DOOR32.SYS no location=. For DORINFO3.DEF the node
  // is not given as a field; the 3 comes from the name.
  const Case cases[] = {
      {"EXITINFO.BBS",
       "EXITINFO.BBS",
       {"name=Ingrid B.", "location=Harrow Beck", "minutes=30", "security=20", "terminal=avatar",
        "baud=9600"},
       "format=EXITINFO.BBS\nname=Ingrid B.\nlocation=Harrow Beck\nminutes=30\nsecurity=20\n"
       "terminal=avatar\nbaud=9600\n"},
      {"exitinfo",
       "exitinfo.bbs",
       {"name=Tam", "terminal=plain", "baud=0"},
       "format=EXITINFO.BBS\nname=Tam\nlocation=\nminutes=60\nsecurity=10\nterminal=plain\n"
       "baud=0\n"},
      {"DOOR32.SYS",
       "DOOR32.SYS",
       {"name=Wyn Tellan", "minutes=45", "security=100", "terminal=ansi", "node=3", "socket=7",
        "baud=57600"},
       "format=DOOR32.SYS\nname=Wyn Tellan\nminutes=45\nsecurity=100\nterminal=ansi\nnode=3\n"
       "socket=7\nbaud=57600\n"},
      {"door32",
       "DOOR32.SYS",
       {"name=Wyn Tellan", "terminal=avatar", "port=0"},
       "format=DOOR32.SYS\nname=Wyn Tellan\nminutes=60\nsecurity=10\nterminal=avatar\nnode=1\n"
       "port=0\nbaud=38400\n"},
      {"DOOR.SYS",
       "DOOR.SYS",
       {"name=Brae Holm", "location=Millrace", "minutes=12", "security=5", "terminal=plain",
        "node=2", "port=2", "baud=2400"},
       "format=DOOR.SYS\nname=Brae Holm\nlocation=Millrace\nminutes=12\nsecurity=5\n"
       "terminal=plain\nnode=2\nport=2\nbaud=2400\n"},
      {"DORINFO3.DEF",
       "DORINFO3.DEF",
       {"name=Mary Ann Lowe", "location=Beck End", "minutes=90", "terminal=avatar", "port=1"},
       "format=DORINFO3.DEF\nname=Mary Ann Lowe\nlocation=Beck End\nminutes=90\nsecurity=10\n"
       "terminal=avatar\nnode=3\nport=1\nbaud=38400\n"},
      {"dorinfo",
       "DORINFO1.DEF",
       {"name=Tam", "terminal=ansi", "node=1", "port=0"},
       "format=DORINFO1.DEF\nname=Tam\nlocation=\nminutes=60\nsecurity=10\nterminal=ansi\n"
       "node=1\nport=0\nbaud=38400\n"},
  };
  for (const Case& c : cases) {
    const fs::path file = scratch.path() / c.file;
    std::vector<std::string> words = {"write", c.format, file.string()};
    words.insert(words.end(), c.fields.begin(), c.fields.end());
    Outcome w = dropfile(words, scratch.path());
    EXPECT_EQ(w.code, 0) << c.format << ": " << w.err;
    EXPECT_EQ(w.err, "") << c.format;
    Outcome r = dropfile({"read", file.string()}, scratch.path());
    EXPECT_EQ(r.code, 0) << c.format << ": " << r.err;
    EXPECT_EQ(r.out, c.read) << c.format;
    // DOOR32.SYS is used by two cases. Removing it keeps a write that did nothing from passing on
    // the file of the case before.
    fs::remove(file);
  }
  Outcome help = dropfile({"--help"}, scratch.path());
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("DORINFO1.DEF"), std::string::npos) << help.out;
}

TEST(DropfileCommand, WhatItCannotTakeGetsOneLineAndLeavesTheFileAsItWas) {
  if (!fs::exists(DROPFILE)) GTEST_SKIP() << "dropfile is not built";
  ScratchDir scratch("dropfile_errors");
  const fs::path d = scratch.path();
  const std::string kept = "kept as it was";
  // Makes a file with the known text and gives its path. The stream is a temporary that closes at
  // the end of its statement, so the text is on disk before the path is returned.
  auto keep = [&](const char* name) {
    std::ofstream(d / name, std::ios::binary) << kept;
    return (d / name).string();
  };
  // Two whole lines, too few for this format; the read case below expects that count in the
  // message.
  std::ofstream(d / "DOOR.SYS", std::ios::binary) << "COM1:\r\n2400\r\n";
  fs::create_directories(d / "folder");
  struct Case {
    std::vector<std::string> words;
    // 2 for a command line the tool does not accept, 1 for a file it cannot read, write or make
    // sense of.
    int code;
    const char* line;  // a part of the one line on standard error
  };
  const std::string exitinfo = keep("EXITINFO.BBS"), door32 = keep("DOOR32.SYS"),
                    dorinfo = keep("DORINFO1.DEF");
  // Has a name of its own because DOOR.SYS in this folder is the short file for the read case. The
  // write cases name their format separately, so the file's name need not match it.
  const std::string door_sys = keep("door.sys.keep");
  // The limits are tried just outside: minutes=0 where 1 is the least, and a name of 36 characters
  // where 35 fit. The write cases that end in 2 point at a kept file, so a tool that opened its
  // target before checking the fields would spoil it.
  const Case cases[] = {
      {{"write", "EXITINFO.BBS", exitinfo, "location=Beck"}, 2, "name= is required"},
      {{"write", "EXITINFO.BBS", exitinfo, "name=Tam", "colour=red"}, 2, "no field 'colour'"},
      {{"write", "EXITINFO.BBS", exitinfo, "name=Tam", "minutes=0"},
       2,
       "minutes=0: a whole number from 1 to 65535 expected"},
      {{"write", "EXITINFO.BBS", exitinfo, "name=Tam", "terminal=vt100"},
       2,
       "terminal=vt100: ansi, avatar or plain expected"},
      {{"write", "EXITINFO.BBS", exitinfo, "name=Tam", "name=Wyn"}, 2, "name= given twice"},
      {{"write", "EXITINFO.BBS", exitinfo, "name=Tam", "node=2"},
       2,
       "EXITINFO.BBS has no place for node="},
      {{"write", "EXITINFO.BBS", exitinfo, "name=Tam", "baud=115200"},
       2,
       "baud=115200: EXITINFO.BBS keeps at most 65535"},
      {{"write", "EXITINFO.BBS", exitinfo, "name=" + std::string(36, 'x')},
       2,
       "name=: at most 35 characters"},
      {{"write", "DOOR32.SYS", door32, "name=Tam", "location=Beck"},
       2,
       "DOOR32.SYS has no place for location="},
      {{"write", "DOOR32.SYS", door32, "name=Tam", "port=1", "socket=5"},
       2,
       "port= and socket= together"},
      {{"write", "DOOR.SYS", door_sys, "name=Tam", "terminal=avatar"},
       2,
       "DOOR.SYS has no word for AVATAR"},
      {{"write", "DOOR.SYS", door_sys, "name=Tam", "socket=5"},
       2,
       "DOOR.SYS has no place for socket="},
      {{"write", "DORINFO1.DEF", dorinfo, "name=Tam", "node=2"}, 2, "(call it DORINFO2.DEF)"},
      {{"write", "WCCEDIT.DAT", exitinfo, "name=Tam"}, 2, "no drop-file format 'WCCEDIT.DAT'"},
      {{"write", "DOOR32.SYS", (d / "folder").string(), "name=Tam"}, 1, "is a directory"},
      {{"write", "DOOR32.SYS", (d / "nowhere" / "DOOR32.SYS").string(), "name=Tam"},
       1,
       "cannot be written"},
      {{"read", (d / "DOOR.SYS").string()}, 1, "DOOR.SYS has 2 lines"},
      {{"read", (d / "NOTES.TXT").string()}, 1, "not a drop file's name"},
      {{"read", (d / "DORINFO2.DEF").string()}, 1, "cannot be read"},
      {{"read"}, 2, "read takes one FILE"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& w : c.words) what += w + " ";
    Outcome o = dropfile(c.words, d);
    EXPECT_EQ(o.code, c.code) << what << o.err;
    // rfind with position 0 can match at the very start only, so this tests for a prefix.
    EXPECT_EQ(o.err.rfind("dropfile: ", 0), 0u) << what << o.err;
    EXPECT_NE(o.err.find(c.line), std::string::npos) << what << o.err;
    // The first line feed must also be the last character, which makes it exactly one line. An
    // empty text would slip through, since npos equals size() - 1 when the size is 0, but the
    // prefix test above has failed it already.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << what << "one line: " << o.err;
    EXPECT_EQ(o.out, "") << what;
  }
  // Checked once after the whole table, so a failure names the file that changed but not the case
  // that changed it.
  for (const std::string& path : {exitinfo, door32, dorinfo, door_sys})
    EXPECT_EQ(read_file_text(path), kept) << path;
  // A write into a folder that does not exist must fail without making the folder.
  EXPECT_FALSE(fs::exists(d / "nowhere"));
  // A name starting with a dot is taken as the sign of a temporary file that was not cleaned up.
  for (const auto& e : fs::directory_iterator(d))
    EXPECT_NE(e.path().filename().string().front(), '.') << "a temporary left: " << e.path();
}

TEST(DropfileCommand, ADoorTakesWhatItWritesAndNamesTheFolderOfOneItCannotFind) {
  if (!fs::exists(DROPFILE) || !fs::exists(TESTDOOR)) GTEST_SKIP() << "dropfile or testdoor";
  ScratchDir scratch("dropfile_door");
  const fs::path call = scratch.path() / "call";
  // The folder is called Drop while the cases ask for DROP or drop, so the door has to find it in
  // any letter case, and its message must give the name as it is on disk.
  fs::create_directories(call / "Drop");
  const std::string folder = (call / "Drop").string();
  struct Case {
    const char* what;
    const char* drop;               // the door's /D
    // The first word serves as both the format and the file's name in the folder; the others are
    // fields.
    std::vector<std::string> make;  // dropfile write ..., none for no file
    const char* dos_line;           // on standard output
    std::string host_line;          // on standard error; empty for none
  };
  // The door's own message names the file it wanted, and the host line says why it was not to be
  // had: an empty folder, a missing folder at either depth, a drive other than C:, a missing file
  // or a damaged one. The last case expects silence on standard error.
  const Case cases[] = {
      {"nothing in the folder",
       "DROP",
       {},
       "Error opening EXITINFO.BBS! (READ)",
       "testdoor: no drop file in " + folder +
           " (looked for EXITINFO.BBS, DOOR32.SYS, DOOR.SYS, DORINFO1.DEF)"},
      {"no such folder",
       "NODE2",
       {},
       "Error opening EXITINFO.BBS! (READ)",
       "testdoor: no drop file: the folder " + (call / "NODE2").string() + " does not exist"},
      {"no such folder further up",
       "NODE2\\DROP",
       {},
       "Error opening EXITINFO.BBS! (READ)",
       "testdoor: no drop file: the folder " + (call / "NODE2" / "DROP").string() +
           " does not exist"},
      {"another drive",
       "D:\\DROP",
       {},
       "Error opening EXITINFO.BBS! (READ)",
       "testdoor: no drop file: D:\\DROP\\ is on a drive the PC does not have (C: is " +
           call.string() + ", see --dir)"},
      {"the file named is not there",
       "drop\\DOOR32.SYS",
       {},
       "Error opening DOOR32.SYS! (READ)",
       "testdoor: drop file DOOR32.SYS not found in " + folder},
      {"a damaged file",
       "DROP",
       {"DOOR.SYS", "name=Tam"},
       "DOOR.SYS line 19: minutes left expected",
       "testdoor: drop file DOOR.SYS in " + folder +
           " cannot be used: DOOR.SYS line 19: minutes left expected"},
      {"a good file, a local call", "DROP", {"DOOR32.SYS", "name=Tam", "port=0"}, "", ""},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty folder, or the file of an earlier case could be the one the
    // door finds.
    for (const auto& e : fs::directory_iterator(call / "Drop")) fs::remove(e.path());
    if (!c.make.empty()) {
      const fs::path file = call / "Drop" / c.make[0];
      std::vector<std::string> words = {"write", c.make[0], file.string()};
      words.insert(words.end(), c.make.begin() + 1, c.make.end());
      ASSERT_EQ(dropfile(words, scratch.path()).code, 0) << c.what;
      if (std::string(c.what) == "a damaged file") {
        // Line 19 (minutes left) spoilt as a host with a bad disk might leave it.
        std::string text = read_file_text(file);
        std::size_t at = 0;
        for (int line = 1; line < 19; ++line) at = text.find("\r\n", at) + 2;
        // Replaces the text up to the line end and keeps the line end itself, so the number of
        // lines stays right and the bad value is the one thing wrong.
        text.replace(at, text.find("\r\n", at) - at, "ten");
        std::ofstream(file, std::ios::binary) << text;
      }
    }
    // --dir makes the call folder the door's C:, which is where DROP is looked up. Everything
    // after -- is one word holding the door's DOS command line. The q after the wait ends the door
    // when the drop file is good.
    Outcome o = run(TESTDOOR,
                    {"--clock=sim", "--display=none", "--keys=wait 200ms; q",
                     "--dir=" + call.string(), "--", std::string("/D") + c.drop + " /P1"},
                    scratch.path());
    // A door that cannot use its drop file still ends with 0, so the messages are what tells the
    // cases apart.
    EXPECT_EQ(o.code, 0) << c.what << ": " << o.err;
    if (*c.dos_line != '\0') {
      EXPECT_NE(o.out.find(c.dos_line), std::string::npos) << c.what << ": " << o.out;
    }
    // The whole of standard error is compared, so a second line or a stray warning fails the case
    // too.
    EXPECT_EQ(o.err, c.host_line.empty() ? "" : c.host_line + "\n") << c.what;
  }
}
