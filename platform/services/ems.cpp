// The EMS driver; see ems.h. Logical pages live in a host store, and a window of the page
// frame is the machine's memory map pointing at a page of it, as the board's mapping
// registers do: mapping costs a pointer, and two windows onto one page see the same bytes.
#include "platform/services/ems.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/machine.h"

namespace {

constexpr std::uint16_t NO_HANDLE = 0xFFFF;
constexpr std::uint16_t NO_PAGE = 0xFFFF;
constexpr std::uint8_t DRIVER_VERSION = 0x40;  // LIM 4.0
constexpr std::array<char, 8> DEVICE_NAME{'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};

}  // namespace

class EmsDriver {
 public:
  EmsDriver(Machine& m, std::uint16_t total_pages)
      : m_(m),
        store_(static_cast<std::uint8_t*>(
            std::calloc(std::size_t{total_pages} * EMS_PAGE_SIZE + STORE_SLACK, 1))),
        page_owner_(total_pages, NO_HANDLE),
        handed_out_(total_pages, false) {
    if (!store_) throw std::bad_alloc();
    handles_[0].open = true;  // the operating system's handle, with no pages
    write_device_header();
    FarPtr entry{EMS_ENTRY_OFFSET, EMS_DRIVER_SEGMENT};
    m.install_native_at(entry, enter, this);
    m.set_vector(0x67, entry);
  }
  ~EmsDriver() {
    for (std::uint8_t k = 0; k < EMS_PHYSICAL_PAGES; ++k) show(k, nullptr);
  }
  EmsDriver(const EmsDriver&) = delete;
  EmsDriver& operator=(const EmsDriver&) = delete;

  void reset() {
    for (std::uint16_t h = 0; h < EMS_MAX_HANDLES; ++h)
      if (handles_[h].open) (void)deallocate(h);
    // Only pages ever handed out can hold anything: the store's others were never touched.
    for (std::size_t p = 0; p < handed_out_.size(); ++p) {
      if (!handed_out_[p]) continue;
      std::memset(store_.get() + p * EMS_PAGE_SIZE, 0, EMS_PAGE_SIZE);
      handed_out_[p] = false;
    }
  }

 private:
  struct Handle {
    bool open = false;
    std::vector<std::uint16_t> pages;  // store page of each logical page
  };
  // As a saved map holds it: handle, then logical page, little-endian words.
  struct Window {
    std::uint16_t handle = NO_HANDLE;
    std::uint16_t logical = NO_PAGE;
    bool operator==(const Window&) const = default;
  };
  using Map = std::array<Window, EMS_PHYSICAL_PAGES>;
  static constexpr std::uint32_t MAP_BYTES = EMS_PHYSICAL_PAGES * EMS_MAP_ENTRY_BYTES;
  static_assert(sizeof(Map) == MAP_BYTES && std::endian::native == std::endian::little);

  void write_device_header() {
    std::uint32_t base = FarPtr{0, EMS_DRIVER_SEGMENT}.linear();
    m_.write_far(base, FarPtr{0xFFFF, 0xFFFF});  // last driver in the chain
    m_.write16(base + 4, 0xC000);                // character device with IOCTL
    m_.write16(base + 6, EMS_ENTRY_OFFSET);      // strategy and interrupt routines
    m_.write16(base + 8, EMS_ENTRY_OFFSET);
    for (std::size_t i = 0; i < DEVICE_NAME.size(); ++i)
      m_.write8(base + EMS_DEVICE_NAME_OFFSET + static_cast<std::uint32_t>(i),
                static_cast<std::uint8_t>(DEVICE_NAME[i]));
  }

  void show(std::uint8_t physical, std::uint8_t* storage) {
    constexpr std::uint32_t FIRST = FarPtr{0, EMS_PAGE_FRAME_SEGMENT}.linear() / MEMORY_PAGE_SIZE;
    static_assert(EMS_PAGE_SIZE == MEMORY_PAGE_SIZE);
    m_.map_memory_page(FIRST + physical, storage);
  }
  std::uint8_t* store_page(const Window& w) {
    return store_.get() + std::size_t{handles_[w.handle].pages[w.logical]} * EMS_PAGE_SIZE;
  }
  bool valid_handle(std::uint16_t h) const { return h < EMS_MAX_HANDLES && handles_[h].open; }
  std::uint16_t free_pages() const {
    return static_cast<std::uint16_t>(
        std::count(page_owner_.begin(), page_owner_.end(), NO_HANDLE));
  }

