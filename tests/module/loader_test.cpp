// The S3M loader: order and pattern counts, the conversion into packed rows, channel counts,
// header checks and their order, samples and their loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/runtime/heap.h"
#include "tests/module/module_fixture.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// One order list as it stands in the file and what must come of it. order_count runs up to the
// first 255, without trailing 254s but at least 1; pattern_count is the highest pattern number
// before that 255, plus one. For {0, 254, 1, 255, 2} that makes 3 orders and 2 patterns, since the
// 2 behind the 255 is not reached.
struct OrderCase {
  Bytes orders;
  std::uint16_t order_count;
  std::uint16_t pattern_count;
  Bytes loaded;  // pattern numbers with their used flag set
};

// Printed as its order list (CTest's names carry it), not as raw bytes with heap addresses.
void PrintTo(const OrderCase& c, std::ostream* out) {
  *out << "orders";
  // The cast matters: a std::uint8_t goes to the stream as a character, not as a number.
  for (std::uint8_t o : c.orders) *out << ' ' << static_cast<int>(o);
}

class OrderCounts : public ModuleTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(OrderCounts, CountPlayableOrdersAndLoadOnlyTheirPatterns) {
  const OrderCase& c = GetParam();
  S3mBuilder b;
  b.orders(c.orders);
  // Patterns 0 to 3 get a note whatever the order list says, so a nil record below comes from the
  // list not naming that pattern, not from the file lacking it.
  for (int p = 0; p < 4; ++p) b.put(p, 0, 0, note_cell("C-4", 1));
  mod::Module* mod = load(b);
  EXPECT_EQ(mod->order_count, c.order_count);
  EXPECT_EQ(mod->pattern_count, c.pattern_count);
  const std::uint8_t* used = (*machine_)->host_ptr(mod->pattern_used);
  for (int p = 0; p < 256; ++p) {
    const bool expected = std::find(c.loaded.begin(), c.loaded.end(), p) != c.loaded.end();
    EXPECT_EQ(used[p], expected ? 1 : 0) << "pattern " << p;
    // Only numbers below pattern_count are looked up in the table, though the used flags run over
    // all 256. A gap still has a record, with nil data: the list {2} gives three records, and 0
    // and 1 are nil.
    if (p < mod->pattern_count) {
      EXPECT_EQ(mod::record_at<mod::PatternRecord>(mod->pattern_table, p)->data.is_nil(),
                !expected);
    }
  }
  const std::uint8_t* orders = (*machine_)->host_ptr(mod->order_list);
  // The end marker is expected behind the whole list as given to the builder, not behind
  // order_count. For {0, 1, 255, 255} it is at index 4 while order_count is 2.
  EXPECT_EQ(orders[c.orders.size()], mod::ORDER_END);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, OrderCounts,
    ::testing::Values(OrderCase{{0, 1, 255, 255}, 2, 2, {0, 1}},
                      OrderCase{{0, 254, 1, 255, 2}, 3, 2, {0, 1}},
                      OrderCase{{2}, 1, 3, {2}},                  // single pattern
                      OrderCase{{0, 3, 254, 254}, 2, 4, {0, 3}},  // trailing skips dropped
                      OrderCase{{254, 1}, 2, 2, {1}},             // leading skip kept
                      OrderCase{{254, 254}, 1, 1, {}},            // only skip markers
                      OrderCase{{1, 255, 0}, 1, 2, {1}}),
    // Named by the order list, so a test's name is the same in every build.
    [](const ::testing::TestParamInfo<OrderCase>& param_info) {
      std::string name = "orders";
      // GoogleTest wants parameter names unique and made of letters, digits and underscores, so
      // {254, 1} becomes orders_254_1. Adding a second case with the same order list would make
      // two names clash.
      for (std::uint8_t o : param_info.param.orders) name += "_" + std::to_string(o);
      return name;
    });

