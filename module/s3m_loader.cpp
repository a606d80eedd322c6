// The S3M loader and pattern converter; see s3m_loader.h.
#include "module/s3m_loader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "module/module.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/fatal_exit.h"
#include "platform/runtime/red_zones.h"
#include "platform/runtime/runtime.h"
#include "sound/memory.h"
#include "sound/sound_device.h"

namespace mod {

namespace {
// Header fields.
constexpr std::size_t H_NAME = 0x00, H_ORDER_COUNT = 0x20, H_INSTRUMENT_COUNT = 0x22,
                      H_PATTERN_COUNT = 0x24, H_FLAGS = 0x26, H_TRACKER_VERSION = 0x28,
                      H_SAMPLE_FORMAT = 0x2A, H_SIGNATURE = 0x2C, H_GLOBAL_VOLUME = 0x30,
                      H_INITIAL_SPEED = 0x31, H_INITIAL_TEMPO = 0x32, H_MASTER_VOLUME = 0x33,
                      H_PANNING_MARKER = 0x35, H_CHANNEL_SETTINGS = 0x40;
constexpr std::size_t NAME_SIZE = 28;
constexpr std::uint8_t PANNING_TABLE_PRESENT = 252;
constexpr std::uint16_t PATTERN_LENGTH_WORD = 2;       // bytes of a pattern's length word
constexpr std::uint16_t FAST_SLIDE_VERSIONS = 0x1320;  // trackers below slide on tick 0
constexpr std::uint16_t SIGNED_SAMPLES = 1;
constexpr std::uint8_t STEREO_MASTER_BIT = 0x80;
constexpr std::uint8_t CHANNEL_DISABLED = 16;  // channel settings of 16 and more
constexpr std::uint8_t CHANNEL_RIGHT = 8;      // settings 8..15 sit on the right
constexpr std::uint8_t PANNING_GIVEN = 0x20;   // panning-table byte holds a position

// Pairs a bit of the file's flag word with the module flag it turns on; the two use different
// numbering, and file bits absent from FILE_FLAGS are dropped.
struct FileFlag {
  std::uint16_t file_bit;
  std::uint8_t module_flag;
};
constexpr std::array<FileFlag, 4> FILE_FLAGS = {{
    {0x01, MF_DEEP_VIBRATO},
    {0x08, MF_ZERO_VOL_STOP},
    {0x10, MF_AMIGA_LIMITS},
    {0x40, MF_FAST_VOLSLIDES},
}};

// Instrument header fields.
constexpr std::size_t I_TYPE = 0x00, I_DATA_POINTER = 0x0E, I_LENGTH = 0x10, I_LOOP_START = 0x14,
                      I_LOOP_END = 0x18, I_VOLUME = 0x1C, I_PACKING = 0x1E, I_FLAGS = 0x1F,
                      I_C2_SPEED = 0x20, I_NAME = 0x30;
constexpr std::uint8_t INSTRUMENT_LOOP = 0x01;
constexpr std::uint8_t ADLIB_INSTRUMENT = 2;     // types 2 and up: Adlib melody and drums
constexpr std::uint32_t EMPTY_SAMPLE_LIMIT = 2;  // samples of 2 bytes or fewer are empty
// The midpoint of unsigned 8-bit samples, the value a signed 0 takes after the XOR with 0x80.
constexpr std::uint8_t UNSIGNED_SILENCE = 0x80;
// Packing mark of samples stored as 4-bit deltas (a 16-entry table of signed steps, then two
// samples a byte, low nibble first), as later trackers save them.
constexpr std::uint8_t PACKING_ADPCM4 = 4;
constexpr std::size_t ADPCM4_TABLE_SIZE = 16;

// Letter-table effects that act on the whole song, so their channel counts as used.
constexpr std::array<std::uint8_t, 8> SONG_EFFECTS = {
    POSITION_JUMP, PATTERN_BREAK, SET_SPEED,         SET_TEMPO,
    PATTERN_LOOP,  PATTERN_DELAY, SET_MASTER_VOLUME, SET_GLISSANDO,
};

// Builds the value from bytes, so neither the host's byte order nor alignment matters: 20 13 gives
// 0x1320.
std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// Why the load ended, and what it was at until then.
S3mLoadFailure failure;

void reading(S3mPart part, std::uint16_t index = 0) {
  failure.part = part;
  failure.index = index;
}

void note_failure(S3mCheck check, std::uint32_t at, std::uint32_t needed) {
  failure.check = check;
  failure.at = at;
  failure.needed = needed;
}

// A mem_alloc that cannot come back empty: sizes it cannot give count as memory exhaustion.
FarPtr allocate(std::uint32_t size) {
  FarPtr p;
  note_failure(S3mCheck::conventional_memory, 0, size);  // mem_alloc may end the program itself
  if (size > 0xFFFF || sound::mem_alloc(static_cast<std::uint16_t>(size), p) != 0 || p.is_nil()) {
    fatal_exit("Not enough conventional memory!", 8);
  }
  failure.check = S3mCheck::none;
  std::memset(machine().host_ptr(p), 0, size);
  return p;
}

// The module file; closed on every way out, including the program ending mid-load.
class S3mFile {
 public:
  explicit S3mFile(std::string_view name) {
    const std::string n(name.substr(0, S3M_FILE_NAME_LIMIT));
    if (std::uint16_t err = dos_open(n, DOS_READ, handle_); err != 0) {
      failure.dos_error = err;
      note_failure(S3mCheck::file_error, 0, 0);
      run_error(err);
    }
    open_ = true;
  }
  ~S3mFile() { close(); }
  S3mFile(const S3mFile&) = delete;
  S3mFile& operator=(const S3mFile&) = delete;

