"""Orca for the end-to-end tests: the screen reader of GNOME, run for real
on a harness desktop, with what it says read from its debug file.

What it needs, found the hard way:
- speech-dispatcher with a configuration of its own that writes through ALSA
  into a null device (with its default Pulse or PipeWire output Orca hangs
  after its first sentence), started by us and waited for: it takes more
  than a second before it accepts clients, and an Orca that comes earlier
  goes silent while its debug file still logs what it would say;
- Orca run by the distribution's Python (its modules live there), its debug
  file line-buffered so that it can be read while Orca runs;
- a German locale, so that Orca speaks as a German user hears it.
Orca refuses to start while another Orca of the same user runs anywhere on
the machine: one at a time.
"""

import os
import re
import shutil
import socket

from harness import HarnessError, poll, require

ORCA = "/usr/bin/orca"
DISTRIBUTION_PYTHON = "/usr/bin/python3"

# Starts Orca with its debug file opened line-buffered.
LAUNCHER = """
import builtins, runpy, sys
debug_file = sys.argv[sys.argv.index("--debug-file") + 1]
plain_open = builtins.open
def line_buffered_open(file, mode="r", *args, **kwargs):
    if file == debug_file and "w" in mode and not args and "buffering" not in kwargs:
        kwargs["buffering"] = 1
    return plain_open(file, mode, *args, **kwargs)
builtins.open = line_buffered_open
sys.argv[0] = "%s"
runpy.run_path("%s", run_name="__main__")
""" % (ORCA, ORCA)

# "12:00:01.5 - SPEECH OUTPUT: 'Lunotar Rahmen.'{'established': False}"; Orca
# 51 breaks the braces over lines ("'Tab'{'established': 'False',").
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: ?\{.*| [^']*)?$")
# Orca's key echo ("Tab ", "Steuerung links ") is not the program speaking.
KEY_ECHO = re.compile(r"^(Tab|Steuerung links|Steuerung rechts|Umschalt links|Umschalt rechts|"
                      r"Alt links|Alt rechts|Escape|Enter|Leertaste|F10|Pos1|Ende|Bild auf|"
                      r"Bild ab|Links|Rechts|Hoch|Runter) ?$")


def german_environment(locale_dir):
    env = {"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8", "LANGUAGE": "de"}
    if locale_dir:
        env["LOCPATH"] = os.path.abspath(locale_dir)
    return env


class SpeechServer:
    """speech-dispatcher on a desktop's runtime folder, into a null device."""

    def __init__(self, desktop):
        self.desktop = desktop
        home = desktop.home
        self.config = os.path.join(home, "config", "speech-dispatcher")
        shutil.copytree("/etc/speech-dispatcher", self.config)
        # Debian 12's commented example reads "pulse", Debian 13's
        # "pipewire": the setting is made outright.
        with open(os.path.join(self.config, "speechd.conf"), "a", encoding="utf-8") as file:
            file.write('\nAudioOutputMethod "alsa"\nDefaultModule espeak-ng\n'
                       'DefaultLanguage "de"\n')
        with open(os.path.join(home, ".asoundrc"), "w", encoding="utf-8") as file:
            file.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        self.logs = os.path.join(home, "speechd-logs")
        os.makedirs(self.logs)
        self.socket = os.path.join(desktop.env["XDG_RUNTIME_DIR"], "speech-dispatcher",
                                   "speechd.sock")

    def start(self):
        self.process = self.desktop.spawn([require("speech-dispatcher"), "--run-single",
                                           "--timeout", "0", "--config-dir", self.config,
                                           "--log-dir", self.logs], name="speech-dispatcher")
        if not poll(self.accepts, 20, interval=0.2):
            raise HarnessError("speech-dispatcher does not accept clients")
        return self

    def accepts(self):
        if self.process.poll() is not None:
            raise HarnessError(f"speech-dispatcher exited with {self.process.returncode}")
        if not os.path.exists(self.socket):
            return False
        client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            client.settimeout(2)
            client.connect(self.socket)
            client.sendall(b"SET SELF CLIENT_NAME lunotar:probe:main\r\n")
            answer = client.recv(200)
            client.sendall(b"QUIT\r\n")
            return answer.startswith(b"208")
        except OSError:
            return False
        finally:
            client.close()


class Orca:
    """Orca on a desktop; `said()` is everything it has spoken so far."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.prefs = os.path.join(desktop.home, "orca-prefs")
        os.makedirs(self.prefs)
        # Kept with the logs of a failed test.
        self.debug_path = os.path.join(desktop.processes.log_dir, "orca-debug.txt")
        self.launcher = os.path.join(desktop.home, "orca-launcher.py")
        with open(self.launcher, "w", encoding="utf-8") as file:
            file.write(LAUNCHER)
        self.mark_at = 0

    @staticmethod
    def others():
        """Orcas of this user running anywhere on the machine (Orca names its
        process "orca")."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/comm", encoding="ascii", errors="replace") as file:
                    name = file.read().strip()
                owner = os.stat(f"/proc/{entry}").st_uid
            except OSError:
                continue
            if name == "orca" and owner == os.getuid():
                found.append(int(entry))
        return found

    def start(self, wait_for_others=240):
        if not os.access(ORCA, os.X_OK):
            raise HarnessError("orca is not installed (see scripts/packages/test.txt)")
        # Orca refuses to start while another of the same user runs anywhere
        # on the machine (another test run, another session): wait for it.
        if not poll(lambda: not self.others(), wait_for_others, interval=1):
            raise HarnessError(f"another Orca of this user still runs (pids {self.others()}) "
                               f"after {wait_for_others} s; only one can run at a time")
        self.process = self.desktop.spawn([DISTRIBUTION_PYTHON, self.launcher, "-u", self.prefs,
                                           "--debug-file", self.debug_path], name="orca")
        # Orca greets ("Bildschirmleser an.") once it reads the desktop.
        if not poll(lambda: self.said() or self.process.poll() is not None, 40, interval=0.2):
            raise HarnessError("Orca said nothing within 40 s")
        if self.process.poll() is not None:
            raise HarnessError(f"Orca exited with {self.process.returncode}")
        if not poll(self.speaks_through_server, 10, interval=0.2):
            raise HarnessError("Orca does not reach speech-dispatcher")
        return self

    def _debug_text(self):
        try:
            with open(self.debug_path, encoding="utf-8", errors="replace") as file:
                return file.read()
        except FileNotFoundError:
            return ""

    def speaks_through_server(self):
        return "SPEECH DISPATCHER: Speaking" in self._debug_text()

    def said(self):
        """Every utterance so far, key echo left out."""
        lines = []
        for line in self._debug_text().splitlines():
            match = SPEECH.search(line)
            if match and not KEY_ECHO.match(match.group(1)):
                lines.append(match.group(1))
        return lines

    def mark(self):
        """From here on: what the next step makes Orca say."""
        self.mark_at = len(self.said())

    def since_mark(self):
        return self.said()[self.mark_at:]

    def wait_for(self, *patterns, timeout=10):
        """Waits until Orca has said something matching each pattern since
        the mark; returns all it said since then."""
        regexes = [re.compile(p) for p in patterns]

        def heard():
            spoken = " | ".join(self.since_mark())
            return all(r.search(spoken) for r in regexes)
        poll(heard, timeout, interval=0.1)
        return self.since_mark()
