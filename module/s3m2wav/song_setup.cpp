// The song set-up shared by the tools; see song_setup.h.
#include "module/s3m2wav/song_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "module/module.h"
#include "module/player.h"
#include "module/s3m2wav/song_bench.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime/runtime.h"
#include "sound/memory.h"
#include "sound/mixer.h"
#include "sound/offline_output.h"

namespace {

// The offset 0x2C is 44, so with the four signature bytes look_at has to read 48 bytes before it
// can compare.
constexpr std::size_t SIGNATURE_AT = 0x2C;  // "SCRM" in the S3M header
constexpr std::string_view SIGNATURE = "SCRM";

struct DosErrorName {
  std::uint16_t code;
  const char* name;
};
// A code missing from this table still reaches the user: dos_error_text then gives the bare
// number.
constexpr std::array<DosErrorName, 6> DOS_ERROR_NAMES = {{
    {2, "file not found"},
    {3, "path not found"},
    {4, "too many open files"},
    {5, "access denied"},
    {6, "invalid handle"},
    {12, "invalid access code"},
}};

// What the host can tell before the PC is switched on: the file is no file, cannot be read,
// or does not carry the signature. Plain descriptor reads: a file stream would set up a
// locale for these 48 bytes.
struct HostLook {
  // Set only when the host rules the file out, and open then stops before it takes a PC. A false
  // `signature` alone stops nothing: the loader still runs, and the flag only decides how its
  // failure is worded.
  std::optional<SongLoadFailure> failure;
  bool signature = false;
};

HostLook look_at(const std::filesystem::path& file) {
  HostLook look;
  // The errno is passed as an argument, so it is read before anything in here can change it.
  auto fail = [&](SongProblem problem, int error = 0) {
    look.failure = SongLoadFailure{};
    look.failure->problem = problem;
    look.failure->error = error;
    return look;
  };
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return fail(SongProblem::unreadable, errno);
  if (S_ISDIR(st.st_mode)) return fail(SongProblem::is_directory);
  // Checked before the open, because opening a pipe for reading would wait for a writer.
  if (!S_ISREG(st.st_mode)) return fail(SongProblem::not_a_file);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(SongProblem::unreadable, errno);
  std::array<char, SIGNATURE_AT + SIGNATURE.size()> head{};
  std::size_t got = 0;
  int read_error = 0;
  // A read may return fewer bytes than asked, so it repeats until the 48 are in. An interrupted
  // read is tried again; the end of the file just leaves `got` short.
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_error = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Kept in a variable of its own because close may overwrite errno.
  if (read_error != 0) return fail(SongProblem::unreadable, read_error);
  // A 47-byte file ends up here with a false signature and no failure.
  look.signature = got == head.size() &&
                   std::string_view(head.data() + SIGNATURE_AT, SIGNATURE.size()) == SIGNATURE;
  return look;
}

// `none` means the loader ended the program without recording a check, so it maps to `ended`,
// where the exit code is all there is to tell.
SongProblem problem_of(mod::S3mCheck check) {
  switch (check) {
    case mod::S3mCheck::cut_short:
      return SongProblem::cut_short;
    case mod::S3mCheck::not_arranged:
      return SongProblem::not_arranged;
    case mod::S3mCheck::no_signature:
      return SongProblem::no_signature;
    case mod::S3mCheck::file_error:
      return SongProblem::dos_error;
    case mod::S3mCheck::conventional_memory:
      return SongProblem::conventional_memory;
    case mod::S3mCheck::expanded_memory:
      return SongProblem::expanded_memory;
    case mod::S3mCheck::none:
      break;
  }
  return SongProblem::ended;
}

// The part of the file, as a tracker shows it: patterns from 0, instruments from 1.
std::string part_name(const mod::S3mLoadFailure& f) {
  using mod::S3mPart;
  switch (f.part) {
    case S3mPart::file:
      return "the file";
    case S3mPart::header:
      return "the header";
    case S3mPart::order_list:
      return "the order list";
    case S3mPart::panning_table:
      return "the panning table";
    case S3mPart::pattern_pointers:
      return "the pattern pointers";
    case S3mPart::pattern:
      return "pattern " + std::to_string(f.index);
    case S3mPart::instrument_pointers:
      return "the instrument pointers";
    case S3mPart::instrument:
      return "instrument " + std::to_string(f.index + 1);
    case S3mPart::sample:
      return "sample " + std::to_string(f.index + 1);
  }
  return "the file";
}

std::string dos_error_text(std::uint16_t code) {
  for (const DosErrorName& e : DOS_ERROR_NAMES)
    if (e.code == code) return "DOS error " + std::to_string(code) + " (" + e.name + ")";
  return "DOS error " + std::to_string(code);
}

}  // namespace