TEST_F(ModuleTest, PatternBeyondTheFilesPatternsLoadsEmpty) {
  S3mBuilder b;
  b.orders({0, 5});
  b.put(0, 0, 0, note_cell("C-4", 1));
  mod::Module* mod = load(b);
  // Only pattern 0 is given a cell, but the count follows the highest number in the order list: 5
  // + 1 = 6.
  ASSERT_EQ(mod->pattern_count, 6);
  const mod::PatternRecord* pat = mod::record_at<mod::PatternRecord>(mod->pattern_table, 5);
  // An empty row is a single zero byte, its end mark, so 64 empty rows take 64 bytes.
  EXPECT_EQ(pat->data_length, 64);
  EXPECT_EQ(pat->row_count, 64);
  const std::uint8_t* data = pattern_bytes(mod, 5);
  EXPECT_TRUE(std::all_of(data, data + 64, [](std::uint8_t v) { return v == 0; }));
}

TEST_F(ModuleTest, PatternWithoutPointerOrLengthIsSixtyFourEmptyRows) {
  S3mBuilder b;
  b.orders({0, 1});
  // Two ways to an empty pattern: 0 is marked as absent, 1 is written with no packed data. Both
  // must still give the player a full set of row ends.
  b.no_pattern(0).raw_pattern(1, {});
  mod::Module* mod = load(b);
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(mod::record_at<mod::PatternRecord>(mod->pattern_table, p)->data_length, 64) << p;
  }
}

TEST_F(ModuleTest, HeaderFlagsBecomeModuleFlags) {
  struct Case {
    std::uint16_t file_flags, version;
    std::uint8_t master;
    std::uint8_t expected;
  };
  // The flag word is not the only source. Version 0x1300 turns on fast volume slides with no file
  // flag set, and the top bit of the master volume gives stereo: 0xB0 is 0x30 with 0x80 added.
  const Case cases[] = {
      {0x00, 0x1320, 0x30, 0},
      {0x01, 0x1320, 0x30, mod::MF_DEEP_VIBRATO},
      {0x08, 0x1320, 0x30, mod::MF_ZERO_VOL_STOP},
      {0x10, 0x1320, 0x30, mod::MF_AMIGA_LIMITS},
      {0x40, 0x1320, 0x30, mod::MF_FAST_VOLSLIDES},
      {0x00, 0x1300, 0x30, mod::MF_FAST_VOLSLIDES},
      {0x00, 0x1320, 0xB0, mod::MF_STEREO},
      {0xA6, 0x1320, 0x30, 0},  // other bits ignored
  };
  for (const Case& c : cases) {
    S3mBuilder b;
    b.song.flags = c.file_flags;
    b.song.tracker_version = c.version;
    b.song.master_volume = c.master;
    // The name has 28 characters and is read back as a C string, so the comparison holds only if a
    // zero follows the last of them in the module.
    b.song.name = "A name of exactly 28 chars!!";
    mod::Module* mod = load(b);
    EXPECT_EQ(mod->flags, c.expected) << std::hex << c.file_flags;
    EXPECT_EQ(std::string(mod->name.data()), "A name of exactly 28 chars!!");
    EXPECT_EQ(mod->format_type, mod::FORMAT_S3M);
    mod::module_free(module_);
  }
}

// damage edits the bytes of a good file in place. code is what load_failure returns: 0 where the
// loader prints its own message, 100 where the load ends in a run-time error.
struct FailureCase {
  const char* what;
  std::function<void(Bytes&)> damage;
  std::string output;
  int code;
};

TEST_F(ModuleTest, FailuresReportInTheirOrder) {
  const FailureCase cases[] = {
      {"no playable order", [](Bytes& f) { f[0x60] = 255; },
       std::string(mod::S3M_NOT_ARRANGED) + "\r\n", 0},
      {"bad signature", [](Bytes& f) { f[0x2C] = 'X'; }, std::string(mod::S3M_INVALID) + "\r\n", 0},
      {"bad signature and no order",
       [](Bytes& f) {
         // Both faults at once: the message about the order list must win, which pins the check of
         // the orders ahead of the check of the signature.
         f[0x2C] = 'X';
         f[0x60] = 255;
       },
       std::string(mod::S3M_NOT_ARRANGED) + "\r\n", 0},
      {"cut inside the header", [](Bytes& f) { f.resize(50); }, "Runtime error 100.\r\n", 100},
      {"cut inside the sample", [](Bytes& f) { f.resize(f.size() - 10); }, "Runtime error 100.\r\n",
       100},
  };
  for (const FailureCase& c : cases) {
    // Each case starts from a fresh build, so the damage of one does not carry over into the next.
    Bytes f = S3mBuilder().build();
    c.damage(f);
    std::string output;
    EXPECT_EQ(load_failure(f, &output), c.code) << c.what;
    EXPECT_EQ(output, c.output) << c.what;
  }
}