  void close() {
    if (open_) (void)dos_close(handle_);
    open_ = false;
  }
  std::uint32_t size() {
    std::uint32_t here = 0, end = 0;
    check(dos_seek(handle_, 0, DosSeek::current, here));
    check(dos_seek(handle_, 0, DosSeek::end, end));
    check(dos_seek(handle_, static_cast<std::int32_t>(here), DosSeek::start, here));
    return end;
  }
  // A seek to where the file already is (the next record follows the last) costs no call.
  void seek(std::uint32_t offset) {
    if (offset == position_) return;
    std::uint32_t at = 0;
    check(dos_seek(handle_, static_cast<std::int32_t>(offset), DosSeek::start, at));
    position_ = at;
  }
  // Reads exactly `count` bytes; a short read is the run-time error of reading past the end.
  void read(FarPtr buffer, std::uint16_t count) {
    std::uint16_t done = 0;
    check(dos_read(handle_, buffer, count, done));
    if (done != count) cut_short(count);
    position_ += count;
  }
  void read_host(void* buffer, std::uint32_t count) {
    std::uint32_t done = 0;
    check(dos_read_host(handle_, buffer, count, done));
    if (done != count) cut_short(count);
    position_ += count;
  }
  std::uint16_t read16() {
    std::array<std::uint8_t, 2> b{};
    read_host(b.data(), 2);
    return le16(b.data());
  }
  // A table of `count` little-endian words in one read: each read is a DOS call.
  void read16s(std::span<std::uint16_t> words) {
    std::vector<std::uint8_t> b(2 * words.size());
    read_host(b.data(), static_cast<std::uint32_t>(b.size()));
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = le16(&b[2 * i]);
  }

