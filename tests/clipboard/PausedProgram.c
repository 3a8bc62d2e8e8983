/* Waits until it is stopped, whatever its arguments: it plays a wl-paste
 * watcher or CopyQ under their file names. Built again with the password
 * hint's name in it, as a wl-paste that marks secrets has, and with the
 * release mark of a CopyQ. */
#include <unistd.h>

#ifdef LUNOTAR_KNOWS_HINT
const char knownType[] = "x-kde-passwordManagerHint";
#endif
#ifdef LUNOTAR_COPYQ_RELEASE
const char release[] = "com.github.hluk.copyq.itemloader/" LUNOTAR_COPYQ_RELEASE;
#endif

int main(void) {
    for (;;)
        pause();
}