// The meaning of `f.error` depends on the problem: an errno for `unreadable`, an exit code for
// `ended`. The loader's report `l` is filled in only for failures that came after the host's look.
std::string describe_load_failure(const SongLoadFailure& f) {
  const mod::S3mLoadFailure& l = f.load;
  switch (f.problem) {
    case SongProblem::unreadable:
      return std::string("cannot be read: ") + std::strerror(f.error);
    case SongProblem::is_directory:
      return "is a directory";
    case SongProblem::not_a_file:
      return "cannot be read: not a regular file";
    case SongProblem::no_signature:
      return "not an S3M module (no SCRM signature)";
    case SongProblem::cut_short:
      return "cut short at byte " + std::to_string(l.file_size) + " (" + part_name(l) + " needs " +
             std::to_string(l.needed) + " bytes from byte " + std::to_string(l.at) + ")";
    case SongProblem::not_arranged:
      return "has no order to play (\"" + std::string(mod::S3M_NOT_ARRANGED) + "\")";
    case SongProblem::dos_error:
      // The part tells the two DOS failures apart: the file as a whole means the open, any other
      // part a seek, which has a position to report.
      if (l.part == mod::S3mPart::file) return "DOS cannot open it: " + dos_error_text(l.dos_error);
      return "DOS cannot seek in it: " + dos_error_text(l.dos_error) + " at byte " +
             std::to_string(l.at);
    case SongProblem::conventional_memory:
      return "does not fit the PC's " + std::to_string(f.heap_kib) + " KiB heap (" + part_name(l) +
             " needs a block of " + std::to_string(l.needed) + " bytes)";
    case SongProblem::expanded_memory:
      return "does not fit the PC's " + std::to_string(f.ems_kib) + " KiB of expanded memory (" +
             (l.part == mod::S3mPart::file ? "the file" : part_name(l)) + " needs " +
             std::to_string(l.needed) + " bytes)";
    case SongProblem::ended:
      return "cannot be loaded (the loader ended with exit code " + std::to_string(f.error) + ")";
  }
  return "cannot be loaded";
}

// True when the coming tick will process a row. At speed 6 that is tick 5 (5 + 1 >= 6), not tick
// 4, and a pattern delay still running holds it off.
bool SongWrapWatch::row_tick() {
  return mod::player.tick + 1 >= mod::player.speed && mod::player.pattern_delay == 0;
}

// The position has to be noted now, since the player's tick moves it and after_tick compares the
// two.
void SongWrapWatch::before_tick() {
  row_tick_ = row_tick();
  order_ = mod::player.order_position;
  row_ = mod::player.row;
}

// The skip lasts for one tick, whether or not that tick processes a row.
void SongWrapWatch::after_tick() {
  if (!row_tick_ || skip_next_) {
    skip_next_ = false;
    return;
  }
  // Going from order 5 to order 2 counts, and so does order 3 row 10 to order 3 row 4 unless a
  // loop is requested. Moving on to order 4 row 0 does not, though the row number falls.
  if (mod::player.order_position < order_ ||
      (mod::player.order_position == order_ && mod::player.row <= row_ &&
       mod::player.loop_request == 0))
    ++wraps_;
}

std::unique_ptr<SongSetup> SongSetup::open(const std::filesystem::path& file,
                                           const SongSettings& settings, SongLoadFailure& failure,
                                           SongBench* bench) {
  const HostLook look = look_at(file);
  if (look.failure) {
    failure = *look.failure;
    return nullptr;
  }
  // From here on each early return or exception runs the destructor, which undoes as much as was
  // set up.
  std::unique_ptr<SongSetup> song(new SongSetup());
  // A bare file name has no parent path, so its folder is the current one.
  const SongPc wanted{file.has_parent_path() ? file.parent_path().string() : ".", settings.ems_kib,
                      settings.heap_kib};
  if (bench != nullptr) {
    // `bench_` is set only after lend has succeeded. If lend throws because another song has the
    // PC, the destructor then does not give that song's PC back.
    song->pc_ = &bench->lend(wanted);
    song->bench_ = bench;
  } else {
    song->own_pc_ = std::make_unique<Pc>(wanted.config());
    song->pc_ = song->own_pc_.get();
  }
  // The PC must be the current machine before the sound and loader calls below, which are not
  // handed one.
  song->scope_ = std::make_unique<MachineScope>(song->pc_->machine);
  sound::memory_init();
  sound::sound_device_init();
  song->output_ = std::make_unique<sound::OfflineOutput>(settings.rate, settings.mode);
  try {
    // Only the file name is passed, as the DOS directory is already the song's folder. A loader
    // that gives up ends its program, which arrives here as ProgramExit.
    mod::s3m_load(file.filename().string(), song->module_);
  } catch (const ProgramExit& e) {
    failure = SongLoadFailure{};
    failure.load = mod::s3m_load_failure();
    // A file that is no S3M at all says so, whichever check of the loader it failed first.
    failure.problem = look.signature ? problem_of(failure.load.check) : SongProblem::no_signature;
    failure.error = e.code;
    failure.heap_kib = settings.heap_kib;
    failure.ems_kib = settings.ems_kib;
    // A nil module tells the destructor that no player was started and no channels were opened, so
    // it leaves both alone.
    song->module_ = {};
    return nullptr;
  }
  // The number of channels to open comes from the loaded module, so this has to follow s3m_load.
  const mod::Module& module = song->module_record();
  (void)sound::mixer::open_channels(module.channel_count);
  mod::player_init();
  mod::player_start(song->module_);
  return song;
}

// The player stops before the module it plays is freed. Output and scope are reset by hand because
// give_back overwrites the PC's memory and must come last; as plain members they would outlive it.
// A PC of the song's own goes after this body, with the members.
SongSetup::~SongSetup() {
  if (!module_.is_nil()) {
    mod::player_stop();
    mod::module_free(module_);
    (void)sound::mixer::close_channels();
  }
  output_.reset();
  scope_.reset();
  if (bench_ != nullptr) bench_->give_back();
}

Machine& SongSetup::machine() {
  return pc_->machine;
}

const Machine& SongSetup::machine() const {
  return pc_->machine;
}

// The reference points at the loaded module's record, so it must not be kept beyond the song.
const mod::Module& SongSetup::module_record() const {
  return *mod::record<mod::Module>(module_);
}

// Copies the name up to its first zero byte, so the string may outlive the song.
std::string SongSetup::name() const {
  return std::string(module_record().name.data());
}

std::uint8_t SongSetup::channels() const {
  return module_record().channel_count;
}

std::uint16_t SongSetup::order_count() const {
  return module_record().order_count;
}
