// Buffered text files over the DOS wrappers; see text_file.h.
#include "platform/runtime/text_file.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/runtime.h"

namespace {

constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;

// The DOS wrappers return 0 for success. run_error does not return, so whatever follows a check
// runs only when the call succeeded.
void check(std::uint16_t dos_error) {
  if (dos_error != 0) run_error(dos_error);
}

void flush_output(TextFile& f) {
  if (f.end == 0) return;
  std::uint16_t done = 0;
  check(dos_write(f.handle, f.buffer, f.end, done));
  if (done < f.end) run_error(RUN_ERROR_DISK_WRITE);  // the disk is full
  // Reached only once DOS has taken all the waiting bytes, so the next byte can go to the start of
  // the buffer.
  f.end = 0;
}

// Makes sure a byte is waiting in the buffer unless the file is exhausted.
bool fill_input(TextFile& f) {
  if (f.pos < f.end) return true;
  if (f.at_end) return false;
  std::uint16_t got = 0;
  check(dos_read(f.handle, f.buffer, f.buffer_size, got));
  // The refill overwrites the buffer from its start, which loses nothing because this point is
  // reached only when pos has caught up with end.
  f.pos = 0;
  f.end = got;
  if (got == 0) f.at_end = true;
  return got > 0;
}

// Valid only after fill_input returned true. It leaves pos alone, so text_eof can look at a byte
// that the next read still gets.
std::uint8_t peek(TextFile& f) {
  return machine().read8(f.buffer.linear() + f.pos);
}

void require_input(const TextFile& f) {
  if (f.mode == TextMode::closed) run_error(RUN_ERROR_FILE_NOT_OPEN);
  if (f.mode != TextMode::input) run_error(RUN_ERROR_NOT_OPEN_FOR_INPUT);
}

void require_output(const TextFile& f) {
  if (f.mode == TextMode::closed) run_error(RUN_ERROR_FILE_NOT_OPEN);
  if (f.mode != TextMode::output) run_error(RUN_ERROR_NOT_OPEN_FOR_OUTPUT);
}

void opened(TextFile& f, TextMode mode, std::uint16_t handle) {
  f.mode = mode;
  f.handle = handle;
  f.pos = 0;
  f.end = 0;
  f.at_end = false;
}

}  // namespace

void text_assign(TextFile& f, std::string_view name, FarPtr buffer, std::uint16_t size) {
  f = TextFile{};
  f.name = std::string(name);
  f.buffer = buffer;
  // At least one byte, because a read of zero bytes would be taken for the end of the file.
  f.buffer_size = std::max<std::uint16_t>(size, 1);
}

void text_rewrite(TextFile& f) {
  if (f.mode != TextMode::closed) text_close(f);
  std::uint16_t handle = 0;
  check(dos_create(f.name, handle));
  opened(f, TextMode::output, handle);
}

bool text_rewrite_new(TextFile& f) {
  if (f.mode != TextMode::closed) text_close(f);
  std::uint16_t handle = 0;
  std::uint16_t err = dos_create_new(f.name, handle);
  // A taken name is an answer rather than an error: f stays closed and no handle is held.
  if (err == DOS_FILE_EXISTS) return false;
  check(err);
  opened(f, TextMode::output, handle);
  return true;
}

void text_reset(TextFile& f) {
  if (f.mode != TextMode::closed) text_close(f);
  std::uint16_t handle = 0;
  check(dos_open(f.name, DOS_READ, handle));
  opened(f, TextMode::input, handle);
}

void text_write_byte(TextFile& f, std::uint8_t byte) {
  require_output(f);
  // A full buffer is written only when another byte comes. With a size of 4, the fifth byte sends
  // the first four to DOS and lands at offset 0.
  if (f.end == f.buffer_size) flush_output(f);
  machine().write8(f.buffer.linear() + f.end, byte);
  ++f.end;
}

void text_write(TextFile& f, std::string_view bytes) {
  for (char c : bytes) text_write_byte(f, static_cast<std::uint8_t>(c));
}

void text_read_line(TextFile& f, std::span<std::uint8_t> out) {
  require_input(f);
  // One byte of out is the length prefix, and that prefix can count no higher than 255: 81 bytes
  // keep 80 characters, 300 keep 255.
  std::size_t keep = out.empty() ? 0 : std::min(out.size() - 1, MAX_STRING);
  std::size_t length = 0;
  while (fill_input(f)) {
    std::uint8_t c = peek(f);
    if (c == CTRL_Z) break;  // stays in place: the file ends here for every later read
    ++f.pos;
    if (c == LF) break;
    if (c == CR) {
      // The CR may have been the last byte held, so the buffer is refilled before looking for its
      // LF; otherwise that LF would read as an extra empty line.
      if (fill_input(f) && peek(f) == LF) ++f.pos;
      break;
    }
    if (length < keep) out[1 + length] = c;
    ++length;
  }
  if (!out.empty()) out[0] = static_cast<std::uint8_t>(std::min(length, keep));
}

bool text_eof(TextFile& f) {
  require_input(f);
  return !fill_input(f) || peek(f) == CTRL_Z;
}

void text_close(TextFile& f) {
  if (f.mode == TextMode::closed) run_error(RUN_ERROR_FILE_NOT_OPEN);
  if (f.mode == TextMode::output) flush_output(f);
  // Marked closed before DOS answers, so exit procedures run by a failing close already find the
  // file closed.
  f.mode = TextMode::closed;
  check(dos_close(f.handle));
}

void text_erase(TextFile& f) {
  if (f.mode != TextMode::closed) run_error(RUN_ERROR_FILE_NOT_OPEN);  // cannot delete while open
  check(dos_delete(f.name));
}