// A pattern stored last in the file: its length word counts itself, as trackers write it.
TEST_F(ModuleTest, PatternLengthWordCountsItself) {
  S3mBuilder b;
  b.instruments({});  // no sample data behind the pattern
  // The note sits in the last row on purpose. If the loader dropped the last bytes of the pattern,
  // the note would go missing instead of just some empty rows.
  b.put(0, 63, 2, note_cell("C-4", 1));
  const Bytes whole = b.build();
  const auto le16 = [&](std::size_t at) { return std::size_t{whole[at]} | whole[at + 1] << 8; };
  // Finds the length word through the file's own tables. The orders follow the header at 0x60, one
  // byte each (count at 0x20), then come two-byte instrument pointers (count at 0x22), then the
  // pattern pointers. A pointer counts units of 16 bytes, hence the factor.
  const std::size_t word_at = 16 * le16(0x60 + le16(0x20) + 2 * le16(0x22));
  ASSERT_EQ(whole.size(), word_at + le16(word_at))
      << "the word reaches exactly to the end of the file";

  mod::Module* mod = load(whole);
  const mod::PatternRecord* pat = mod::record_at<mod::PatternRecord>(mod->pattern_table, 0);
  const std::uint8_t* rows = pattern_bytes(mod, 0);
  // The last four bytes of the converted rows: channel 2 with the note bit, the note, the
  // instrument and the row's end mark.
  const Bytes last_row(rows + pat->data_length - 4, rows + pat->data_length);
  EXPECT_EQ(last_row, (Bytes{0x20 | 2, 0x40, 1, 0})) << "row 63 holds the note";
  mod::module_free(module_);

  Bytes without_itself = whole;  // a writer that leaves the word out of the count
  // The rows stay the same and only the count drops by two, so data_length must not change.
  // Trusting the smaller count would cut into the event in row 63 and lose it.
  without_itself[word_at] = static_cast<std::uint8_t>(without_itself[word_at] - 2);
  mod = load(without_itself);
  EXPECT_EQ(mod::record_at<mod::PatternRecord>(mod->pattern_table, 0)->data_length,
            pat->data_length);
  mod::module_free(module_);

  // With one byte gone the data is short under either way of counting, so accepting both must not
  // hide a truncated file.
  Bytes cut = whole;
  cut.pop_back();
  EXPECT_EQ(load_failure(cut), 100) << "a pattern really cut short";
}

TEST_F(ModuleTest, MissingFileIsRunTimeError2) {
  try {
    // The program's exit arrives here as a ProgramExit exception, so reaching the next line means
    // that the load came back normally.
    mod::s3m_load("absent.s3m", module_);
    FAIL() << "loaded a missing file";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 2);
  }
}

