// The keyboard BIOS and the host's way of typing; see keyboard_bios.h.
#include "platform/services/keyboard_bios.h"

#include <array>

#include "platform/chips/pic.h"

namespace {
// Turns scan codes into key words and hands them to programs. On interrupt 9 each byte from the
// keyboard port updates the shift and held-key bits, and a make code that means something becomes
// a word in a ring buffer, from which interrupt 16h peeks or takes it. The ring, its bounds and
// the flags live in the machine's BIOS data area, so the constructor has to fill them in before a
// key arrives. Typing by the host runs the translation backwards: it looks for the modifier that
// yields the wanted character, then sends real make and break codes.
constexpr std::uint32_t BDA = std::uint32_t{BIOS_DATA_SEGMENT} << 4;
constexpr std::uint8_t STATUS_E0_PREFIX = 0x02;
// Bits of BDA_SHIFT_FLAGS2. From scroll lock up they sit at the same positions as the state bits
// in BDA_SHIFT_FLAGS, but say that the key is down now, not that its state is on.
constexpr std::uint8_t HELD_LEFT_CTRL = 0x01;
constexpr std::uint8_t HELD_LEFT_ALT = 0x02;
constexpr std::uint8_t HELD_SCROLL_LOCK = 0x10;
constexpr std::uint8_t HELD_NUM_LOCK = 0x20;
constexpr std::uint8_t HELD_CAPS_LOCK = 0x40;
constexpr std::uint8_t HELD_INSERT = 0x80;
constexpr std::uint8_t ENHANCED_MARK = 0xE0;  // character of the grey keys in the buffer

// Characters of the main block by make code: plain, with shift, with ctrl (0: none).
struct KeyChars {
  char plain, shifted, ctrl;
};
// Indexed by make code: 1Eh is entry 30, which gives 'a', 'A' and 01h. A zero in the plain column
// makes translate give up on the key. Tab has zeros for shift and ctrl because SPECIAL_KEYS
// answers those first.
constexpr std::array<KeyChars, 0x3A> MAIN_BLOCK = {{
    {0, 0, 0},        {0x1B, 0x1B, 0x1B}, {'1', '!', 0},    {'2', '@', 0},      {'3', '#', 0},
    {'4', '$', 0},    {'5', '%', 0},      {'6', '^', 0x1E}, {'7', '&', 0},      {'8', '*', 0},
    {'9', '(', 0},    {'0', ')', 0},      {'-', '_', 0x1F}, {'=', '+', 0},      {0x08, 0x08, 0x7F},
    {0x09, 0, 0},     {'q', 'Q', 0x11},   {'w', 'W', 0x17}, {'e', 'E', 0x05},   {'r', 'R', 0x12},
    {'t', 'T', 0x14}, {'y', 'Y', 0x19},   {'u', 'U', 0x15}, {'i', 'I', 0x09},   {'o', 'O', 0x0F},
    {'p', 'P', 0x10}, {'[', '{', 0x1B},   {']', '}', 0x1D}, {0x0D, 0x0D, 0x0A}, {0, 0, 0},
    {'a', 'A', 0x01}, {'s', 'S', 0x13},   {'d', 'D', 0x04}, {'f', 'F', 0x06},   {'g', 'G', 0x07},
    {'h', 'H', 0x08}, {'j', 'J', 0x0A},   {'k', 'K', 0x0B}, {'l', 'L', 0x0C},   {';', ':', 0},
    {'\'', '"', 0},   {'`', '~', 0},      {0, 0, 0},        {'\\', '|', 0x1C},  {'z', 'Z', 0x1A},
    {'x', 'X', 0x18}, {'c', 'C', 0x03},   {'v', 'V', 0x16}, {'b', 'B', 0x02},   {'n', 'N', 0x0E},
    {'m', 'M', 0x0D}, {',', '<', 0},      {'.', '>', 0},    {'/', '?', 0},      {0, 0, 0},
    {'*', '*', 0},    {0, 0, 0},          {' ', ' ', ' '},
}};

// Combinations that report character 0 and a code of their own.
struct SpecialKey {
  std::uint8_t scan;
  // SHIFT_LEFT here stands for either shift key; translate widens the test.
  std::uint8_t shift_flag;
  std::uint16_t word;
};
constexpr std::array<SpecialKey, 9> SPECIAL_KEYS = {{
    {0x0F, SHIFT_LEFT, 0x0F00},  // shift-Tab
    {0x0F, SHIFT_CTRL, 0x9400},
    {0x0F, SHIFT_ALT, 0xA500},
    {0x03, SHIFT_CTRL, 0x0300},  // ctrl-2 is NUL
    {0x37, SHIFT_CTRL, 0x9600},
    {0x01, SHIFT_ALT, 0x0100},
    {0x0E, SHIFT_ALT, 0x0E00},
    {0x1C, SHIFT_ALT, 0x1C00},
    {0x39, SHIFT_ALT, 0x3920},
}};

// The keypad, 47h-53h: digits under num lock (or shift), else cursor keys with character 0.
constexpr std::array<char, 13> KEYPAD_DIGITS = {'7', '8', '9', '-', '4', '5', '6',
                                                '+', '1', '2', '3', '0', '.'};
// Indexed by scan code less 47h and reported in the high byte: ctrl with cursor left, 4Bh, is
// entry 4 and gives 73h.
constexpr std::array<std::uint8_t, 13> KEYPAD_CTRL_CODES = {
    0x77, 0x8D, 0x84, 0x8E, 0x73, 0x8F, 0x74, 0x90, 0x75, 0x91, 0x76, 0x92, 0x93};
constexpr std::uint8_t KEYPAD_MINUS = 0x4A;
constexpr std::uint8_t KEYPAD_CENTRE = 0x4C;
constexpr std::uint8_t KEYPAD_PLUS = 0x4E;

// F1-F10 report 3Bh-44h; shift, ctrl and alt move them to 54h, 5Eh and 68h. F11 and F12
// come after, from 85h.
constexpr std::uint8_t F10 = 0x44, F11 = 0x57, F12 = 0x58;
constexpr std::uint8_t SHIFT_F1 = 0x54, CTRL_F1 = 0x5E, ALT_F1 = 0x68;
constexpr std::uint8_t F11_CODE = 0x85;
constexpr std::uint8_t ALT_ONE = 0x78;  // alt on the number row: 78h-83h

constexpr std::uint16_t key_word(std::uint8_t scan, std::uint8_t ascii) {
  return static_cast<std::uint16_t>((scan << 8) | ascii);
}

// Asked of the plain column, which holds letters in lower case; these are the keys caps lock
// affects.
bool is_letter(char c) {
  return c >= 'a' && c <= 'z';
}

// Alt is tested before ctrl and ctrl before shift, so with several held the strongest decides. The
// character is 0 in each case.
std::uint16_t translate_function_key(std::uint8_t scan, std::uint8_t flags) {
  if (scan >= F11) {
    std::uint8_t n = static_cast<std::uint8_t>(scan - F11);  // 0 or 1
    int set = (flags & SHIFT_ALT)                    ? 3
              : (flags & SHIFT_CTRL)                 ? 2
              : (flags & (SHIFT_LEFT | SHIFT_RIGHT)) ? 1
                                                     : 0;
    // F11 and F12 take two neighbouring codes per modifier set: ctrl-F12 has n = 1 and set = 2, so
    // 85h + 4 + 1 = 8Ah.
    return key_word(static_cast<std::uint8_t>(F11_CODE + 2 * set + n), 0);
  }
  std::uint8_t n = static_cast<std::uint8_t>(scan - SCAN_F1);
  if (flags & SHIFT_ALT) return key_word(static_cast<std::uint8_t>(ALT_F1 + n), 0);
  if (flags & SHIFT_CTRL) return key_word(static_cast<std::uint8_t>(CTRL_F1 + n), 0);
  if (flags & (SHIFT_LEFT | SHIFT_RIGHT))
    return key_word(static_cast<std::uint8_t>(SHIFT_F1 + n), 0);
  return key_word(scan, 0);
}

// Needs a scan code from 47h to 53h, as translate ensures, since it indexes both keypad tables.
// `grey` marks the separate cursor keys, which send an E0h prefix before the same codes.
std::uint16_t translate_keypad(std::uint8_t scan, std::uint8_t flags, bool grey) {
  std::size_t i = scan - SCAN_HOME;
  // Grey Home, 47h, becomes 97h under alt; the keypad's own keys put nothing in the buffer.
  if (flags & SHIFT_ALT) return grey ? key_word(static_cast<std::uint8_t>(scan + 0x50), 0) : 0;
  if (flags & SHIFT_CTRL) return key_word(KEYPAD_CTRL_CODES[i], grey ? ENHANCED_MARK : 0);
  // These two keys have no cursor meaning, so num lock and shift make no difference to them.
  if (scan == KEYPAD_MINUS || scan == KEYPAD_PLUS)
    return key_word(scan, static_cast<std::uint8_t>(KEYPAD_DIGITS[i]));
  bool shifted = (flags & (SHIFT_LEFT | SHIFT_RIGHT)) != 0;
  // Num lock and shift cancel each other. Key 4Fh gives 4F31h ('1') with num lock alone, and 4F00h
  // with num lock and shift together.
  bool digits = !grey && (((flags & SHIFT_NUM_LOCK) != 0) != shifted);
  if (digits) return key_word(scan, static_cast<std::uint8_t>(KEYPAD_DIGITS[i]));
  if (scan == KEYPAD_CENTRE) return 0;
  return key_word(scan, grey ? ENHANCED_MARK : 0);
}

// The order of the tests matters: keypad and function keys lie beyond the main table, so they are
// picked out before the bound check, and the special combinations are tried before the general
// rules for alt, ctrl and shift.
std::uint16_t translate(std::uint8_t scan, std::uint8_t flags, bool grey) {
  if (scan >= SCAN_HOME && scan <= SCAN_DELETE) return translate_keypad(scan, flags, grey);
  if ((scan >= SCAN_F1 && scan <= F10) || scan == F11 || scan == F12)
    return translate_function_key(scan, flags);
  if (scan >= MAIN_BLOCK.size()) return 0;
  if (grey) {  // keypad Enter and keypad slash
    // The mark goes in the high byte here, the reverse of the grey cursor keys, because these two
    // keys do have a character for the low byte. as_standard relies on the difference.
    if (scan == SCAN_ENTER) return key_word(ENHANCED_MARK, (flags & SHIFT_CTRL) ? 0x0A : 0x0D);
    if (scan == 0x35) return key_word(ENHANCED_MARK, '/');
  }
  for (const SpecialKey& k : SPECIAL_KEYS) {
    bool active =
        (flags & k.shift_flag) != 0 || (k.shift_flag == SHIFT_LEFT && (flags & SHIFT_RIGHT) != 0);
    // Alt wins over ctrl, ctrl over shift.
    std::uint8_t stronger = k.shift_flag == SHIFT_ALT    ? 0
                            : k.shift_flag == SHIFT_CTRL ? SHIFT_ALT
                                                         : (SHIFT_ALT | SHIFT_CTRL);
    // With ctrl, alt and Tab the 9400h entry is active but alt is stronger, so the search goes on
    // to A500h.
    if (k.scan == scan && active && (flags & stronger) == 0) return k.word;
  }
  const KeyChars& k = MAIN_BLOCK[scan];
  if (k.plain == 0) return 0;
  if (flags & SHIFT_ALT) {
    // The number row runs on without a gap: '1' (02h) gives 78h and '=' (0Dh) gives 83h.
    if (scan >= 0x02 && scan <= 0x0D)
      return key_word(static_cast<std::uint8_t>(ALT_ONE + scan - 0x02), 0);
    // Alt with Esc, backspace or Enter was answered from SPECIAL_KEYS above, so of these four
    // characters just the keypad star gets this far, and it yields nothing.
    if (k.plain != 0x1B && k.plain != 0x08 && k.plain != 0x0D && k.plain != '*')
      return key_word(scan, 0);
    return 0;
  }
  if (flags & SHIFT_CTRL)
    return k.ctrl != 0 ? key_word(scan, static_cast<std::uint8_t>(k.ctrl)) : 0;
  bool shifted = (flags & (SHIFT_LEFT | SHIFT_RIGHT)) != 0;
  // Caps lock inverts shift for letters alone: both together give 'a' again, while '1' stays '1'
  // under caps lock.
  if (is_letter(k.plain) && (flags & SHIFT_CAPS_LOCK)) shifted = !shifted;
  return key_word(scan, static_cast<std::uint8_t>(shifted ? k.shifted : k.plain));
}

// Returns false and leaves the ring untouched when it is full. Equal head and tail mean empty, so
// one slot has to stay free: the 32 bytes from 1Eh to 3Eh hold at most 15 keys.
bool buffer_put(Machine& m, std::uint16_t word) {
  std::uint16_t tail = m.read16(BDA_KEY_TAIL);
  std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
  // The bounds are read from the data area at each step, so a program that moves the buffer there
  // is followed.
  if (next >= m.read16(BDA_KEY_BUFFER_END)) next = m.read16(BDA_KEY_BUFFER_START);
  if (next == m.read16(BDA_KEY_HEAD)) return false;  // full: the key is dropped (the BIOS beeps)
  m.write16(BDA + tail, word);
  m.write16(BDA_KEY_TAIL, next);
  return true;
}

bool buffer_empty(const Machine& m) {
  return m.read16(BDA_KEY_HEAD) == m.read16(BDA_KEY_TAIL);
}

// Call only when buffer_empty is false; otherwise this is whatever word was last left in that
// slot.
std::uint16_t buffer_peek(const Machine& m) {
  return m.read16(BDA + m.read16(BDA_KEY_HEAD));
}

// Has the same precondition as buffer_peek: on an empty ring the head would run past the tail and
// old words would look like new keys.
std::uint16_t buffer_take(Machine& m) {
  std::uint16_t head = m.read16(BDA_KEY_HEAD);
  std::uint16_t word = m.read16(BDA + head);
  head = static_cast<std::uint16_t>(head + 2);
  if (head >= m.read16(BDA_KEY_BUFFER_END)) head = m.read16(BDA_KEY_BUFFER_START);
  m.write16(BDA_KEY_HEAD, head);
  return word;
}

// What the original functions 00h/01h report for a grey key: the character 0 (or its plain
// key's), as an XT keyboard would have given.
std::uint16_t as_standard(std::uint16_t word) {
  // Grey cursor up, 48E0h, becomes 4800h. The test of the high byte spares 00E0h, which is the
  // real character E0h entered without a scan code.
  if ((word & 0xFF) == ENHANCED_MARK && (word >> 8) != 0) return word & 0xFF00;
  // Keypad Enter, E00Dh, becomes the main key's word, and keypad slash E02Fh becomes 352Fh.
  if ((word >> 8) == ENHANCED_MARK)
    return key_word((word & 0xFF) == '/' ? 0x35 : SCAN_ENTER, word & 0xFF);
  return word;
}

void update_flag(Machine& m, std::uint32_t address, std::uint8_t bit, bool on) {
  std::uint8_t v = m.read8(address);
  m.write8(address, static_cast<std::uint8_t>(on ? (v | bit) : (v & ~bit)));
}

// A lock key toggles its state once per press, however long it auto-repeats.
void lock_key(Machine& m, bool make, std::uint8_t state_bit, std::uint8_t held_bit) {
  // Release leaves the lock's state as the press set it and merely readies the key for the next
  // toggle.
  if (!make) {
    update_flag(m, BDA_SHIFT_FLAGS2, held_bit, false);
    return;
  }
  if (m.read8(BDA_SHIFT_FLAGS2) & held_bit) return;
  update_flag(m, BDA_SHIFT_FLAGS2, held_bit, true);
  m.write8(BDA_SHIFT_FLAGS, m.read8(BDA_SHIFT_FLAGS) ^ state_bit);
}

// Handles one byte per call, so an extended key takes two: E0h just sets a bit in the data area,
// and the following byte finds it there. E0h then 48h stores 48E0h, a bare 48h without num lock
// stores 4800h.
void handle_scan_code(Machine& m, std::uint8_t byte) {
  if (byte == SCAN_EXTENDED_PREFIX) {
    update_flag(m, BDA_KEYBOARD_STATUS, STATUS_E0_PREFIX, true);
    return;
  }
  bool grey = (m.read8(BDA_KEYBOARD_STATUS) & STATUS_E0_PREFIX) != 0;
  // Cleared before the switch, since many branches return early and the prefix must not carry over
  // to the next key.
  update_flag(m, BDA_KEYBOARD_STATUS, STATUS_E0_PREFIX, false);
  bool make = (byte & SCAN_BREAK_BIT) == 0;
  std::uint8_t scan = byte & 0x7F;
  std::uint8_t flags = m.read8(BDA_SHIFT_FLAGS);
  switch (scan) {
    case SCAN_LEFT_SHIFT:
    case SCAN_RIGHT_SHIFT:
      if (!grey)
        update_flag(m, BDA_SHIFT_FLAGS, scan == SCAN_LEFT_SHIFT ? SHIFT_LEFT : SHIFT_RIGHT, make);
      return;  // E0 2A / E0 36 are the keyboard's fake shifts around grey keys
    case SCAN_CTRL:
      // Both ctrl keys share this bit. The left one is also recorded on its own, which lets
      // function 12h work out when the right one is down.
      update_flag(m, BDA_SHIFT_FLAGS, SHIFT_CTRL, make);
      if (!grey) update_flag(m, BDA_SHIFT_FLAGS2, HELD_LEFT_CTRL, make);
      return;
    case SCAN_ALT:
      update_flag(m, BDA_SHIFT_FLAGS, SHIFT_ALT, make);
      if (!grey) update_flag(m, BDA_SHIFT_FLAGS2, HELD_LEFT_ALT, make);
      return;
    case SCAN_CAPS_LOCK:
      lock_key(m, make, SHIFT_CAPS_LOCK, HELD_CAPS_LOCK);
      return;
    case SCAN_NUM_LOCK:
      if (!(flags & SHIFT_CTRL)) lock_key(m, make, SHIFT_NUM_LOCK, HELD_NUM_LOCK);
      return;  // ctrl-NumLock (pause) is not modelled
    case SCAN_SCROLL_LOCK:
      if (make && (flags & SHIFT_CTRL)) {  // ctrl-Break: empty buffer, a 0000h word, int 1Bh
        // Moving the head to the tail empties the ring, so the word put next has room. It is
        // stored directly because translate uses 0 to mean no key.
        m.write16(BDA_KEY_HEAD, m.read16(BDA_KEY_TAIL));
        buffer_put(m, 0x0000);
        Regs r;
        // The program's break handler runs inside interrupt 9, before the end-of-interrupt command
        // is sent.
        m.int86(0x1B, r);
        return;
      }
      lock_key(m, make, SHIFT_SCROLL_LOCK, HELD_SCROLL_LOCK);
      return;
    default:
      break;
  }
  if (!make) {
    if (scan == SCAN_INSERT) update_flag(m, BDA_SHIFT_FLAGS2, HELD_INSERT, false);
    return;
  }
  std::uint16_t word = translate(scan, flags, grey);
  if (word == 0) return;
  // Only a plain Insert flips the insert state, not the key typing '0' under num lock. The held
  // bit stops auto-repeat from flipping it again, though each repeat still stores its word.
  if (scan == SCAN_INSERT && (word & 0xFF) != '0' && !(flags & (SHIFT_CTRL | SHIFT_ALT))) {
    if (!(m.read8(BDA_SHIFT_FLAGS2) & HELD_INSERT)) m.write8(BDA_SHIFT_FLAGS, flags ^ SHIFT_INSERT);
    update_flag(m, BDA_SHIFT_FLAGS2, HELD_INSERT, true);
  }
  buffer_put(m, word);
}

void set_zero_flag(Regs& r, bool on) {
  r.flags = static_cast<std::uint16_t>(on ? (r.flags | FLAG_ZERO) : (r.flags & ~FLAG_ZERO));
}

}  // namespace

