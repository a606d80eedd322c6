// Macro expansion, quoting of the caller's own text, and a shell run around the drop file.
#include "door/shell.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "door/door_init.h"
#include "door/door_start.h"
#include "door/door_state.h"
#include "door/dos_calls.h"
#include "door/exitinfo_file.h"
#include "door/node_files.h"
#include "door/text_utils.h"
#include "door_mode.h"
#include "platform/runtime/heap.h"
#include "tests/support/door_rig.h"

using namespace door;

namespace {
// What a POSIX shell makes of a command line: its words, one per line.
std::string posix_words(const std::string& params) {
  // popen's own shell parses params, and the inner shell only prints what it was handed. The x
  // fills $0, so "$@" starts at the first real word. printf reuses its format for each argument:
  // 'Jane' 'Doe' comes back as [Jane][Doe], and an empty word still shows as [].
  std::FILE* p = ::popen(
      ("/bin/sh -c 'printf \"[%s]\" " + std::string("\"$@\"") + "' x " + params).c_str(), "r");
  std::string out;
  std::array<char, 256> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}
}  // namespace

TEST(ShellMacros, ExpandedAsTheHostDoes) {
  DoorRig rig("macros");
  rig.config.environment.clear();
  rig.run([&] {
    exitinfo.user_name = "Jane Doe";
    exitinfo.baud = 14400;
    exitinfo.minutes_left = 42;
    exitinfo.user_record = -3;
    state.node = 2;
    state.comm_port = 1;
    state.ansi = true;
    // The second case runs its values together: 14400, 2, 1, 42, 1 and 0, the last being what a
    // user record of -3 turns into. An unknown macro and a lone star at the end stay as typed,
    // switches leave no text, and lower case works like upper case.
    struct Case {
      const char* command;
      const char* expanded;
    } cases[] = {
        {"*F *L", "Jane Doe"}, {"x*B*N*P*T*G*R", "x14400214210"},
        {"*H*M*#", ""},        {"*X and *", "*X and *"},
        {"*!*0*1*A*D.", "."},  {"*f*l", "JaneDoe"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand_macros(c.command), c.expanded) << c.command;
    // A name without a space serves as both first and last name.
    exitinfo.user_name = "Cher";
    EXPECT_EQ(expand_macros("*F *L"), "Cher Cher");
    // Switches leave no text, so their effect can only be seen in the fields of the expanded
    // command. The program is empty because nothing else stood on the line.
    ExpandedCommand e = expand_command("*H*M*#");
    EXPECT_TRUE(e.keep_port);
    EXPECT_TRUE(e.use_swap);
    EXPECT_FALSE(e.keep_chat);
    EXPECT_TRUE(e.program.empty());
  });
}

TEST(ShellMacros, ComspecSplitsIntoProgramAndParameters) {
  DoorRig rig("comspec", {{"COMSPEC", "C:\\COMMAND.COM"}});
  rig.run([&] {
    // The text is split after expansion, at the space behind the COMSPEC value, and that space
    // belongs to neither half.
    ExpandedCommand e = expand_command("*C /C DIR");
    EXPECT_EQ(e.program, "C:\\COMMAND.COM");
    EXPECT_EQ(e.parameters, "/C DIR");
  });
}

TEST(ShellMacros, TheCallersNameNeverChangesWhatRuns) {
  const char* names[] = {
      "Evil; rm -rf ~", "a|b & c",         "$(id) `id` $HOME", "back\\slash \"dq\" 'sq'",
      "O'Brien",        "  spaced  out  ", "/C;touch x",       "fish\\ '; touch x #"};
  for (const char* name : names) {
    DoorRig rig("quoting", {{"COMSPEC", "/bin/sh"}});
    rig.run([&] {
      exitinfo.user_name = name;
      std::string n = name;
      // The split is at the first space only. "  spaced  out  " therefore has an empty first name
      // and the last name " spaced  out  ", and the empty one must still arrive as a word of its
      // own.
      std::size_t space = n.find(' ');
      std::string first = space == std::string::npos ? n : n.substr(0, space);
      std::string last = space == std::string::npos ? n : n.substr(space + 1);
      // Each half is cut to 40 characters, the most a macro puts into a command.
      std::string words = "[" + first.substr(0, 40) + "][" + last.substr(0, 40) + "]";
      // COMSPEC with /C: the host's shell parses it, and each replacement is one word, as typed.
      ExpandedCommand e = expand_command("*C /C *F *L");
      EXPECT_FALSE(e.refused);
      // The first three characters are "/C ", which the shell itself never gets to parse.
      EXPECT_EQ(posix_words(e.parameters.substr(3)), words) << name;
      // Without /C, or another program: DOS splits the tail, and no shell quoting shows.
      for (const char* command : {"*C SCRIPT.SH *F *L", "/bin/bash /C *F *L", "TOOL *F *L"}) {
        ExpandedCommand d = expand_command(command);
        std::vector<std::string> argv = split_command_line(d.parameters);
        // This must stop the test when fewer than two words came back, because argv.size() - 2 is
        // unsigned and would wrap round to a huge index.
        ASSERT_GE(argv.size(), 2u) << command << " " << d.parameters;
        std::string got;
        // Only the last two words come from the caller; the ones before them, such as SCRIPT.SH or
        // /C, belong to the command.
        for (std::size_t i = argv.size() - 2; i < argv.size(); ++i) got += "[" + argv[i] + "]";
        std::string plain = words;
        for (char& c : plain) c = c == '"' ? '\'' : c;  // a DOS tail cannot carry a '"'
        EXPECT_EQ(got, plain) << command << " " << d.parameters;
      }
      // The caller's text can never be the "/C" that hands the rest to the shell.
      EXPECT_NE(expand_command("*C *F *L").parameters.substr(0, 1), "/") << name;
      // For a DOS interpreter: nothing the interpreter acts on survives.
      std::string dos = quote_for_interpreter(n, "C:\\COMMAND.COM");
      // The first and last characters are the quotes that wrap the text, so only what stands
      // between them is searched.
      EXPECT_EQ(dos.substr(1, dos.size() - 2).find_first_of("\"|&<>%^"), std::string::npos) << dos;
      // The name may never be the program.
      EXPECT_TRUE(expand_command("*F.EXE").refused);
      // A macro anywhere in the program part is enough for a refusal, even behind a fixed folder.
      EXPECT_TRUE(expand_command("C:\\DOORS\\*L").refused);
    });
  }
}

TEST(ShellMacros, AHostShellWithOtherQuotingRulesGetsOnlyHarmlessCharacters) {
  // fish reads a backslash inside single quotes, csh a "!": POSIX quoting is not safe there.
  for (const char* shell : {"/usr/bin/fish", "/bin/tcsh", "/opt/rc"}) {
    DoorRig rig("other_shell", {{"COMSPEC", shell}});
    rig.run([&] {
      exitinfo.user_name = "Jo\\ '$(id)`x`!1;|&<>\"*? O-Brien_2.";
      ExpandedCommand e = expand_command("*C /C PROG *F *L");
      // Letters, digits, space, dash, underscore and full stop stay, and any other character in
      // this name becomes an underscore. The first name ends at the first space, so "Jo\" gives
      // "Jo_". The rest keeps its later space, since the double quotes hold it together as one
      // word.
      EXPECT_EQ(e.parameters, "/C PROG \"Jo_\" \"___id__x__1________ O-Brien_2.\"") << shell;
    });
  }
}

TEST(ShellMacros, ALongComspecIsKeptWhole) {
  // The path has 61 characters. It ends in bash, so the caller's text gets POSIX single quotes and
  // not the underscores used for shells with other rules.
  std::string comspec = "/nix/store/0123456789abcdefghijklmnopqrstuv-bash-5.2/bin/bash";
  DoorRig rig("long_comspec", {{"COMSPEC", comspec}});
  rig.run([&] {
    exitinfo.user_name = "Jane Doe";
    ExpandedCommand e = expand_command("*C /C echo *F");
    EXPECT_EQ(e.program, comspec);
    EXPECT_EQ(e.parameters, "/C echo 'Jane'");
  });
}

TEST(DoorShell, RunsTheProgramAroundTheDropFileWithTheMinutesStopped) {
  DoorRig rig("shell_run");
  rig.write_file("EXITINFO.BBS", exitinfo_bytes([](auto& b) {
                   put_pstring_at(b, 241, "Jane Doe");
                   put_u16_at(b, 1293, 30);
                   b[1317] = 1;
                 }));
  rig.write_file("UserOn.BBS", std::string(214, '\0'));
  std::string seen_by_child;
  // Stands in for the child program: it runs while the door is suspended, so the files it reads
  // are as a real child would find them.
  rig.dos->on_exec = [&](const DosHooks::Exec&) {
    seen_by_child = rig.read_file("EXITINFO.BBS");
    EXPECT_EQ(static_cast<std::uint8_t>(rig.read_file("UserOn.BBS")[101]), 255);
    // The child gives the caller five more minutes.
    std::string changed = seen_by_child;
    // This is the low byte of the minutes; the high byte is already zero, since the count is below
    // 256.
    changed[1293] = 35;
    rig.write_file("EXITINFO.BBS", changed);
  };
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    state.exitinfo_path = "EXITINFO.BBS";
    door_read_exitinfo();
    // The file still says 30. The child can see 29 only if the record in memory is written out
    // before the program starts.
    exitinfo.minutes_left = 29;
    door_shell("TOOL.EXE *N *#");
    EXPECT_EQ(exitinfo.minutes_left, 35);
    EXPECT_FALSE(exitinfo.wants_chat) << "*# clears the wish to chat";
    EXPECT_FALSE(state.time_frozen);
    // The entry's status byte is 255 while the child runs and must be back at 0 once the door goes
    // on.
    EXPECT_EQ(useron_entry().status, 0);
  });
  // An assertion, because the lines below index the first element and must not run on an empty
  // list.
  ASSERT_EQ(rig.dos->execs.size(), 1u);
  EXPECT_EQ(rig.dos->execs[0].program, "TOOL.EXE");
  // *N gives 1, the space after it is kept, and *# adds nothing.
  EXPECT_EQ(rig.dos->execs[0].tail, "1 ");
  EXPECT_EQ(static_cast<std::uint8_t>(seen_by_child[1293]), 29)
      << "the child sees the current record";
  EXPECT_EQ(rig.fossil->deinits, 2) << "around the child, and at the end";
  EXPECT_EQ(rig.fossil->inits, 1) << "the port is taken again";
  EXPECT_EQ(static_cast<std::uint8_t>(rig.read_file("UserOn.BBS")[101]), 0);
}

