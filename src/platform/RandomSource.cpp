#include "platform/RandomSource.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <link.h>
#include <string_view>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lunotar {

namespace {

// glibc 2.41 and later answer getrandom(3) from the vDSO themselves.
#if __GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 41)
constexpr bool glibcUsesVdso = true;
#else
constexpr bool glibcUsesVdso = false;
#endif

// The kernel's vgetrandom interface (linux/random.h of 6.11; older headers
// lack it): called with no buffer, a zero length and an opaque_len of ~0UL,
// it describes the state it wants instead of drawing.
struct VgetrandomOpaqueParams {
    std::uint32_t sizeOfOpaqueState;
    std::uint32_t mmapProt;
    std::uint32_t mmapFlags;
    std::uint32_t reserved[13];
};
using VgetrandomFunction = ssize_t (*)(void* buffer, std::size_t length, unsigned int flags,
                                       void* opaqueState, std::size_t opaqueLength);

// A symbol of the vDSO's dynamic symbol table, looked up the way the
// kernel's parse_vdso.c does it, by walking its symbols (the vDSO has a few
// dozen, and this runs once).
const void* vdsoSymbol(std::string_view name, std::string_view version) {
    // The one address the kernel hands over as a number: where it mapped the
    // vDSO's ELF image.
    const unsigned long address = getauxval(AT_SYSINFO_EHDR);
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto* image = reinterpret_cast<const unsigned char*>(address);
    if (image == nullptr) {
        return nullptr;
    }
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(image);
    const auto* programHeaders = reinterpret_cast<const ElfW(Phdr)*>(image + header->e_phoff);
    // Addresses in the image are relative to the first loaded segment's
    // virtual address (0 for the vDSO, as the kernel links it).
    const unsigned char* loadBase = nullptr;
    const ElfW(Dyn)* dynamic = nullptr;
    for (int i = 0; i < header->e_phnum; ++i) {
        if (programHeaders[i].p_type == PT_LOAD && loadBase == nullptr) {
            loadBase = image + programHeaders[i].p_offset - programHeaders[i].p_vaddr;
        } else if (programHeaders[i].p_type == PT_DYNAMIC) {
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(image + programHeaders[i].p_offset);
        }
    }
    if (loadBase == nullptr || dynamic == nullptr) {
        return nullptr;
    }
    const char* strings = nullptr;
    const ElfW(Sym)* symbols = nullptr;
    const ElfW(Word)* hash = nullptr;
    const ElfW(Versym)* versions = nullptr;
    const ElfW(Verdef)* definitions = nullptr;
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        const unsigned char* address = loadBase + entry->d_un.d_ptr;
        switch (entry->d_tag) {
        case DT_STRTAB:
            strings = reinterpret_cast<const char*>(address);
            break;
        case DT_SYMTAB:
            symbols = reinterpret_cast<const ElfW(Sym)*>(address);
            break;
        case DT_HASH:
            hash = reinterpret_cast<const ElfW(Word)*>(address);
            break;
        case DT_VERSYM:
            versions = reinterpret_cast<const ElfW(Versym)*>(address);
            break;
        case DT_VERDEF:
            definitions = reinterpret_cast<const ElfW(Verdef)*>(address);
            break;
        default:
            break;
        }
    }
    if (strings == nullptr || symbols == nullptr || hash == nullptr) {
        return nullptr;
    }
    const auto versionMatches = [&](std::size_t symbol) {
        if (versions == nullptr || definitions == nullptr) {
            return true;
        }
        const ElfW(Half) wanted = versions[symbol] & 0x7FFF;
        for (const ElfW(Verdef)* d = definitions;;
             d = reinterpret_cast<const ElfW(Verdef)*>(reinterpret_cast<const char*>(d) +
                                                       d->vd_next)) {
            if ((d->vd_flags & VER_FLG_BASE) == 0 && (d->vd_ndx & 0x7FFF) == wanted) {
                const auto* aux = reinterpret_cast<const ElfW(Verdaux)*>(
                    reinterpret_cast<const char*>(d) + d->vd_aux);
                return version == strings + aux->vda_name;
            }
            if (d->vd_next == 0) {
                return false;
            }
        }
    };
    const ElfW(Word) symbolCount = hash[1];
    for (ElfW(Word) i = 0; i < symbolCount; ++i) {
        const auto& symbol = symbols[i];
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF ||
            name != strings + symbol.st_name || !versionMatches(i)) {
            continue;
        }
        return loadBase + symbol.st_value;
    }
    return nullptr;
}

struct Vdso {
    VgetrandomFunction getrandom = nullptr;
    VgetrandomOpaqueParams params{};
};

