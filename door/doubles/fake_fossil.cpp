// The fake FOSSIL driver; see fake_fossil.h.
#include "door/doubles/fake_fossil.h"

FakeFossil::FakeFossil(Machine& m) : machine_(m) {
  m.set_vector(0x14, m.install_native([this](Regs& r) { service(r); }));
}

void FakeFossil::service(Regs& r) {
  ports_used.push_back(r.dx);
  switch (r.ah()) {
    case 0x01:
      if (carrier) sent.push_back(static_cast<char>(r.al()));
      if (on_send) on_send();
      r.ax = 0x6000 | (carrier ? 0x80 : 0);
      break;
    case 0x02:
      if (incoming.empty()) {
        r.ax = 0;
      } else {
        r.ax = incoming.front();
        incoming.pop_front();
      }
      break;
    case 0x03:
      r.ax = 0x4000 | 0x2000 | (carrier ? 0x80 : 0) | (incoming.empty() ? 0 : 0x100) | 0x08;
      // Nothing waiting: the answer stays so until something outside changes it, as a real
      // driver's does, so a polling door lets virtual time move on.
      if (incoming.empty()) {
        if (hang_up_after_empty_polls >= 0 && ++empty_polls_ > hang_up_after_empty_polls)
          carrier = false;
        machine_.idle_poll(NEVER);
      } else {
        empty_polls_ = 0;
      }
      break;
    case 0x04:
      ++inits;
      r.ax = answers ? 0x1954 : 0;
      break;
    case 0x05:
      ++deinits;
      break;
    case 0x06:
      dtr = r.al() != 0;
      if (!dtr) carrier = false;
      break;
    case 0x09:
      ++purges;
      break;
    case 0x1A:
      if (r.al() == 1) ++breaks;
      break;
    default:
      break;
  }
}
