#!/usr/bin/env python3
"""What Orca, GNOME's screen reader, says while a user works Lunotar with the
keyboard alone: the real program, the real Orca and speech-dispatcher on a
private desktop (Xvfb, openbox, session and accessibility buses).

Each step presses keys as a user would and asserts the words Orca speaks;
the transcript (step | what Orca said) is printed at the end. Controls are
found by accessible name through AT-SPI; every process is stopped by its
group and its stderr kept for the failure message.
"""

import argparse
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screenreader import Orca, SpeechServer, german_environment  # noqa: E402

# Orca's words for roles and states (Orca 43 and 48, German).
RADIO = r"Radioknopf|Auswahlknopf"
SLIDER = r"Schieber|Schieberegler"


class OrcaTest(harness.TestCase):
    def start(self):
        desktop = self.start_desktop(window_manager="openbox")
        desktop.env.update(german_environment(harness.options.locale_dir))
        SpeechServer(desktop).start()
        app, window = desktop.start_program(harness.options.app)
        orca = Orca(desktop).start()
        # The main window is read out once it has the focus; Orca 48 takes
        # a moment more before it follows the keys.
        desktop.display.focus(window)
        orca.wait_for(r"Lunotar", timeout=20)
        time.sleep(1.5)
        return desktop, app, window, orca

    def step(self, orca, transcript, title, keys, *expected, timeout=10, press=None):
        orca.mark()
        if press:
            press()
        else:
            self.desktop.display.key(keys)
        said = orca.wait_for(*expected, timeout=timeout)
        transcript.append((title, said))
        spoken = " | ".join(said)
        for pattern in expected:
            self.assertRegex(spoken, pattern, f"{title}: Orca said {said!r}")
        return said

    def tab_to(self, orca, transcript, title, pattern, *also, presses=12):
        """Presses Tab until Orca names the control, then waits for the rest
        of what it says there; one step in the transcript."""
        for _ in range(presses):
            orca.mark()
            self.desktop.display.key("Tab")
            said = orca.wait_for(pattern, timeout=4)
            if any(re.search(pattern, line) for line in said):
                said = orca.wait_for(pattern, *also)
                transcript.append((title, said))
                return said
        self.fail(f"{title}: Tab never reached {pattern!r}; Orca said {orca.said()[-12:]!r}")

    def test_keyboard_walk_spoken(self):
        desktop, app, window, orca = self.start()
        self.desktop = desktop
        transcript = []
        try:
            self.walk(desktop, app, window, orca, transcript)
        finally:
            print("\n| Schritt | Was Orca sagte |\n|---|---|", file=sys.stderr)
            for title, said in transcript:
                print(f"| {title} | {' / '.join(said)} |", file=sys.stderr)

    def walk(self, desktop, app, window, orca, transcript):
        # The mode switch: one radio group, the arrow keys move within it.
        self.step(orca, transcript, "Tab zur Art", "Tab", r"Passwort", RADIO, r"1 von 2")
        self.step(orca, transcript, "Pfeil rechts", "Right", r"Passphrase", r"2 von 2")
        self.step(orca, transcript, "Pfeil links", "Left", r"Passwort", r"1 von 2")

        # The length slider: its value, its ends by Home and End.
        self.step(orca, transcript, "Tab zur Länge", "Tab", r"Länge", SLIDER, r"\b10\b")
        self.step(orca, transcript, "Ende", "End", r"\b64\b")
        self.step(orca, transcript, "Pos1", "Home", r"\b8\b")
        self.step(orca, transcript, "Bild auf", "Prior", r"\b14\b")

        # The result: reached by Tab, named by the mode, its rating read.
        rating = r"(Schwach|Mittel|Gut|Stark), ca\. \d+ Bit"
        said = self.tab_to(orca, transcript, "Tab zum Ergebnis",
                           r"Passwort.*(nur lesbar|schreibgeschützt)", rating)
        result = desktop.control("Passwort", role="text", pid=app.pid)
        self.assertTrue(result.text and "focused" in result.states, result)
        # The result itself is read (by Orca from the text, or from its
        # description where Orca cannot), and its rating.
        marks = str.maketrans("", "", "\u202d\u202c")
        self.assertIn(result.text.translate(marks), " | ".join(said).translate(marks))
        self.assertRegex(" | ".join(said), rating)
        # The arrow keys spell it, one character at a time.
        self.step(orca, transcript, "Pfeil rechts im Ergebnis", "Right", r".")

        # A new result is announced, with its rating.
        self.step(orca, transcript, "Strg+R", "ctrl+r",
                  r"Neues Passwort, (Schwach|Mittel|Gut|Stark), ca\. \d+ Bit")

        # The copy, and the clearing after the test build's short delay.
        self.step(orca, transcript, "Strg+Umschalt+C", "ctrl+shift+c",
                  r"Kopiert\. Die Zwischenablage wird in \d+ Sekunden geleert\.")
        self.step(orca, transcript, "(Löschfrist abgelaufen)", None, r"Zwischenablage geleert",
                  timeout=harness.options.clearing_delay_ms / 1000 + 10, press=lambda: None)

        # The first error alert: all four groups switched off with Space.
        desktop.accessibility.focus(desktop.control("Kleinbuchstaben", role="check box",
                                                    pid=app.pid))
        for _ in range(3):
            desktop.display.key("space Tab")
        self.step(orca, transcript, "Leertaste auf Sonderzeichen (alle Gruppen aus)", "space",
                  r"Einstellung prüfen", r"OK")
        self.step(orca, transcript, "Eingabetaste im Hinweis", "Return", r"Sonderzeichen")
        self.step(orca, transcript, "Leertaste (eine Gruppe wieder an)", "space",
                  r"Neues Passwort")

        # The menus by keyboard, and the About window. A menu takes a moment
        # to close (its exit transition) before the next mnemonic reaches
        # the menu bar.
        self.step(orca, transcript, "F10", "F10", r"Schließen")
        self.step(orca, transcript, "Escape", "Escape", r"Sonderzeichen")
        time.sleep(0.5)
        # Return only once the menu has opened and its entry is read: on a
        # busy machine a Return right after Alt+H can reach the window first.
        self.step(orca, transcript, "Alt+H", "alt+h", r"Über Lunotar")
        self.step(orca, transcript, "Eingabetaste im Menü Hilfe", "Return",
                  r"Sichere Passwörter\. Lokal geschmiedet\.")
        self.step(orca, transcript, "Escape im Über-Fenster", "Escape", r"Sonderzeichen")

    def test_quit_with_orca_running(self):
        desktop, app, window, orca = self.start()
        desktop.display.key("Tab")
        desktop.display.key("ctrl+shift+c")
        self.assertTrue(desktop.clipboard.wait_for_copy(10), "nothing was copied")
        app.send_signal(signal.SIGTERM)
        # A crash here (Qt 6.4 with a screen reader, before the fix) would
        # skip the clearing and could leave a core dump with the passwords.
        self.assertEqual(desktop.wait_exit(app, 20), 0, "the program did not end cleanly")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--locale-dir")
    parser.add_argument("--clearing-delay-ms", type=int, default=3000)
    harness.main(parser)