 private:
  void check(std::uint16_t err) {
    if (err == 0) return;
    failure.dos_error = err;
    note_failure(S3mCheck::file_error, position_, 0);
    run_error(err);
  }
  [[noreturn]] void cut_short(std::uint32_t count) {
    note_failure(S3mCheck::cut_short, position_, count);
    std::uint32_t end = 0;
    if (dos_seek(handle_, 0, DosSeek::end, end) == 0) failure.file_size = end;
    run_error(100);
  }
  std::uint16_t handle_ = 0;
  bool open_ = false;
  std::uint32_t position_ = 0;  // the handle's file position, kept by seek and the reads
};

// Needs the end marker that s3m_load stores at index file_count. Scans back over trailing markers
// to the last real pattern, then cuts at the first end marker before it: 0, skip, 2, end gives 3,
// while 0, end, 2, end gives 1. The scan stops at index 0 without testing it, so a list of skips
// alone counts as 1 and an empty list, whose first entry is the end marker, as 0.
std::uint16_t count_playable_orders(const std::uint8_t* orders, std::uint16_t file_count) {
  std::uint32_t i = file_count;  // the appended end marker
  while (i > 0 && orders[i] >= ORDER_SKIP) --i;
  std::uint32_t count = i + 1;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (orders[k] == ORDER_END) {
      count = k;
      break;
    }
  }
  return static_cast<std::uint16_t>(count);
}

// Spreads the low four bits over 0..128 evenly about the centre: 0..6 give 0..48, 7 and 8 both
// give 64, and 9..15 give 80..128.
std::uint16_t panning_of_table_byte(std::uint8_t p) {
  p &= 0x0F;
  if (p <= 6) return static_cast<std::uint16_t>(p * 8);
  if (p <= 8) return 64;
  return static_cast<std::uint16_t>(128 - (15 - p) * 8);
}

FarPtr store_pattern(Module* mod, std::span<const std::uint8_t> rows) {
  const auto size = static_cast<std::uint16_t>(rows.size());
  if ((mod->flags & MF_EMS_PATTERNS) == 0) {
    const FarPtr block = allocate(size);
    std::memcpy(machine().host_ptr(block), rows.data(), size);
    return block;
  }
  FarPtr block, address;
  if (sound::ems_alloc(size, block) != 0 || block.is_nil() || sound::ems_map(block, address) != 0) {
    note_failure(S3mCheck::expanded_memory, 0, size);
    fatal_exit("Not enough expanded memory!", 1);
  }
  std::memcpy(machine().host_ptr(address), rows.data(), size);
  return block;
}

struct SampleHeader {
  std::uint8_t type;
  std::uint16_t data_pointer;
  std::uint32_t length, loop_start, loop_end;
  std::uint8_t volume, packing, flags;
  std::uint32_t c2_speed;
  std::array<char, NAME_SIZE> name;
};

SampleHeader decode_instrument(const std::array<std::uint8_t, S3M_INSTRUMENT_SIZE>& b) {
  SampleHeader h{};
  h.type = b[I_TYPE];
  std::memcpy(h.name.data(), &b[I_NAME], NAME_SIZE);
  h.c2_speed = le32(&b[I_C2_SPEED]);
  // An Adlib instrument keeps synthesizer registers where a sample has its length and loop;
  // this player has no synthesizer, so it becomes an empty sample and its notes are silent.
  if (h.type >= ADLIB_INSTRUMENT) return h;
  h.data_pointer = le16(&b[I_DATA_POINTER]);
  h.length = le32(&b[I_LENGTH]);
  h.loop_start = le32(&b[I_LOOP_START]);
  h.loop_end = le32(&b[I_LOOP_END]);
  h.volume = b[I_VOLUME];
  h.packing = b[I_PACKING];
  h.flags = b[I_FLAGS];
  return h;
}
// Unpacks 4-bit delta samples into unsigned bytes.
void decode_adpcm4(const std::vector<std::uint8_t>& packed, std::uint8_t* out,
                   std::uint32_t length) {
  std::array<std::uint8_t, ADPCM4_TABLE_SIZE> steps{};
  std::copy_n(packed.begin(), ADPCM4_TABLE_SIZE, steps.begin());
  const std::uint8_t* bytes = packed.data() + ADPCM4_TABLE_SIZE;
  std::uint8_t value = 0;  // wraps as the signed 8-bit sum does
  std::uint32_t i = 0;
  for (; i + 1 < length; i += 2) {  // a byte at a time: low nibble, then high
    const std::uint8_t byte = bytes[i / 2];
    value = static_cast<std::uint8_t>(value + steps[byte & 0x0F]);
    out[i] = value ^ 0x80;
    value = static_cast<std::uint8_t>(value + steps[byte >> 4]);
    out[i + 1] = value ^ 0x80;
  }
  if (i < length) out[i] = static_cast<std::uint8_t>(value + steps[bytes[i / 2] & 0x0F]) ^ 0x80;
}
}  // namespace

