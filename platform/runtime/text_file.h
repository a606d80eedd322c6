// Text files of the run time: a file variable bound to a DOS name and to a buffer in the
// machine's memory that the caller gives, opened for writing (create or truncate, or create
// only when the name is free) or for reading line by line. Failures end the program with a
// run-time error carrying the DOS error code (2 file not found, 5 access denied, ...) or the
// run time's own (101 disk write error, 103 file not open, 104 not open for input, 105 not
// open for output).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/far_ptr.h"

constexpr int RUN_ERROR_DISK_WRITE = 101;
constexpr int RUN_ERROR_FILE_NOT_OPEN = 103;
constexpr int RUN_ERROR_NOT_OPEN_FOR_INPUT = 104;
constexpr int RUN_ERROR_NOT_OPEN_FOR_OUTPUT = 105;

constexpr std::uint8_t CTRL_Z = 0x1A;  // ends a text file where it stands
constexpr std::size_t MAX_STRING = 255;

enum class TextMode { closed, input, output };

struct TextFile {
  std::string name;
  TextMode mode = TextMode::closed;
  std::uint16_t handle = 0;
  FarPtr buffer;
  std::uint16_t buffer_size = 0;
  std::uint16_t pos = 0;  // next byte in the buffer
  std::uint16_t end = 0;  // bytes held (input) or bytes waiting to be written (output)
  bool at_end = false;    // input: the file has nothing more
};

// Binds the file variable to a name and a buffer; the buffer must stay valid while open.
void text_assign(TextFile& f, std::string_view name, FarPtr buffer, std::uint16_t size);
void text_rewrite(TextFile& f);  // create or truncate (DOS 3Ch), open for output
// Creates the file only if no file of that name exists (DOS 5Bh). Returns false when one
// does, leaving it untouched; any other failure is a run-time error.
bool text_rewrite_new(TextFile& f);
void text_reset(TextFile& f);  // open an existing file for input
void text_write(TextFile& f, std::string_view bytes);
void text_write_byte(TextFile& f, std::uint8_t byte);
// Reads the next line into a length-prefixed string (out[0] = length, at most
// min(out.size() - 1, 255) characters kept, the rest of the line skipped). A line ends at
// CR LF, LF or CR; the end of the file or a Ctrl-Z ends the last line.
void text_read_line(TextFile& f, std::span<std::uint8_t> out);
bool text_eof(TextFile& f);
void text_close(TextFile& f);  // writes what is waiting; closing a closed file is an error
void text_erase(TextFile& f);  // deletes the named file, which must not be open