const Vdso& vdso() {
    static const Vdso found = [] {
        Vdso result;
        // Code, not data: the const of the lookup's byte pointer does not apply.
        auto* function = reinterpret_cast<VgetrandomFunction>(
            const_cast<void*>(vdsoSymbol("__vdso_getrandom", "LINUX_2.6")));
        if (function == nullptr || function(nullptr, 0, 0, &result.params, ~std::size_t{0}) != 0 ||
            result.params.sizeOfOpaqueState == 0) {
            return result;
        }
        result.getrandom = function;
        return result;
    }();
    return found;
}

// The state this thread's draws hand to the vDSO, or none. Plain data without
// a destructor: a draw from an atexit handler or from a thread_local
// destructor that runs after ThreadState's still reads it, and finds none.
struct StateInUse {
    void* state = nullptr;
    std::size_t size = 0;
};
constinit thread_local StateInUse stateInUse{};

// The kernel keeps the generator's per-thread state in memory mapped as it
// asks (dropped under pressure, wiped on fork, left out of core dumps); one
// state per thread, since a state must never be used by two at once. The
// mapping lives as long as the thread's thread_local objects; draws made after
// it is gone take the system call.
class ThreadState {
public:
    explicit ThreadState(const VgetrandomOpaqueParams& params)
        : m_size(params.sizeOfOpaqueState) {
        // A kernel that asks for no state at all offers nothing usable.
        void* state = m_size == 0 ? MAP_FAILED
                                  : ::mmap(nullptr, m_size, static_cast<int>(params.mmapProt),
                                           static_cast<int>(params.mmapFlags), -1, 0);
        m_state = state == MAP_FAILED ? nullptr : state;
        stateInUse = {m_state, m_state != nullptr ? m_size : 0};
    }
    ~ThreadState() {
        // Forgotten before it is unmapped: the address may be mapped again
        // for something else.
        stateInUse = {};
        if (m_state != nullptr) {
            ::munmap(m_state, m_size);
        }
    }
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

private:
    std::size_t m_size;
    void* m_state = nullptr;
};

// getrandom returns at most 32 MiB per call (33554431 bytes); a short count
// is continued, a signal before any byte is tried again.
template <typename Draw>
std::int32_t fillWith(void* bytes, std::size_t count, Draw draw) {
    auto* out = static_cast<unsigned char*>(bytes);
    while (count > 0) {
        const ssize_t got = draw(out, count);
        if (got < 0) {
            const int error = static_cast<int>(-got);
            if (error == EINTR) {
                continue;
            }
            // A failure must never read as success.
            return error != 0 ? error : EIO;
        }
        out += got;
        count -= static_cast<std::size_t>(got);
    }
    return 0;
}

ssize_t syscallDraw(unsigned char* out, std::size_t count) {
    const long got = ::syscall(SYS_getrandom, out, count, 0);
    return got < 0 ? -errno : got;
}

std::int32_t fillFromGlibc(void* bytes, std::size_t count) {
    return fillWith(bytes, count, [](unsigned char* out, std::size_t n) -> ssize_t {
        const ssize_t got = ::getrandom(out, n, 0);
        return got < 0 ? -errno : got;
    });
}

std::int32_t fillFromSyscall(void* bytes, std::size_t count) {
    return fillWith(bytes, count, syscallDraw);
}

std::int32_t fillFromVdso(void* bytes, std::size_t count) {
    const Vdso& kernel = vdso();
    if (kernel.getrandom == nullptr) {
        return fillFromSyscall(bytes, count);
    }
    // Made by the thread's first draw; it sets stateInUse and clears it again
    // when the thread ends.
    thread_local const ThreadState thread(kernel.params);
    const StateInUse inUse = stateInUse;
    if (inUse.state == nullptr) {
        return fillFromSyscall(bytes, count);
    }
    // The vDSO returns -errno itself, and makes the system call where its
    // state cannot serve.
    return fillWith(bytes, count, [&](unsigned char* out, std::size_t n) {
        return kernel.getrandom(out, n, 0, inUse.state, inUse.size);
    });
}

RandomPath bestPath() {
    if constexpr (glibcUsesVdso) {
        return RandomPath::glibcGetrandom;
    }
    return vdso().getrandom != nullptr ? RandomPath::vdsoGetrandom : RandomPath::getrandomSyscall;
}

} // namespace

RandomSource kernelRandomSource(RandomPath path) {
    switch (path) {
    case RandomPath::glibcGetrandom:
        return fillFromGlibc;
    case RandomPath::vdsoGetrandom:
        return fillFromVdso;
    case RandomPath::getrandomSyscall:
        break;
    }
    return fillFromSyscall;
}

RandomPath systemRandomPath() {
    return bestPath();
}

RandomSource systemRandomSource() {
    return kernelRandomSource(systemRandomPath());
}

} // namespace lunotar