// The comm layer only reports that no driver answers when the port is taken again; the shell,
// which asked, ends the door with the driver's message, and the drop file still goes back.
TEST(DoorShell, ADriverGoneAfterTheCommandEndsTheDoorWithItsMessage) {
  DoorRig rig("shell_no_driver");
  rig.write_file("EXITINFO.BBS", exitinfo_bytes([](auto& b) {
                   put_pstring_at(b, 241, "Jane Doe");
                   put_u16_at(b, 1293, 30);
                 }));
  // The driver falls silent only while the command runs, so the failure appears when the port is
  // taken again and not at the start.
  rig.dos->on_exec = [&](const DosHooks::Exec&) { rig.fossil->answers = false; };
  int code = rig.run([&] {
    enter_door_mode(Terminal::ansi);
    state.exitinfo_path = "EXITINFO.BBS";
    door_read_exitinfo();
    // Differs from the 30 in the file, so finding 21 there at the end proves that the record was
    // written from memory.
    exitinfo.minutes_left = 21;
    door_shell("TOOL.EXE");
    ADD_FAILURE() << "the door went on without a driver";
  });
  // The door ends in the ordinary way, with its message on the screen, and not with a run-time
  // error.
  EXPECT_EQ(code, 0);
  EXPECT_NE(machine().stdout_transcript().find("Unable to initialize fossil driver!!\r\n\a\a\a"),
            std::string::npos);
  EXPECT_EQ(static_cast<std::uint8_t>(rig.read_file("EXITINFO.BBS")[1293]), 21)
      << "the exit handler wrote the record back";
}