  // Shows logical page `logical` of `handle` in window `physical` (NO_PAGE: nothing; the
  // frame's own memory shows through).
  void map_window(std::uint8_t physical, std::uint16_t handle, std::uint16_t logical) {
    Window& w = windows_[physical];
    w = logical == NO_PAGE ? Window{} : Window{handle, logical};
    show(physical, logical == NO_PAGE ? nullptr : store_page(w));
  }

  // The entry point. Function 44h comes dozens of times in every mixer pass, so it goes
  // straight to the mapping; everything else takes the full dispatch, kept out of line so
  // that the mapping stays a short leaf.
  static void enter(void* driver, Regs& r) {
    auto* self = static_cast<EmsDriver*>(driver);
    if (r.ah() == 0x44)
      r.set_ah(self->map(r));
    else
      self->service(r);
  }

  // Every function but 44h, which enter() hands to map() itself.
  [[gnu::noinline]] void service(Regs& r) {
    std::uint8_t status = EMS_OK;
    switch (r.ah()) {
      case 0x40:  // get status
        break;
      case 0x41:  // page frame segment
        r.bx = EMS_PAGE_FRAME_SEGMENT;
        break;
      case 0x42:  // unallocated and total pages
        r.bx = free_pages();
        r.dx = static_cast<std::uint16_t>(page_owner_.size());
        break;
      case 0x43:
        status = allocate(r);
        break;
      case 0x45:
        status = deallocate(r.dx);
        break;
      case 0x46:  // version
        r.set_al(DRIVER_VERSION);
        break;
      case 0x4E:
        status = page_map(r);
        break;
      default:
        status = EMS_UNDEFINED_FUNCTION;
        break;
    }
    r.set_ah(status);
  }

  std::uint8_t allocate(Regs& r) {
    std::uint16_t count = r.bx;
    if (count == 0) return EMS_ZERO_PAGES;
    if (count > page_owner_.size()) return EMS_MORE_PAGES_THAN_EXIST;
    if (count > free_pages()) return EMS_MORE_PAGES_THAN_FREE;
    std::uint16_t h = 1;
    while (h < EMS_MAX_HANDLES && handles_[h].open) ++h;
    if (h == EMS_MAX_HANDLES) return EMS_NO_MORE_HANDLES;
    Handle& handle = handles_[h];
    handle.open = true;
    handle.pages.clear();
    // Consecutive pages where there is such a run: a handle's pages mapped in window order
    // are then one run of host memory behind the frame, as a mixer reading a sample straight
    // across windows expects.
    std::uint16_t first = first_free_run(count);
    for (std::uint16_t p = first; handle.pages.size() < count; ++p) {
      if (page_owner_[p] != NO_HANDLE) continue;
      page_owner_[p] = h;
      handed_out_[p] = true;
      handle.pages.push_back(p);
    }
    r.dx = h;
    return EMS_OK;
  }

  // The first page of a run of `count` free pages, or of the first free page when no run
  // is that long.
  std::uint16_t first_free_run(std::uint16_t count) const {
    std::size_t run = 0;
    for (std::size_t p = 0; p < page_owner_.size(); ++p) {
      run = page_owner_[p] == NO_HANDLE ? run + 1 : 0;
      if (run == count) return static_cast<std::uint16_t>(p + 1 - count);
    }
    return 0;
  }

  std::uint8_t map(Regs& r) {
    std::uint8_t physical = r.al();
    std::uint16_t logical = r.bx;
    std::uint16_t h = r.dx;
    if (!valid_handle(h)) return EMS_INVALID_HANDLE;
    if (physical >= EMS_PHYSICAL_PAGES) return EMS_PHYSICAL_PAGE_OUT_OF_RANGE;
    if (logical != EMS_UNMAP && logical >= handles_[h].pages.size())
      return EMS_LOGICAL_PAGE_OUT_OF_RANGE;
    map_window(physical, h, logical == EMS_UNMAP ? NO_PAGE : logical);
    return EMS_OK;
  }

