// The packer as a person runs it: every file it cannot use, for each of its commands, gets one
// line naming the file and the reason and exit code 1; an output that is one of its inputs is
// refused (exit code 2) and the input stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the built program as a child process and compares its exit code and standard error text
// with what a table of command lines expects. Each test lays out small inputs in a scratch folder,
// makes a packed file with a first append that must succeed, then feeds the table through
// pack_files, which hands back an Outcome. The runs of one test share one stderr file in that
// folder, so a result has to be read before the next run starts. The last checks look at what the
// runs left on disk.
const fs::path PACK_FILES = QUERN_BINARY_DIR "/doorstory/pack_files";

// A code of -1 means the process could not be started or waited for, or did not exit by itself,
// for example on a signal; no case expects it.
struct Outcome {
  int code;
  std::string stderr_text;
};

// Read in binary, so comparisons are byte for byte. A file that cannot be opened gives an empty
// string, not an error.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Outcome pack_files(const std::vector<std::string>& words, const fs::path& err) {
  std::vector<std::string> argv = {PACK_FILES.string()};
  argv.insert(argv.end(), words.begin(), words.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_TRUNC drops the message of the run before, since the cases reuse one path.
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The pointers lead into the strings of argv, so argv must be complete by now and must outlive
  // the spawn.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // The spawn result is tested first: with pid still -1, waitpid would wait for any child at all.
  if (spawned != 0 || waitpid(pid, &status, 0) != pid) return {-1, "not started"};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(err)};
}

}  // namespace

TEST(PackFilesCommand, EveryFileItCannotUseGetsOneLineAndExitCodeOne) {
  if (!fs::exists(PACK_FILES)) GTEST_SKIP() << "pack_files is not built";
  ScratchDir scratch("pack_files");
  const fs::path d = scratch.path();
  const fs::path err = d / "stderr";
  std::ofstream(d / "program.exe") << "an executable";
  std::ofstream(d / "picture.dat") << "a picture";
  fs::create_directory(d / "folder");
  // ASSERT, because the extract cases below need packed.exe with picture.dat as its member 1.
  ASSERT_EQ(pack_files({"append", (d / "packed.exe").string(), (d / "program.exe").string(),
                        (d / "picture.dat").string()},
                       err)
                .code,
            0);
  const std::string packed = (d / "packed.exe").string(), folder = (d / "folder").string();
  const std::string missing = (d / "missing").string(), nowhere = (d / "no" / "out").string();
  struct Case {
    std::vector<std::string> words;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"list", folder}, folder + ": is a directory"},
      {{"list", missing}, missing + ": cannot be read: No such file or directory"},
      {{"list", "/dev/null"}, "/dev/null: cannot be read: not a regular file"},
      {{"append", (d / "out.exe").string(), (d / "program.exe").string(), folder},
       folder + ": is a directory"},
      {{"append", (d / "out.exe").string(), folder, (d / "picture.dat").string()},
       folder + ": is a directory"},
      {{"append", (d / "out.exe").string(), missing, (d / "picture.dat").string()},
       missing + ": cannot be read: No such file or directory"},
      {{"append", nowhere, (d / "program.exe").string(), (d / "picture.dat").string()},
       nowhere + ": cannot be written: No such file or directory"},
      {{"append", folder, (d / "program.exe").string(), (d / "picture.dat").string()},
       folder + ": cannot be written: Is a directory"},
      {{"extract", folder, "1", (d / "x").string()}, folder + ": is a directory"},
      {{"extract", missing, "1", (d / "x").string()},
       missing + ": cannot be read: No such file or directory"},
      {{"extract", packed, "1", folder}, folder + ": cannot be written: Is a directory"},
      {{"extract", packed, "1", nowhere},
       nowhere + ": cannot be written: No such file or directory"},
  };
  for (const Case& c : cases) {
    const Outcome o = pack_files(c.words, err);
    EXPECT_EQ(o.code, 1) << c.words[0] << " " << c.words[1];
    // The whole text is compared, so a second line or a missing newline fails too.
    EXPECT_EQ(o.stderr_text, "pack_files: " + c.line + "\n");
  }
  // /dev/full can be opened but fails on writing, so this reaches the write error, where the
  // unwritable outputs above fail at opening. Not every system has it.
  if (fs::exists("/dev/full")) {
    const Outcome full = pack_files({"extract", packed, "1", "/dev/full"}, err);
    EXPECT_EQ(full.code, 1);
    EXPECT_EQ(full.stderr_text,
              "pack_files: /dev/full: cannot be written: No space left on device\n");
  }
  // Nothing was made on the way but the packed file.
  EXPECT_EQ(scratch.files(), (std::vector<std::string>{"folder", "packed.exe", "picture.dat",
                                                       "program.exe", "stderr"}));
  // Two cases gave this folder as the output.
  EXPECT_TRUE(fs::is_empty(d / "folder"));
}

TEST(PackFilesCommand, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  if (!fs::exists(PACK_FILES)) GTEST_SKIP() << "pack_files is not built";
  ScratchDir scratch("pack_files");
  const fs::path d = scratch.path();
  const fs::path err = d / "stderr";
  std::ofstream(d / "program.exe") << "an executable";
  std::ofstream(d / "picture.dat") << "a picture";
  const std::string program = (d / "program.exe").string(), picture = (d / "picture.dat").string();
  const std::string packed = (d / "packed.exe").string();
  ASSERT_EQ(pack_files({"append", packed, program, picture}, err).code, 0);
  const std::string packed_bytes = read_text(packed);
  // Neither name matches its target as text: the hard link is a second name for packed.exe, the
  // symbolic link leads to picture.dat. The refusal has to compare the files themselves, not the
  // paths.
  fs::create_hard_link(packed, d / "also.exe");
  fs::create_symlink(d / "picture.dat", d / "link.dat");
  struct Case {
    std::vector<std::string> words;
    std::string output, input;
  };
  const std::vector<Case> cases = {
      {{"append", program, program, picture}, program, program},
      {{"append", (d / "link.dat").string(), program, picture}, (d / "link.dat").string(), picture},
      {{"extract", packed, "1", packed}, packed, packed},
      {{"extract", packed, "1", (d / "also.exe").string()}, (d / "also.exe").string(), packed},
  };
  for (const Case& c : cases) {
    const Outcome o = pack_files(c.words, err);
    EXPECT_EQ(o.code, 2) << c.output;
    EXPECT_EQ(o.stderr_text, "pack_files: " + c.output + ": is the input " + c.input +
                                 " itself; write to another name\n");
  }
  // Checked after all four runs: an output opened for writing before the comparison would already
  // have been cut to nothing.
  EXPECT_EQ(read_text(program), "an executable");
  EXPECT_EQ(read_text(picture), "a picture");
  EXPECT_EQ(read_text(packed), packed_bytes);
}