void KeyboardBios::interrupt(Regs&) {
  handle_scan_code(machine_, machine_.in8(KEYBOARD_DATA_PORT));
  // Until this command the PIC holds back further keyboard interrupts and those of lower priority.
  machine_.out8(PIC1_COMMAND, PIC_EOI);
}

// Functions 00h and 01h pass words through as_standard, while 10h and 11h give them as stored. An
// unknown AH leaves the registers alone.
void KeyboardBios::service(Regs& r) {
  Machine& m = machine_;
  switch (r.ah()) {
    case 0x00:
    case 0x10: {
      bool standard = r.ah() == 0x00;
      // The BIOS waits with interrupts on; nothing can change until the next device event.
      m.sti();
      while (buffer_empty(m)) m.idle_wait_for_input();
      r.ax = standard ? as_standard(buffer_take(m)) : buffer_take(m);
      break;
    }
    case 0x01:
    case 0x11: {
      bool standard = r.ah() == 0x01;
      if (buffer_empty(m)) {
        // AX keeps its old value here; the zero flag alone tells the caller there is no key.
        set_zero_flag(r, true);
        m.idle_poll(NEVER);
        break;
      }
      set_zero_flag(r, false);
      r.ax = standard ? as_standard(buffer_peek(m)) : buffer_peek(m);
      break;
    }
    case 0x02:
      r.set_al(m.read8(BDA_SHIFT_FLAGS));
      break;
    case 0x05:
      // CX is already a buffer word, scan code in CH and character in CL. AL is 0 if it was
      // stored, 1 if the ring was full.
      r.set_al(buffer_put(m, r.cx) ? 0 : 1);
      break;
    case 0x12: {
      std::uint8_t held = m.read8(BDA_SHIFT_FLAGS2);
      std::uint8_t flags = m.read8(BDA_SHIFT_FLAGS);
      r.set_al(flags);
      // Bits 4 to 6 are the lock keys held, bits 0 and 1 left ctrl and left alt. Bits 2 and 3 mean
      // the right-hand keys, inferred from the shared flag being set without its left bit: right
      // ctrl alone gives 04h.
      r.set_ah(static_cast<std::uint8_t>(
          (held & 0x70) | (held & HELD_LEFT_CTRL) | (held & HELD_LEFT_ALT) |
          ((flags & SHIFT_CTRL) && !(held & HELD_LEFT_CTRL) ? 0x04 : 0) |
          ((flags & SHIFT_ALT) && !(held & HELD_LEFT_ALT) ? 0x08 : 0)));
      break;
    }
    default:
      break;
  }
}