TEST_F(ModuleTest, ConvertsEventsIntoThePlayersRows) {
  // Raw S3M rows: one event of each kind, then events the converter must drop or change.
  const Bytes packed = {
      0x20 | 0,
      0x40,
      1,  // C-4 instrument 1
      0x40 | 1,
      70,  // volume 70 passes as stored
      0x80 | 2,
      19,
      0xB3,  // SB3 -> pattern loop 3
      0x80 | 3,
      5,
      0xF2,  // E F2 -> slide down, converted later by the player
      0x20 | 0x80 | 4,
      0xA0,
      101,
      13,
      1,  // bad note and instrument, M command: all dropped
      0x20 | 5,
      254,
      255,  // note off
      0x80 | 6,
      19,
      0x60,  // S6x: no effect, dropped
      0x80 | 7,
      27,
      0x10,  // command 27: dropped
      0x20 | 9,
      0x40,
      1,  // channel 9 is disabled with 8 channels
      0,
  };
  // Rows missing from the input are filled up with one zero byte each, so the output can be longer
  // than the input; 64 spare bytes cover a whole pattern of them.
  Bytes out(packed.size() + 64);
  std::uint8_t used = 0;
  const std::uint16_t n = mod::s3m_convert_pattern(packed, out, 8, used);
  const Bytes expected_row = {
      0x20 | 0,        0x40, 1,        0x40 | 1, 70,  0x80 | 2, mod::PATTERN_LOOP, 3, 0x80 | 3,
      mod::SLIDE_DOWN, 0xF2, 0x20 | 5, 254,      255, 0,
  };
  // The input holds one row. Its converted form is 15 bytes, and the 63 missing rows add one each:
  // 78 in all.
  ASSERT_EQ(n, expected_row.size() + 63);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(expected_row.size())), expected_row);
  EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(expected_row.size()), out.begin() + n,
                          [](std::uint8_t v) { return v == 0; }))
      << "missing rows end empty";
  // used is the highest counting channel plus one: the loop on channel 2 gives 3. The slide on 3
  // and the note off on 5 stay in the row but do not raise it.
  EXPECT_EQ(used, 3) << "note on 0, loop on 2";
}

TEST_F(ModuleTest, PatternDataThatEndsEarlyOrInsideAnEvent) {
  std::uint8_t used = 0;
  Bytes out(64 + 64);
  const Bytes cut_event = {0x20 | 1, 0x40, 1, 0, 0xE0 | 2, 0x40};  // last event lacks 4 bytes
  // Row 0 keeps its 4 bytes (event and end mark), the cut event is dropped whole, and rows 1 to 63
  // end empty: 4 + 63 = 67. The cut event's channel 2 does not count either, so used stays at 2.
  EXPECT_EQ(mod::s3m_convert_pattern(cut_event, out, 8, used), 3 + 64);
  EXPECT_EQ(used, 2);
}

struct ChannelCountCase {
  const char* what;
  int enabled;
  std::vector<std::pair<int, S3mCell>> events;  // channel, cell on row 0
  std::uint8_t channels;
};

TEST_F(ModuleTest, ChannelCountFollowsNotesAndSongEffects) {
  // The count is the highest channel with a note or a counting effect, plus one, and at least 1.
  // In the capped case the note on channel 6 is dropped because only 4 channels are enabled, so
  // the result is 1 from channel 0, not 4.
  const ChannelCountCase cases[] = {
      {"notes on 0..3", 8, {{0, note_cell("C-4", 1)}, {3, note_cell("E-4", 1)}}, 4},
      {"speed on 6", 8, {{0, note_cell("C-4", 1)}, {6, fx('A', 3)}}, 7},
      {"volume slide on 6 does not count", 8, {{1, note_cell("C-4", 1)}, {6, fx('D', 3)}}, 2},
      {"capped at the enabled count", 4, {{0, note_cell("C-4", 1)}, {6, note_cell("C-4", 1)}}, 1},
      {"no notes at all", 8, {{2, fx('D', 1)}}, 1},
      {"glissando counts", 8, {{5, fx('S', 0x11)}}, 6},
  };
  for (const auto& c : cases) {
    S3mBuilder b;
    b.enable_channels(c.enabled);
    for (const auto& [ch, cell] : c.events) b.put(0, 0, ch, cell);
    mod::Module* mod = load(b);
    EXPECT_EQ(mod->channel_count, c.channels) << c.what;
    mod::module_free(module_);
  }
}

TEST_F(ModuleTest, UpperEnabledChannelsLoseTheirEventsWhenLowerOnesAreDisabled) {
  S3mBuilder b;
  // Two channels are enabled, but they are numbers 4 and 5. The note on 4 does not survive the
  // load, so the count falls back to 1 as in a song without notes.
  b.song.channel_settings.fill(255);
  b.song.channel_settings[4] = 0;
  b.song.channel_settings[5] = 8;
  b.put(0, 0, 4, note_cell("C-4", 1));
  mod::Module* mod = load(b);
  EXPECT_EQ(mod->channel_count, 1);
  EXPECT_EQ(pattern_bytes(mod, 0)[0], 0) << "the event on channel 4 is gone";
}

