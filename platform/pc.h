// Builds the standard PC on a machine: every device and service the programs use, in the
// order a BIOS would set them up. Tests and the launcher call this after making a Machine.
#pragma once

class Machine;

void build_pc(Machine& m);