  std::uint8_t deallocate(std::uint16_t h) {
    if (!valid_handle(h)) return EMS_INVALID_HANDLE;
    // The handle's pages leave the frame unsaved: their contents are gone with them.
    for (std::uint8_t k = 0; k < EMS_PHYSICAL_PAGES; ++k)
      if (windows_[k].handle == h) map_window(k, NO_HANDLE, NO_PAGE);
    for (std::uint16_t p : handles_[h].pages) page_owner_[p] = NO_HANDLE;
    handles_[h].pages.clear();
    if (h != 0) handles_[h].open = false;
    return EMS_OK;
  }

  // Function 4Eh: save and restore the whole mapping (4 entries of handle and logical page).
  std::uint8_t page_map(Regs& r) {
    switch (r.al()) {
      case 0x00:
        save_map(FarPtr{r.di, r.es});
        return EMS_OK;
      case 0x01:
        return restore_map(FarPtr{r.si, r.ds});
      case 0x02:
        save_map(FarPtr{r.di, r.es});
        return restore_map(FarPtr{r.si, r.ds});
      case 0x03:
        r.set_al(EMS_PHYSICAL_PAGES * EMS_MAP_ENTRY_BYTES);
        return EMS_OK;
      default:
        return EMS_INVALID_SUBFUNCTION;
    }
  }

  // The timer's music pass saves and restores the map around its own mappings a hundred
  // times a second: a map that lies within one page of memory is one copy.
  static bool in_one_page(std::uint32_t linear) {
    return linear % MEMORY_PAGE_SIZE + MAP_BYTES <= MEMORY_PAGE_SIZE;
  }

  void save_map(FarPtr to) {
    std::uint32_t a = to.linear();
    if (in_one_page(a)) {
      std::memcpy(m_.host_ptr(a), windows_.data(), MAP_BYTES);
      return;
    }
    for (const Window& w : windows_) {
      m_.write16(a, w.handle);
      m_.write16(a + 2, w.logical);
      a += EMS_MAP_ENTRY_BYTES;
    }
  }

  std::uint8_t restore_map(FarPtr from) {
    Map wanted;
    std::uint32_t a = from.linear();
    if (in_one_page(a)) {
      std::memcpy(wanted.data(), m_.host_ptr(a), MAP_BYTES);
    } else {
      for (Window& w : wanted) {
        w.handle = m_.read16(a);
        w.logical = m_.read16(a + 2);
        a += EMS_MAP_ENTRY_BYTES;
      }
    }
    // The frame as it stands is a valid map: putting it back changes nothing. (It is what a
    // pass that mapped nothing new finds.)
    if (wanted == windows_) return EMS_OK;
    for (const Window& w : wanted) {
      bool unmapped = w.handle == NO_HANDLE && w.logical == NO_PAGE;
      if (!unmapped && (!valid_handle(w.handle) || w.logical >= handles_[w.handle].pages.size()))
        return EMS_MAP_ARRAY_CORRUPT;
    }
    for (std::uint8_t k = 0; k < EMS_PHYSICAL_PAGES; ++k)
      if (wanted[k] != windows_[k])
        map_window(k, wanted[k].handle,
                   wanted[k].handle == NO_HANDLE ? NO_PAGE : wanted[k].logical);
    return EMS_OK;
  }

  struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
  };
  // A pointer into the last window may run up to 64 KiB on (the mixer indexes that far from a
  // sample's start); the slack keeps such a read inside the store.
  static constexpr std::size_t STORE_SLACK = 0x10000;

  Machine& m_;
  // calloc'd: pages nobody allocates cost no zero-filling.
  std::unique_ptr<std::uint8_t[], FreeDeleter> store_;
  std::vector<std::uint16_t> page_owner_;  // handle owning each store page
  std::vector<bool> handed_out_;           // store pages allocated since install or reset
  std::array<Handle, EMS_MAX_HANDLES> handles_;
  Map windows_;
};

void EmsDriverDeleter::operator()(EmsDriver* driver) const {
  delete driver;
}

void ems_reset(EmsDriver& driver) {
  driver.reset();
}

EmsDriverPtr install_ems(Machine& m) {
  std::uint32_t pages = std::min<std::uint32_t>(m.config().ems_kib / 16, 0x7FFF);
  if (pages == 0) return nullptr;
  return EmsDriverPtr(new EmsDriver(m, static_cast<std::uint16_t>(pages)));
}