// Rewrites a packed pattern as exactly ROWS_PER_PATTERN rows, each a run of events closed by a 0
// byte, with effects translated to the player's numbers and useless fields dropped. An event never
// grows, so out needs at most packed.size() + ROWS_PER_PATTERN bytes. used_channels is raised and
// never reset, so it adds up over the patterns converted in turn.
std::uint16_t s3m_convert_pattern(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out,
                                  std::uint8_t enabled_channels, std::uint8_t& used_channels) {
  std::size_t in = 0, written = 0;
  // Keeps the highest channel number plus one, not a count of distinct channels: notes on channels
  // 0 and 5 give 6.
  auto raise_used = [&](std::uint8_t channel) {
    used_channels = std::max<std::uint8_t>(used_channels, static_cast<std::uint8_t>(channel + 1));
  };
  // Rows end the loop, not the data, so bytes after the last row are ignored.
  for (std::uint16_t rows = 0; rows < ROWS_PER_PATTERN;) {
    if (in >= packed.size()) {
      // The data ended early: the missing rows are empty.
      out[written++] = 0;
      ++rows;
      continue;
    }
    const std::uint8_t b = packed[in++];
    if (b == 0) {
      out[written++] = 0;
      ++rows;
      continue;
    }
    // Adds up the bytes this event needs before reading them, so one check covers every read
    // below: note 2, volume 1, effect 2.
    std::size_t fields = 0;
    if ((b & EVENT_NOTE) != 0) fields += 2;
    if ((b & EVENT_VOLUME) != 0) fields += 1;
    if ((b & EVENT_EFFECT) != 0) fields += 2;
    // Moving to the end drops the partial event and lets the branch at the top fill in the
    // remaining rows.
    if (in + fields > packed.size()) {  // an event cut off by the end of the data
      in = packed.size();
      continue;
    }
    const std::uint8_t channel = b & EVENT_CHANNEL_MASK;
    // The fields of a dropped event are still stepped over; otherwise the next loop would take one
    // of them for an event byte.
    if (channel >= enabled_channels) {
      in += fields;
      continue;
    }
    std::uint8_t note = NO_NOTE, instrument = NO_INSTRUMENT, volume = NO_VOLUME;
    std::uint8_t effect = EFFECT_NONE, parameter = 0, bits = 0;
    if ((b & EVENT_NOTE) != 0) {
      note = packed[in++];
      instrument = packed[in++];
      // A note out of range is dropped, but its instrument may still be kept below.
      if (note >= NOTE_LIMIT && note != NOTE_OFF) note = NO_NOTE;
      // Only a real note or a song effect marks a channel as used; note-offs, volumes and lone
      // instruments do not.
      if (is_real_note(note)) raise_used(channel);
      if (note == NOTE_OFF || is_real_note(note)) bits |= EVENT_NOTE;
      // An instrument alone is enough to keep the note field, which then carries NO_NOTE beside
      // it. Numbers outside 1..100 become NO_INSTRUMENT.
      if (instrument >= 1 && instrument <= 100) {
        bits |= EVENT_NOTE;
      } else {
        instrument = NO_INSTRUMENT;
      }
    }
    if ((b & EVENT_VOLUME) != 0) {
      volume = packed[in++];
      bits |= EVENT_VOLUME;
    }
    if ((b & EVENT_EFFECT) != 0) {
      const std::uint8_t command = packed[in++];
      parameter = packed[in++];
      if (command >= 1 && command <= 26) {
        if (command == 19) {  // S: the high nibble picks the effect
          // For parameter 0xB3 the effect is entry 11 of the table and the parameter that remains
          // is 3.
          effect = S_EFFECTS[parameter >> 4];
          parameter &= 0x0F;
        } else {
          effect = LETTER_EFFECTS[command];
        }
      }
      // Without this bit neither effect nor parameter is written, so a command that maps to no
      // effect vanishes.
      if (effect != EFFECT_NONE) bits |= EVENT_EFFECT;
    }
    // An event with nothing left must not be written: on channel 0 its first byte would be 0,
    // which marks the end of a row.
    if (bits == 0) continue;
    out[written++] = static_cast<std::uint8_t>(channel | bits);
    if ((bits & EVENT_NOTE) != 0) {
      out[written++] = note;
      out[written++] = instrument;
    }
    if ((bits & EVENT_VOLUME) != 0) out[written++] = volume;
    if ((bits & EVENT_EFFECT) != 0) {
      out[written++] = effect;
      out[written++] = parameter;
      // Such an effect must survive on a channel without notes, so it raises the channel count
      // that the module will open.
      if (std::find(SONG_EFFECTS.begin(), SONG_EFFECTS.end(), effect) != SONG_EFFECTS.end()) {
        raise_used(channel);
      }
    }
  }
  return static_cast<std::uint16_t>(written);
}