std::uint16_t bios_translate_key(std::uint8_t scan, std::uint8_t shift_flags) {
  return translate(scan, shift_flags, false);
}

// The handlers capture `this`, so the object has to outlive any use of the two vectors.
KeyboardBios::KeyboardBios(Machine& m, KeyboardController& controller)
    : machine_(m), controller_(controller) {
  m.write16(BDA_KEY_BUFFER_START, KEY_BUFFER_START);
  m.write16(BDA_KEY_BUFFER_END, KEY_BUFFER_END);
  m.write16(BDA_KEY_HEAD, KEY_BUFFER_START);
  m.write16(BDA_KEY_TAIL, KEY_BUFFER_START);
  m.write8(BDA_SHIFT_FLAGS, 0);
  m.write8(BDA_SHIFT_FLAGS2, 0);
  m.set_vector(0x09, m.install_native([this](Regs& r) { interrupt(r); }));
  m.set_vector(0x16, m.install_native([this](Regs& r) { service(r); }));
}

namespace {
// The modifiers a character needs, tried in this order: none, shift, ctrl, alt.
constexpr std::array<std::uint8_t, 4> MODIFIER_SCANS = {0, SCAN_LEFT_SHIFT, SCAN_CTRL, SCAN_ALT};
// Runs parallel to MODIFIER_SCANS: the flag at an index is what holding the key at that index
// sets.
constexpr std::array<std::uint8_t, 4> MODIFIER_FLAGS = {0, SHIFT_LEFT, SHIFT_CTRL, SHIFT_ALT};
}  // namespace

