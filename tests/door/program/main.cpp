// The test door's program entry.
#include "tests/door/program/test_door.h"

int main(int argc, char** argv) {
  return launcher_main(argc, argv, test_door_program());
}