const S3mLoadFailure& s3m_load_failure() {
  return failure;
}

void s3m_load(std::string_view file_name, FarPtr& module_out) {
  failure = {};
  // The module and its tables come first, before the file is even opened.
  const FarPtr module = allocate(sizeof(Module));
  Module* mod = record<Module>(module);
  mod->pattern_used = allocate(256);
  if (sound::ems_present != 0) mod->flags |= MF_EMS_PATTERNS;
  mod->channel_panning = allocate(FILE_CHANNELS * 2);

  // With EMS the whole file must fit in expanded memory, or the program ends here.
  S3mFile file(file_name);
  if (sound::ems_present != 0) {
    const std::uint32_t size = file.size();
    note_failure(S3mCheck::expanded_memory, 0, size);  // in case the program ends here
    sound::ems_require(size);
    failure.check = S3mCheck::none;
  }

  // The header.
  reading(S3mPart::header);
  std::array<std::uint8_t, S3M_HEADER_SIZE> h{};
  file.read_host(h.data(), h.size());
  const std::uint16_t file_flags = le16(&h[H_FLAGS]);
  for (const FileFlag& f : FILE_FLAGS) {
    if ((file_flags & f.file_bit) != 0) mod->flags |= f.module_flag;
  }
  if (le16(&h[H_TRACKER_VERSION]) < FAST_SLIDE_VERSIONS) mod->flags |= MF_FAST_VOLSLIDES;
  if ((h[H_MASTER_VOLUME] & STEREO_MASTER_BIT) != 0) mod->flags |= MF_STEREO;
  std::memcpy(mod->name.data(), &h[H_NAME], NAME_SIZE);
  mod->format_type = FORMAT_S3M;
  const std::uint16_t file_orders = le16(&h[H_ORDER_COUNT]);
  const std::uint16_t instrument_count = le16(&h[H_INSTRUMENT_COUNT]);
  const std::uint16_t pattern_pointers = le16(&h[H_PATTERN_COUNT]);
  const bool signed_samples = le16(&h[H_SAMPLE_FORMAT]) == SIGNED_SAMPLES;
  mod->instrument_count = instrument_count;
  mod->restart_position = 0;

  // Order list, playable orders, pattern count: patterns only up to the highest one played.
  reading(S3mPart::order_list);
  mod->order_list = allocate(std::uint32_t{file_orders} + 2);
  std::uint8_t* orders = machine().host_ptr(mod->order_list);
  if (file_orders != 0) file.read(mod->order_list, file_orders);
  orders[file_orders] = ORDER_END;
  mod->order_count = count_playable_orders(orders, file_orders);
  if (mod->order_count == 0) {
    note_failure(S3mCheck::not_arranged, S3M_HEADER_SIZE, file_orders);
    fatal_exit(S3M_NOT_ARRANGED, 0);
  }
  std::uint8_t highest = 0;
  for (std::uint16_t i = 0; i < mod->order_count; ++i) {
    if (orders[i] < ORDER_SKIP) highest = std::max(highest, orders[i]);
  }
  mod->pattern_count = static_cast<std::uint16_t>(highest + 1);

  // The signature is looked at only now, after the order list: a file with no playable
  // order says so even when it is no S3M at all.
  if (std::memcmp(&h[H_SIGNATURE], "SCRM", 4) != 0) {
    reading(S3mPart::header);
    note_failure(S3mCheck::no_signature, H_SIGNATURE, 4);
    fatal_exit(S3M_INVALID, 0);
  }
  mod->global_volume = h[H_GLOBAL_VOLUME];
  mod->initial_speed = h[H_INITIAL_SPEED];
  mod->initial_tempo = h[H_INITIAL_TEMPO];

  // Instruments, each with one fresh sample, and the pattern table.
  reading(S3mPart::instrument);
  mod->instruments = allocate(std::uint32_t{instrument_count} * sizeof(Instrument));
  for (std::uint16_t i = 0; i < instrument_count; ++i) {
    Instrument* ins = record_at<Instrument>(mod->instruments, i);
    ins->sample_count = 1;
    ins->samples = allocate(sizeof(Sample));
  }
  mod->pattern_table = allocate(std::uint32_t{mod->pattern_count} * sizeof(PatternRecord));

  // Channel settings and panning; the optional table follows the parapointers.
  const std::uint32_t instrument_pointers_at = S3M_HEADER_SIZE + file_orders;
  const std::uint32_t pattern_pointers_at = instrument_pointers_at + 2u * instrument_count;
  std::array<std::uint8_t, FILE_CHANNELS> panning_table{};
  const bool has_panning_table = h[H_PANNING_MARKER] == PANNING_TABLE_PRESENT;
  if (has_panning_table) {
    reading(S3mPart::panning_table);
    file.seek(pattern_pointers_at + 2u * pattern_pointers);
    file.read_host(panning_table.data(), panning_table.size());
  }
  std::uint8_t enabled = 0;
  for (std::uint8_t ch = 0; ch < FILE_CHANNELS; ++ch) {
    const std::uint8_t setting = h[H_CHANNEL_SETTINGS + ch];
    std::uint16_t pan = 64;
    if (setting < CHANNEL_DISABLED) {
      ++enabled;
      if (has_panning_table && (panning_table[ch] & PANNING_GIVEN) != 0) {
        pan = panning_of_table_byte(panning_table[ch]);
      } else {
        pan = setting < CHANNEL_RIGHT ? 0 : 128;
      }
    }
    machine().write16(mod->channel_panning.linear() + 2u * ch, pan);
  }
  enabled = std::min(enabled, MAX_CHANNELS);

  // The played patterns, converted and stored; the others stay empty.
  std::uint8_t* used = machine().host_ptr(mod->pattern_used);
  for (std::uint16_t i = 0; i < mod->order_count; ++i) {
    if (orders[i] < ORDER_SKIP) used[orders[i]] = 1;
  }
  std::vector<std::uint16_t> pattern_parapointers(std::max(pattern_pointers, mod->pattern_count),
                                                  0);
  reading(S3mPart::pattern_pointers);
  file.seek(pattern_pointers_at);
  file.read16s(std::span(pattern_parapointers).first(pattern_pointers));
  std::uint8_t used_channels = 0;
  for (std::uint16_t p = 0; p < mod->pattern_count; ++p) {
    if (used[p] == 0) continue;
    reading(S3mPart::pattern, p);
    PatternRecord* pat = record_at<PatternRecord>(mod->pattern_table, p);
    pat->row_count = ROWS_PER_PATTERN;
    std::uint16_t packed_length = 0;
    if (pattern_parapointers[p] != 0) {
      file.seek(std::uint32_t{pattern_parapointers[p]} * 16);
      // The length word counts its own two bytes, as trackers write it. A file whose word
      // leaves them out loses nothing: its last two bytes are row ends, and missing rows
      // are empty.
      const std::uint16_t word = file.read16();
      packed_length = word > PATTERN_LENGTH_WORD
                          ? std::min<std::uint16_t>(word - PATTERN_LENGTH_WORD, MAX_PACKED_PATTERN)
                          : 0;
    }
    if (packed_length == 0) {
      const std::array<std::uint8_t, ROWS_PER_PATTERN> empty{};
      pat->data = store_pattern(mod, empty);
      pat->data_length = ROWS_PER_PATTERN;
      continue;
    }
    const FarPtr packed = allocate(packed_length);
    const FarPtr converted = allocate(packed_length + ROWS_PER_PATTERN);
    file.read(packed, packed_length);
    const std::uint16_t length = s3m_convert_pattern(
        {machine().host_ptr(packed), packed_length},
        {machine().host_ptr(converted), std::size_t{packed_length} + ROWS_PER_PATTERN}, enabled,
        used_channels);
    {
      const MemoryOwner owner("pattern " + std::to_string(p));
      pat->data = store_pattern(mod, {machine().host_ptr(converted), length});
    }
    pat->data_length = length;
    (void)sound::mem_free(converted);
    (void)sound::mem_free(packed);
  }

  // The channels the patterns use, within those enabled, and never none.
  mod->channel_count = std::max<std::uint8_t>(std::min(used_channels, enabled), 1);

  // Instrument parapointers and the largest sample, which sizes the one load buffer.
  std::vector<std::uint16_t> instrument_parapointers(instrument_count);
  reading(S3mPart::instrument_pointers);
  file.seek(instrument_pointers_at);
  file.read16s(instrument_parapointers);
  std::vector<SampleHeader> headers(instrument_count);
  std::uint32_t largest = 0;
  std::uint16_t largest_at = 0;
  for (std::uint16_t i = 0; i < instrument_count; ++i) {
    if (instrument_parapointers[i] == 0) continue;
    std::array<std::uint8_t, S3M_INSTRUMENT_SIZE> b{};
    reading(S3mPart::instrument, i);
    file.seek(std::uint32_t{instrument_parapointers[i]} * 16);
    file.read_host(b.data(), b.size());
    headers[i] = decode_instrument(b);
    headers[i].length = std::min(headers[i].length, MAX_SAMPLE_LENGTH);
    if (headers[i].length > largest) {
      largest = headers[i].length;
      largest_at = i;
    }
  }
  reading(S3mPart::sample, largest_at);  // its block is the one load buffer
  const FarPtr sample_buffer = allocate(std::max<std::uint32_t>(largest, 1));
  std::uint8_t* buffer = machine().host_ptr(sample_buffer);

  // Samples, registered with the device, which keeps its own copy of each.
  for (std::uint16_t i = 0; i < instrument_count; ++i) {
    Instrument* ins = record_at<Instrument>(mod->instruments, i);
    if (instrument_parapointers[i] == 0) {
      (void)sound::mem_free(ins->samples);
      *ins = Instrument{};
      continue;
    }
    reading(S3mPart::sample, i);
    const SampleHeader& sh = headers[i];
    Sample* s = record<Sample>(ins->samples);
    std::memcpy(s->name.data(), sh.name.data(), NAME_SIZE);
    std::memcpy(ins->name.data(), sh.name.data(), NAME_SIZE);
    const std::uint32_t length = sh.length;
    const std::uint32_t loop_end = std::min(sh.loop_end, length);
    const std::uint32_t loop_start = std::min(sh.loop_start, loop_end);
    // A loop that is empty once it is cut to the sample would stall the mixer: one-shot.
    const bool looped = (sh.flags & INSTRUMENT_LOOP) != 0 && loop_start < loop_end;
    s->length = static_cast<std::int32_t>(looped ? loop_end : length);
    s->loop_start = static_cast<std::int32_t>(loop_start);
    s->loop_end = static_cast<std::int32_t>(loop_end);
    s->looped = looped ? 1 : 0;
    s->volume = sh.volume;
    s->c2_speed = sh.c2_speed;
    if (length > EMPTY_SAMPLE_LIMIT) {
      if (sh.data_pointer != 0) {
        file.seek(std::uint32_t{sh.data_pointer} * 16);
        if (sh.packing == PACKING_ADPCM4) {
          std::vector<std::uint8_t> packed(ADPCM4_TABLE_SIZE + (length + 1) / 2);
          const auto packed_size = static_cast<std::uint16_t>(packed.size());
          // Through the load buffer where it fits: one DOS read instead of one per
          // transfer-area chunk.
          if (packed_size <= largest) {
            file.read(sample_buffer, packed_size);
            std::memcpy(packed.data(), buffer, packed_size);
          } else {
            file.read_host(packed.data(), packed_size);
          }
          decode_adpcm4(packed, buffer, length);
        } else {
          file.read(sample_buffer, static_cast<std::uint16_t>(length));
        }
        if (signed_samples && sh.packing != PACKING_ADPCM4) {
          for (std::uint32_t k = 0; k < length; ++k) buffer[k] ^= 0x80;
        }
      } else {
        // A sample without data sounds as silence of its length.
        std::memset(buffer, UNSIGNED_SILENCE, length);
      }
    }
    const std::uint32_t registered = static_cast<std::uint32_t>(s->length);
    const MemoryOwner owner("sample " + std::to_string(i + 1));
    // The device's copy comes from conventional memory without EMS, and running out ends
    // the program there.
    note_failure(S3mCheck::conventional_memory, 0, registered);
    (void)sound::sound_device->ops.add_sample(
        sample_buffer, registered > EMPTY_SAMPLE_LIMIT ? 1 : 0,
        static_cast<std::uint16_t>(registered), static_cast<std::uint16_t>(loop_start),
        static_cast<std::uint16_t>(loop_end), sh.volume, looped ? sound::LOOP_ON : 0, 1, s->handle,
        s->data);
    failure.check = S3mCheck::none;
  }

  (void)sound::mem_free(sample_buffer);
  file.close();
  module_out = module;
}

}  // namespace mod