// Tries the modifiers in turn until the translation gives both the wanted character and scan code.
// For 'A' on 1Eh without caps lock, the bare key gives 1E61h and shift gives 1E41h, so shift is
// held. If nothing matches, the key is sent bare.
void keyboard_press(KeyboardBios& bios, PcKey key) {
  KeyboardController& keyboard = bios.controller();
  Machine& m = bios.machine();
  if (keyboard.irq_masked()) {
    keyboard.drop_key();
    return;
  }
  if (key.scan == 0) {
    // A character no key of the layout types (a host's é, say) arrives as Alt+keypad entry
    // would give it: scan code 0 and the character, stored through the BIOS.
    if (key.ascii == 0) return;
    Regs r;
    r.ax = 0x0500;
    r.cx = key.ascii;
    m.int86(0x16, r);
    return;
  }
  // The handler will apply the locks in force, so the search has to as well: with caps lock on,
  // 'A' needs no shift and 'a' does.
  std::uint8_t locks = m.read8(BDA_SHIFT_FLAGS) & (SHIFT_NUM_LOCK | SHIFT_CAPS_LOCK);
  std::uint8_t modifier = 0;
  for (std::size_t i = 0; i < MODIFIER_SCANS.size(); ++i) {
    std::uint16_t word = bios_translate_key(key.scan, locks | MODIFIER_FLAGS[i]);
    if (word != 0 && (word & 0xFF) == key.ascii && (word >> 8) == key.scan) {
      modifier = MODIFIER_SCANS[i];
      break;
    }
  }
  // The modifier's make code must come first and its break code last, because the handler
  // translates the key by the flags at the moment of its make code.
  if (modifier != 0) keyboard_key_down(keyboard, modifier);
  keyboard_key_down(keyboard, key.scan);
  keyboard_key_up(keyboard, key.scan);
  if (modifier != 0) keyboard_key_up(keyboard, modifier);
}