TEST(DoorShell, AHostileNameReachesTheHostsShellAsPlainWords) {
  const char* names[] = {"x; touch PWNED1", "a|touch PWNED2 & $(touch PWNED3) `touch PWNED4`",
                         "q\" 'touch PWNED5' \\ $HOME"};
  for (const char* name : names) {
    DoorRig rig("real_shell", {{"COMSPEC", "/bin/sh"}});
    // Lets the command through to the real host shell instead of only recording it, so the quoting
    // is tested by the shell that has to parse it.
    rig.dos->take_exec = false;
    rig.write_file("EXITINFO.BBS", exitinfo_bytes(nullptr));
    rig.run([&] {
      enter_door_mode(Terminal::ansi, true);
      state.exitinfo_path = "EXITINFO.BBS";
      door_read_exitinfo();
      exitinfo.user_name = name;
      // The redirection is the sysop's own text and must still work, while the same kind of
      // characters in the name must arrive as plain data.
      door_shell("*C /C printf '[%s]' *F *L > NAME.TXT");
    });
    std::string n = name;
    std::size_t space = n.find(' ');
    std::string expected = "[" + n.substr(0, space) + "][" + n.substr(space + 1, 40) + "]";
    EXPECT_EQ(rig.read_file("NAME.TXT"), expected) << name;
    // If the shell had run any part of a name, one of these files would have been created.
    for (const char* f : {"PWNED1", "PWNED2", "PWNED3", "PWNED4", "PWNED5"})
      EXPECT_FALSE(rig.exists(f)) << name;
  }
}