TEST_F(ModuleTest, ChannelPanningFromSettingsAndTable) {
  S3mBuilder b;
  b.enable_channels(4);
  b.song.channel_settings[2] = 16;  // disabled
  std::array<std::uint8_t, 32> table{};
  table.fill(0);
  table[0] = 0x20 | 3;   // 24
  // The middle is a special value: 7 gives 64, not 7 * 8 = 56. Bit 0x20 marks a table entry as
  // set.
  table[1] = 0x20 | 7;   // 64
  table[3] = 0x20 | 12;  // 128 - 3*8 = 104
  b.song.panning = table;
  mod::Module* mod = load(b);
  // Panning is stored as one 16-bit word per channel, so channel n is at byte offset 2 * n.
  const std::uint32_t pan = mod->channel_panning.linear();
  EXPECT_EQ((*machine_)->read16(pan + 0), 24);
  EXPECT_EQ((*machine_)->read16(pan + 2), 64);
  EXPECT_EQ((*machine_)->read16(pan + 4), 64);  // disabled
  EXPECT_EQ((*machine_)->read16(pan + 6), 104);
  EXPECT_EQ((*machine_)->read16(pan + 8), 64);  // disabled (beyond 4)
}

TEST_F(ModuleTest, PanningWithoutTableFollowsTheChannelSide) {
  S3mBuilder b;
  b.enable_channels(2);
  mod::Module* mod = load(b);
  // No panning table is set here, so the two channels go to opposite sides: 0 and 128.
  EXPECT_EQ((*machine_)->read16(mod->channel_panning.linear() + 0), 0);
  EXPECT_EQ((*machine_)->read16(mod->channel_panning.linear() + 2), 128);
}

struct SampleCase {
  const char* what;
  std::uint32_t length, loop_start, loop_end;
  bool loop_flag;
  // Expected sample record and add_sample arguments.
  std::int32_t length_out, loop_start_out, loop_end_out;
  // 1 only if the file's loop flag is set and the loop still has a length after clamping.
  std::uint16_t looped;
  // First argument of add_sample: 0 for a sample treated as empty, 1 for one with data.
  std::int64_t type;
};

