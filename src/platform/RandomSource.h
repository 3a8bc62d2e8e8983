#pragma once

#include "engine/SecureGenerator.h"

namespace lunotar {

// The kernel's secure random source. Every call asks the kernel's generator
// afresh; nothing is buffered here. Where glibc routes getrandom(3) through
// the vDSO (2.41 and later) that is the path; on older glibc the kernel's own
// __vdso_getrandom is called directly when the vDSO exports it (Linux 6.11 and
// later), with its opaque state per thread; otherwise the getrandom system
// call. Returns errno (never 0) when the kernel refuses.
RandomSource systemRandomSource();

enum class RandomPath { glibcGetrandom, vdsoGetrandom, getrandomSyscall };

// Which of those paths systemRandomSource() takes in this process.
RandomPath systemRandomPath();

// The source through one given path, for tests and benchmarks that compare
// them; a path this process lacks falls back as systemRandomSource() would.
RandomSource kernelRandomSource(RandomPath path);

} // namespace lunotar
