// The picture's two sources and its decoder; see picture_source.h.
#include "doorstory/picture_source.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "screenfx/screenfx.h"

namespace doorstory {

std::int16_t picture_count = 0;
std::array<PictureName, PICTURE_NAME_SLOTS> picture_names{};
bool is_packed = false;
PackedDirectory packed_directory{};

namespace {

constexpr int RUN_ERROR_READ_PAST_END = 100;
constexpr int RUN_ERROR_HEAP_OVERFLOW = 203;
constexpr std::uint8_t RUN_MARK = 0xC0;
constexpr std::uint8_t RUN_COUNT = 0x3F;

// Every file operation here either works or ends the program with its DOS error code, the
// way a program compiled with I/O checks on does.
void check(std::uint16_t dos_error) {
  if (dos_error != 0) run_error(dos_error);
}

// Opens for reading as a file of 1-byte records.
std::uint16_t open_for_reading(std::string_view name) {
  std::uint16_t handle = 0;
  check(dos_open(name, DOS_READ, handle));
  return handle;
}

std::uint32_t file_size(std::uint16_t handle) {
  std::uint32_t here = 0, end = 0;
  check(dos_seek(handle, 0, DosSeek::current, here));
  check(dos_seek(handle, 0, DosSeek::end, end));
  check(dos_seek(handle, static_cast<std::int32_t>(here), DosSeek::start, here));
  return end;
}

void seek_to(std::uint16_t handle, std::int64_t position) {
  // The directory is trusted as the packer wrote it; DOS refuses a place before the start.
  std::uint32_t unused = 0;
  check(dos_seek(handle, static_cast<std::int32_t>(static_cast<std::uint32_t>(position)),
                 DosSeek::start, unused));
}

// Reads exactly `out.size()` bytes; fewer is reading past the end of the file.
void read_exactly(std::uint16_t handle, std::span<std::uint8_t> out) {
  std::uint32_t done = 0;
  check(dos_read_host(handle, out.data(), static_cast<std::uint32_t>(out.size()), done));
  if (done != out.size()) run_error(RUN_ERROR_READ_PAST_END);
}

void set_palette_from(std::uint16_t handle) {
  std::array<std::uint8_t, PICTURE_PALETTE_BYTES> rgb{};
  read_exactly(handle, rgb);
  // The file holds 8-bit components, the DAC takes 6: the two low bits are dropped.
  for (int i = 0; i < screenfx::PALETTE_COLOURS; ++i)
    screenfx::set_dac(static_cast<std::uint8_t>(i), rgb[3 * i] >> 2, rgb[3 * i + 1] >> 2,
                      rgb[3 * i + 2] >> 2);
}

std::string_view name_of(const PictureName& name) {
  std::size_t length = std::min<std::size_t>(name[0], PICTURE_NAME_CHARS);
  return {reinterpret_cast<const char*>(name.data() + 1), length};
}

}  // namespace

void check_packed_data() {
  picture_count = 0;
  picture_names = {};
  std::uint16_t handle = open_for_reading(dos_program_path());
  std::uint32_t size = file_size(handle);
  is_packed = false;
  if (size >= TRAILER_BYTES) {
    std::array<std::uint8_t, SIGNATURE_BYTES> signature{};
    seek_to(handle, std::int64_t{size} - static_cast<std::int64_t>(SIGNATURE_BYTES));
    read_exactly(handle, signature);
    if (is_packer_signature(signature)) {
      std::array<std::uint8_t, 1 + DIRECTORY_BYTES> head{};  // the skipped byte, the directory
      seek_to(handle, std::int64_t{size} - static_cast<std::int64_t>(TRAILER_BYTES));
      read_exactly(handle, head);
      packed_directory = decode_directory(std::span(head).subspan<1, DIRECTORY_BYTES>());
      is_packed = true;
    }
  }
  check(dos_close(handle));
}

void set_picture_name(std::size_t n, std::string_view name) {
  PictureName& slot = picture_names.at(n - 1);
  slot = {};
  slot[0] = static_cast<std::uint8_t>(std::min(name.size(), PICTURE_NAME_CHARS));
  std::copy_n(name.begin(), slot[0], slot.begin() + 1);
}

void load_picture(std::int16_t n, FarPtr destination, bool with_palette) {
  // Numbers from 1; anything else names no picture.
  if (n > picture_count || n < 1) return;
  std::uint16_t handle = 0;
  if (is_packed) {
    // Pictures are numbered from 1: member n runs from D[n-1] to D[n], the palette last.
    auto index = static_cast<std::size_t>(n);
    handle = open_for_reading(dos_program_path());
    if (with_palette) {
      seek_to(handle, std::int64_t{packed_directory.at(index)} - PICTURE_PALETTE_BYTES);
      set_palette_from(handle);
    }
    seek_to(handle, std::int64_t{packed_directory.at(index - 1)} + PICTURE_HEADER_BYTES);
  } else {
    handle = open_for_reading(name_of(picture_names.at(static_cast<std::size_t>(n) - 1)));
    if (with_palette) {
      seek_to(handle, std::int64_t{file_size(handle)} - PICTURE_PALETTE_BYTES);
      set_palette_from(handle);
    }
    seek_to(handle, PICTURE_HEADER_BYTES);
  }

  FarPtr buffer = heap_alloc(PICTURE_READ_BYTES);
  if (buffer.is_nil()) run_error(RUN_ERROR_HEAP_OVERFLOW);
  std::uint16_t got = 0;
  check(dos_read(handle, buffer, PICTURE_READ_BYTES, got));
  Machine& m = machine();
  decode_picture_body(std::span(m.host_ptr(buffer), got),
                      std::span(m.host_ptr(destination), PICTURE_PIXELS));
  heap_free(buffer, PICTURE_READ_BYTES);
  check(dos_close(handle));
}

std::size_t decode_picture_body(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  std::size_t i = 0, o = 0;
  while (o < out.size() && i < in.size()) {
    std::uint8_t b = in[i++];
    if (b >= RUN_MARK) {
      if (i >= in.size()) break;  // a run mark with its value byte missing
      std::uint8_t value = in[i++];
      std::size_t count = std::min<std::size_t>(b & RUN_COUNT, out.size() - o);
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(o), count, value);
      o += count;
    } else {
      out[o++] = b;
    }
  }
  return o;
}

}  // namespace doorstory
