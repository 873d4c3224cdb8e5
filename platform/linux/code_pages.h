// The program's start-up reads its configuration, draws its screens and sets up its line
// once; the code for it stays mapped afterwards (the kernel maps a file's pages around each
// one touched), though a resting switch never runs it again. DropCodePages takes the code
// mappings (the program's own and its libraries') out of the process's page tables: the
// pages stay in the page cache, and what the loop still runs comes back on its first use by
// a minor fault, so the memory a resting switch holds is the code it rests with.
#pragma once

namespace tw::linux_platform {

void DropCodePages();

}  // namespace tw::linux_platform
