// Fuzz harness: a text file read into storyview's line store on a sim PC, and every stored
// line written to the screen through the "@X" colour-code writer.
#include "storyview/line_store.h"

#include "fuzz/harness.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/text_file.h"
#include "storyview/coded_line.h"

int fuzz_line_store(std::span<const std::uint8_t> data) {
  fuzz_write_file("STORY.TXT", data);
  MachineConfig config;
  config.dos_dir = fuzz_scratch_folder().string();
  Machine machine(config);
  MachineScope scope(machine);
  build_pc(machine);
  try {
    line_store_init();
    const FarPtr buffer = heap_alloc(READ_BUFFER_SIZE);
    TextFile file;
    read_line_store(file, "STORY.TXT", buffer);
    text_close(file);
    for (int k = 1; k <= line_store.count; ++k) scroll_in_line(store_line(k), k % 2 == 0);
  } catch (const ProgramExit&) {
    // A run-time error (a store larger than the heap) ends the program, as it should.
  }
  return 0;
}