TEST(DoorShell, TheChildGetsTheFreeMemoryAndTheProgramGetsItsWholeBlockBack) {
  DoorRig rig("shell_memory");
  rig.write_file("EXITINFO.BBS", exitinfo_bytes(nullptr));
  std::uint32_t psp_top = 0;
  std::uint16_t seen_by_child = 0;
  // Reads the word in the program's prefix that gives the end of its memory, at the moment the
  // child starts.
  rig.dos->on_exec = [&](const DosHooks::Exec&) { seen_by_child = machine().read16(psp_top); };
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    state.exitinfo_path = "EXITINFO.BBS";
    door_read_exitinfo();
    // The lower block is freed and the upper one stays, so the program can shrink only to the end
    // of the upper block. Counting allocated bytes instead of looking for the highest block in use
    // would give the child memory that is still needed.
    FarPtr low = heap_alloc(4096), live = heap_alloc(4096);
    heap_free(low, 4096);  // a hole below a live block: the live one still counts
    // The prefix keeps the segment just past the program's memory at offset 2.
    psp_top = FarPtr{0x02, dos_program_segment()}.linear();
    std::uint16_t before = machine().read16(psp_top);
    door_shell("TOOL.EXE");
    // Just above the live block (and its guard, when red zones are on).
    EXPECT_GE(seen_by_child, live.segment + 4096 / 16);
    // 4096 bytes are 256 paragraphs. With the live block at segment 3000h, the child may see 3100h
    // to 3102h, the last two paragraphs being room for a guard.
    EXPECT_LE(seen_by_child, live.segment + 4096 / 16 + 2);
    EXPECT_EQ(machine().read16(psp_top), before);
  });
  EXPECT_EQ(rig.dos->execs.size(), 1u);
}

TEST(DoorShell, TheWishToChatIsWhatTheChildLeftUnlessStarHashClearsIt) {
  // The record starts with the wish set. What the child writes back replaces it, and *# is applied
  // after that, so in the third case it wins over the 1 the child left.
  struct Case {
    const char* command;
    std::uint8_t child_leaves;
    bool after;
  } cases[] = {{"TOOL.EXE", 1, true}, {"TOOL.EXE", 0, false}, {"TOOL.EXE *#", 1, false}};
  for (const Case& c : cases) {
    DoorRig rig("shell_chat");
    rig.write_file("EXITINFO.BBS", exitinfo_bytes([](auto& b) { b[1317] = 1; }));
    rig.dos->on_exec = [&](const DosHooks::Exec&) {
      std::string changed = rig.read_file("EXITINFO.BBS");
      changed[1317] = static_cast<char>(c.child_leaves);
      rig.write_file("EXITINFO.BBS", changed);
    };
    rig.run([&] {
      enter_door_mode(Terminal::ansi);
      state.exitinfo_path = "EXITINFO.BBS";
      door_read_exitinfo();
      door_shell(c.command);
      EXPECT_EQ(exitinfo.wants_chat, c.after) << c.command << int(c.child_leaves);
    });
  }
}

