// The standard output transcript shown after a run without a screen: what the program erased
// on its console stays erased, lines end as DOS ends them, CP437 comes out as UTF-8.
#include "host/stdout_transcript.h"

#include <gtest/gtest.h>

namespace {
struct Case {
  const char* what;
  std::string_view dos;
  std::string shown;
};

TEST(StdoutTranscript, ShowsWhatTheConsoleShowed) {
  using namespace std::string_view_literals;
  std::string erased_prompt = "Press Enter";
  for (int i = 0; i < 7; ++i) erased_prompt += "\b \b";  // as the door erases its page prompt
  const std::string_view ERASED_PROMPT = erased_prompt;
  const Case cases[] = {
      {"nothing", "", ""},
      {"CR LF, lone LF and lone CR each end a line", "one\r\ntwo\nthree\rfour",
       "one\ntwo\nthree\nfour\n"},
      {"an empty line between two stays", "a\r\n\r\nb\r\n", "a\n\nb\n"},
      {"a mark rubbed out (the door's clear screen) leaves nothing", ":\b \b", ""},
      {"rubbed out before more text", ":\b \bHello\r\n", "Hello\n"},
      {"a prompt erased from its fifth character", ERASED_PROMPT, "Pres\n"},
      {"backspace overwrites without erasing", "cat\b\bow", "cow\n"},
      {"backspace stops at the line's start", "\b\bab", "ab\n"},
      {"bell and NUL do nothing", "a\a\0b"sv, "ab\n"},
      {"CP437 as UTF-8", "\xB0\xDB\x82", "░█é\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(stdout_transcript_for_terminal(c.dos), c.shown) << c.what;
}
}  // namespace
