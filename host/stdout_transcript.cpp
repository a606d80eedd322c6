// The standard output transcript for the host's terminal; see stdout_transcript.h.
#include "host/stdout_transcript.h"

#include "host/cp437.h"

namespace {
class TranscriptLines {
 public:
  void put(char32_t c) {
    if (column_ < line_.size())
      line_[column_] = c;
    else
      line_.push_back(c);
    ++column_;
  }
  void back() {
    if (column_ > 0) --column_;
  }
  // Ends the line; a last line without an end is kept only when something of it shows.
  void end_line(bool last = false) {
    while (!line_.empty() && line_.back() == U' ') line_.pop_back();
    if (last && line_.empty()) return;
    for (char32_t c : line_) append_utf8(out_, c);
    out_ += '\n';
    line_.clear();
    column_ = 0;
  }
  std::string take() {
    end_line(true);
    return std::move(out_);
  }

 private:
  std::string out_;
  std::u32string line_;
  std::size_t column_ = 0;
};
}  // namespace

std::string stdout_transcript_for_terminal(std::string_view dos_text) {
  TranscriptLines lines;
  for (std::size_t i = 0; i < dos_text.size(); ++i) {
    const auto c = static_cast<unsigned char>(dos_text[i]);
    if (c == '\r') {
      if (i + 1 < dos_text.size() && dos_text[i + 1] == '\n') ++i;
      lines.end_line();
    } else if (c == '\n') {
      lines.end_line();
    } else if (c == '\b') {
      lines.back();
    } else if (c == '\t') {
      lines.put(U'\t');
    } else if (c != 0x07 && c != 0) {
      lines.put(CP437_UNICODE[c] == 0 ? U' ' : CP437_UNICODE[c]);
    }
  }
  return lines.take();
}
