/* Waits until it is stopped, whatever its arguments: it plays a wl-paste
 * watcher under that file name. Built a second time with the password hint's
 * name in it, as a wl-paste that marks secrets has. */
#include <unistd.h>

#ifdef LUNOTAR_KNOWS_HINT
const char knownType[] = "x-kde-passwordManagerHint";
#endif

int main(void) {
    for (;;)
        pause();
}
