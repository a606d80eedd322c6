// Fuzz harness: a text file read into storyview's line store on a sim PC, and every stored
// line written to the screen through the "@X" colour-code writer.
#include "storyview/line_store.h"

#include "fuzz/harness.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/text_file.h"
#include "storyview/coded_line.h"

namespace {
// One PC for every input: building one costs far more than reading a story into it, and the
// run time's start gives each input an empty heap and a clean exit chain.
struct StoryPc {
  static MachineConfig config() {
    MachineConfig c;
    c.dos_dir = fuzz_scratch_folder().string();
    return c;
  }
  Pc pc{config()};
};
}  // namespace

int fuzz_line_store(std::span<const std::uint8_t> data) {
  fuzz_write_file("STORY.TXT", data);
  static StoryPc story_pc;
  Pc& pc = story_pc.pc;
  MachineScope scope(pc.machine);
  runtime_init(pc.machine, pc.machine.config().heap_kib);
  TextFile file;
  try {
    storyview::line_store_init();
    const FarPtr buffer = heap_alloc(storyview::READ_BUFFER_SIZE);
    storyview::read_line_store(file, "STORY.TXT", buffer);
    text_close(file);
    // Every line of the store and the one empty line topping up a short file.
    for (int k = 1; k <= storyview::line_store.count; ++k)
      storyview::scroll_in_line(storyview::store_line(k), k % 2 == 0);
  } catch (const ProgramExit&) {
    // A run-time error (a store larger than the heap) ends the program, as it should; its
    // file is closed for the next input, as DOS would at the program's end.
    if (file.mode != TextMode::closed) (void)dos_close(file.handle);
  }
  return 0;
}