TEST_F(ModuleTest, SampleLoopsAreClampedAndRegistered) {
  // A valid loop also shortens the sample to the loop's end, as nothing behind it is played: 3000
  // becomes 2000. Loop points are clamped to the length first, so 4500 to 5000 in a sample of 4000
  // shrinks to 4000 to 4000, which is no loop.
  const SampleCase cases[] = {
      {"one-shot", 3000, 0, 0, false, 3000, 0, 0, 0, 1},
      {"loop", 3000, 1000, 2000, true, 2000, 1000, 2000, 1, 1},
      {"loop start = end", 3000, 500, 500, true, 3000, 500, 500, 0, 1},
      {"loop end past length", 4000, 100, 5000, true, 4000, 100, 4000, 1, 1},
      {"loop wholly past the end", 4000, 4500, 5000, true, 4000, 4000, 4000, 0, 1},
      {"two bytes is empty", 2, 0, 0, false, 2, 0, 0, 0, 0},
      {"64 KiB or more is cut", 70000, 0, 0, false, 65525, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    S3mSampleData s = square_sample(c.length);
    s.loop = c.loop_flag;
    s.loop_start = c.loop_start;
    s.loop_end = c.loop_end;
    s.volume = 50;
    s.c2_speed = 22000;
    S3mBuilder b;
    b.instruments({s});
    // The device keeps its call list across loads; without clearing it, the count of add_sample
    // calls below would include earlier cases.
    device().clear_calls();
    mod::Module* mod = load(b);
    const mod::Instrument* ins = mod::record<mod::Instrument>(mod->instruments);
    const mod::Sample* smp = mod::record<mod::Sample>(ins->samples);
    EXPECT_EQ(smp->length, c.length_out) << c.what;
    EXPECT_EQ(smp->loop_start, c.loop_start_out) << c.what;
    EXPECT_EQ(smp->loop_end, c.loop_end_out) << c.what;
    EXPECT_EQ(smp->looped, c.looped) << c.what;
    EXPECT_EQ(smp->volume, 50);
    EXPECT_EQ(smp->c2_speed, 22000u);
    EXPECT_EQ(std::string(ins->name.data()), "square");
    const auto added = device().calls_of("add_sample");
    ASSERT_EQ(added.size(), 1u) << c.what;
    EXPECT_EQ(
        added[0],
        (DeviceCall{"add_sample",
                    {c.type, c.length_out, c.loop_start_out, c.loop_end_out, 50, c.looped, 1}}))
        << c.what;
    EXPECT_NE(smp->handle, 0);
    mod::module_free(module_);
  }
}

// An Adlib instrument's header holds synthesizer registers where a sample keeps its length and
// loop: it loads as an empty sample, so its notes are silent, and the sampled ones play.
TEST_F(ModuleTest, AdlibInstrumentsLoadSilent) {
  S3mSampleData adlib;
  adlib.name = "organ";
  adlib.no_data_pointer = true;
  S3mBuilder b;
  b.instruments({square_sample(1000), adlib});
  Bytes f = b.build();
  const auto le16 = [&](std::size_t at) { return std::size_t{f[at]} | f[at + 1] << 8; };
  // The pointer to the second instrument: the table starts behind the orders, and the extra 2
  // skips the first entry.
  const std::size_t header = 16 * le16(0x60 + le16(0x20) + 2);
  // Written from 0x10 of the header on, where a sample has its length. Read as one, the first four
  // bytes would mean 0x004F3121, over five million bytes, so a loader that ignored the type would
  // fail or register nonsense.
  const Bytes registers = {0x21, 0x31, 0x4F, 0x00, 0xF2, 0xF2, 0x54, 0x56, 0, 0, 0x0A, 0};
  for (std::uint8_t type : {2, 3}) {
    f[header] = type;  // Adlib melody, or one of its drums
    std::copy(registers.begin(), registers.end(), f.begin() + static_cast<long>(header) + 0x10);
    device().clear_calls();
    mod::Module* mod = load(f);
    const auto added = device().calls_of("add_sample");
    // The Adlib instrument is still registered with the device, as an empty sample, so there are
    // two calls and not one.
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0], (DeviceCall{"add_sample", {1, 1000, 0, 0, 64, 0, 1}}));
    EXPECT_EQ(added[1].args.at(0), 0) << "type " << int{type} << ": empty";
    EXPECT_EQ(added[1].args.at(1), 0) << "type " << int{type} << ": no length";
    const mod::Instrument* ins = mod::record_at<mod::Instrument>(mod->instruments, 1);
    EXPECT_EQ(std::string(ins->name.data()), "organ");
    EXPECT_EQ(mod::record<mod::Sample>(ins->samples)->length, 0);
    mod::module_free(module_);
  }
}

TEST_F(ModuleTest, SignedSamplesAreFlippedToUnsigned) {
  struct Case {
    std::uint16_t format;
    std::uint8_t stored, loaded;
  };
  // Only format 1 is flipped, by inverting the top bit: 0xFF becomes 0x7F. Formats 2 and 0 pass
  // through unchanged.
  const Case cases[] = {
      {1, 0x00, 0x80}, {1, 0xFF, 0x7F}, {1, 0x80, 0x00}, {2, 0x00, 0x00}, {0, 0xFF, 0xFF}};
  for (const Case& c : cases) {
    S3mSampleData s;
    s.name = "flip";
    // The writer stores the data as given; with format 1 it flips unsigned data to signed,
    // so hand it the flip of the byte wanted in the file.
    s.data.assign(100, c.format == 1 ? c.stored ^ 0x80 : c.stored);
    S3mBuilder b;
    b.song.sample_format = c.format;
    b.instruments({s});
    mod::Module* mod = load(b);
    const mod::Sample* smp =
        mod::record<mod::Sample>(mod::record<mod::Instrument>(mod->instruments)->samples);
    // Handles count from 1, so the slot index is one less.
    const auto& slot = device().samples[smp->handle - 1];
    ASSERT_EQ(slot.data.size(), 100u);
    EXPECT_EQ(slot.data[0], c.loaded) << "format " << c.format << " byte " << int(c.stored);
    mod::module_free(module_);
  }
}