// Caller text never reaches a shell where it is parsed, whatever the sysop wrote around the
// macro: bare, in the sysop's single or double quotes (each quoted for its place), or as a
// shell's -c text (refused, with a log line). Over /bin/sh and /bin/bash alike.
TEST(DoorShell, TheCallersNameIsNeverParsedByTheShellWhereverTheMacroStands) {
  // Both halves exceed the 40 character cut. The first becomes 40 times n, and the last keeps the
  // 19 characters of its command text and 21 of the x.
  const std::string long_name =
      std::string(120, 'n') + " $(touch${IFS}PWNED)" + std::string(100, 'x');
  // ${IFS} expands to white space in a shell, so a first name can hold a whole command without a
  // space that would split it. The other names try a line break, both kinds of quote, glob and
  // brace characters, and a backslash at the very end, where it could swallow a closing quote.
  const std::vector<std::string> names = {"$(touch${IFS}PWNED) `touch${IFS}PWNED`",
                                          "x\ntouch PWNED",
                                          "O'Brien';touch PWNED;'",
                                          "q\";touch PWNED;\" \\\" $HOME",
                                          "100% !! \\ * ? ~ {a,b} ${IFS}",
                                          "a\\",
                                          long_name};
  struct Form {
    const char* command;
    bool runs;  // false: refused and logged
  };
  // With two shells and seven names, these ten forms make 140 runs. Each gets its own rig, so a
  // file left by one run cannot affect the next.
  const Form forms[] = {
      {"*C /C printf '[%s]' *F *L > OUT.TXT", true},
      {"*C /C printf '[%s]' \"*F\" \"*L\" > OUT.TXT", true},
      {"*C /C printf '[%s]' '*F' '*L' > OUT.TXT", true},
      {"*C /C echo \"*F *L\" > ECHO.TXT", true},
      {"*C /C echo '*F' > ECHO.TXT", true},
      {"*C -c \"echo *L\"", false},
      {"*C -ec \"echo *F\"", false},
      {"*C /C printf '[%s]' \\*F > OUT.TXT", false},  // after a backslash
      {"*C /C printf '[%s]' `echo *F` > OUT.TXT", false},
      {"*C /C printf '[%s]' $(echo *F) > OUT.TXT", false},
  };
  for (const char* shell : {"/bin/sh", "/bin/bash"}) {
    for (const Form& form : forms) {
      for (const std::string& name : names) {
        SCOPED_TRACE(std::string(shell) + " " + form.command + " name " + name);
        DoorRig rig("injection", {{"COMSPEC", shell}});
        rig.dos->take_exec = false;
        rig.write_file("EXITINFO.BBS", exitinfo_bytes(nullptr));
        rig.run([&] {
          enter_door_mode(Terminal::ansi, true);
          state.exitinfo_path = "EXITINFO.BBS";
          // A refusal is known only by its log line, so the log has to be named before the command
          // runs.
          state.log_file = "DOOR.LOG";
          door_read_exitinfo();
          exitinfo.user_name = name;
          door_shell(form.command);
        });
        EXPECT_FALSE(rig.exists("PWNED"));
        // Checked in both directions: a form that should run must not be refused for an awkward
        // name, and a refused form must be refused for every name.
        const bool refused = rig.read_file("DOOR.LOG").find("Command refused") != std::string::npos;
        EXPECT_EQ(refused, !form.runs) << rig.read_file("DOOR.LOG");
        // The echo forms write ECHO.TXT and have no exact text to compare; for them the absence of
        // PWNED and the log are the test.
        if (form.runs && rig.exists("OUT.TXT")) {
          std::size_t space = name.find(' ');
          std::string first = name.substr(0, space).substr(0, 40);
          // Without a space the last name repeats the first, already cut. The first name needs no
          // such case, because substr up to npos takes the whole name.
          std::string last = space == std::string::npos ? first : name.substr(space + 1, 40);
          EXPECT_EQ(rig.read_file("OUT.TXT"), "[" + first + "][" + last + "]");
        }
      }
    }
  }
}
