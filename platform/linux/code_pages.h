// The program's start-up reads its configuration, draws its screens and sets up its line
// once; the code for it stays mapped afterwards (the kernel maps a file's pages around each
// one touched), though a resting switch never runs it again. DropCodePages takes the code
// mappings (the program's own and its libraries') out of the process's page tables: the
// pages stay in the page cache, and what the loop still runs comes back on its first use by
// a minor fault, so the memory a resting switch holds is the code it rests with.
//
// Each such fault maps the file's resident pages around the one touched (64 KiB of them), and
// the first ring after a drop pays one fault for every such stretch its code spans before the
// answer goes out. So the code from a rest to the answer is marked [[gnu::hot]]: the compiler
// puts it together with the rest's own code, which the resting loop has brought back already,
// and the answer finds most of its code mapped. Mappings shared by many processes (the C
// library) stay: dropping them would save this process a small part of their memory.
#pragma once

namespace tw::linux_platform {

void DropCodePages();

}  // namespace tw::linux_platform