TEST_F(ModuleTest, SampleWithoutDataPointerIsSilence) {
  S3mSampleData s = square_sample(500);
  s.no_data_pointer = true;
  S3mBuilder b;
  b.instruments({s});
  mod::Module* mod = load(b);
  const mod::Sample* smp =
      mod::record<mod::Sample>(mod::record<mod::Instrument>(mod->instruments)->samples);
  const auto& slot = device().samples[smp->handle - 1];
  ASSERT_EQ(slot.data.size(), 500u);
  // For unsigned 8-bit data silence is the midpoint 0x80; zeros would be a full negative level.
  // The length from the header, 500, is kept.
  EXPECT_TRUE(
      std::all_of(slot.data.begin(), slot.data.end(), [](std::uint8_t v) { return v == 0x80; }));
}

TEST_F(ModuleTest, MissingInstrumentIsAllZeroAndFreeSkipsIt) {
  S3mBuilder b;
  b.instruments({std::nullopt, square_sample(100)});
  mod::Module* mod = load(b);
  // The missing instrument keeps its place in the table, so the one behind it is still number 2
  // for the notes that name it.
  ASSERT_EQ(mod->instrument_count, 2);
  const mod::Instrument* empty = mod::record<mod::Instrument>(mod->instruments);
  EXPECT_EQ(empty->sample_count, 0);
  EXPECT_TRUE(empty->samples.is_nil());
  EXPECT_EQ(empty->name[0], 0);
  EXPECT_EQ(device().calls_of("add_sample").size(), 1u);
  device().clear_calls();
  mod::module_free(module_);
  EXPECT_EQ(device().calls_of("remove_sample").size(), 1u);
}

TEST_F(ModuleTest, FreeReleasesEverythingOnceAndTwiceIsHarmless) {
  // Taken before the load, so the later equality shows that each block went back to the heap at
  // its full size.
  const std::uint32_t before = heap_mem_avail();
  S3mBuilder b;
  b.instruments({square_sample(100), square_sample(200)});
  b.orders({0, 1});
  b.put(1, 3, 1, note_cell("D-5", 2));
  load(b);
  EXPECT_LT(heap_mem_avail(), before);
  device().clear_calls();
  mod::module_free(module_);
  EXPECT_TRUE(module_.is_nil());
  EXPECT_EQ(heap_mem_avail(), before);
  EXPECT_EQ(device().samples_in_use(), 0);
  // The channels are silenced before any sample is removed, so that none is still playing data
  // that is being released.
  EXPECT_EQ(device().calls.front().op, "clear_channels");
  device().clear_calls();
  mod::module_free(module_);
  // The second call finds a nil module: it still clears the channels, but removes no sample and
  // leaves the heap alone.
  EXPECT_EQ(device().calls, (std::vector<DeviceCall>{{"clear_channels", {}}}));
  EXPECT_EQ(heap_mem_avail(), before);
}

TEST_F(ModuleTest, PatternsGoToExpandedMemoryWhenPresent) {
  ASSERT_EQ(sound::ems_detect(sound::ems_present), 0);
  ASSERT_EQ(sound::ems_present, 1);
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1));
  mod::Module* mod = load(b);
  EXPECT_NE(mod->flags & mod::MF_EMS_PATTERNS, 0);
  FarPtr address;
  // With patterns in expanded memory, data names a block and has to be mapped before its bytes can
  // be read. The first byte, 0x20, is the note bit for channel 0.
  ASSERT_EQ(sound::ems_map(mod::record<mod::PatternRecord>(mod->pattern_table)->data, address), 0);
  EXPECT_EQ((*machine_)->read8(address.linear()), 0x20);
  mod::module_free(module_);
  // The flag is global and decides where later loads put their patterns, so it goes back to 0 for
  // the tests that read them from conventional memory.
  sound::ems_present = 0;
}
}  // namespace
