.pragma library

// Shared by every announcer of the program (a library script has one
// instance): Orca 48 ignores an announcement that comes within 0.1 s of the
// program's previous one, and Qt 6.8 sends each twice, so they are spaced
// out. Returns how many milliseconds a message must wait, and books its turn.
const spacing = 250;
let nextAt = 0;

function book(now) {
    const wait = Math.max(0, nextAt - now);
    nextAt = now + wait + spacing;
    return wait;
}
