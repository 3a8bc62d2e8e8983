#include "clipboard/ClipboardKeepers.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <array>

namespace lunotar {

namespace {

// The clipboard histories of the desktops we run on. Each of them asks a new
// owner of the clipboard for its text at once, by itself, and keeps it; none
// of them pastes anywhere, so refusing them the text costs the user nothing.
// Those that ignore the password hint would put our copy into their history
// and onto the disk, and most of them put it back on the clipboard once our
// deadline has emptied it. They get the types and the hint alone.
constexpr std::array keepers{
    // GNOME: history in ~/.local/share/gpaste/history.xml; takes the
    // clipboard back with its newest entry once it is emptied.
    ClipboardKeeper{"gpaste-daemon", "GPaste"},
    // MATE, Ubuntu flavours: history in Zeitgeist's activity.sqlite; its
    // keep-clipboard-content (default on) restores an emptied clipboard.
    ClipboardKeeper{"diodon", "Diodon"},
    // LXDE and others: ~/.local/share/parcellite/history; restore_empty.
    ClipboardKeeper{"parcellite", "Parcellite"},
    // ClipIt: Debian's /usr/bin/clipit is a stub, the program clipit.real;
    // ~/.local/share/clipit/history.
    ClipboardKeeper{"clipit.real", "ClipIt"},
    ClipboardKeeper{"clipit", "ClipIt"},
    // XFCE: ~/.cache/xfce4/clipman/textsrc, written while it runs.
    ClipboardKeeper{"xfce4-clipman", "Clipman"},
    // LXQt: ~/.config/Qlipper/qlipper.ini; offers our copy again, without
    // the hint.
    ClipboardKeeper{"qlipper", "Qlipper"},
    // CopyQ before 8.0 (Debian 12 has 6.4) keeps hinted copies in
    // ~/.config/copyq/copyq_tab_*.dat; 8.0 and later honour the hint. Which
    // release runs is not known from here, and neither needs the text.
    ClipboardKeeper{"copyq", "CopyQ"},
    // KDE Plasma 5's Klipper honours the hint: it needs the hint, never the
    // text. Plasma 6 runs Klipper inside plasmashell, which also has text
    // fields of its own (the launcher's search): it is served as any
    // application, and its Klipper honours the hint.
    ClipboardKeeper{"klipper", "Klipper"},
};

QByteArray procEntry(pid_t pid, const char* entry) {
    return "/proc/" + QByteArray::number(pid) + '/' + entry;
}

} // namespace

std::optional<ClipboardKeeper> keeperNamed(std::string_view executable, std::string_view command) {
    for (const ClipboardKeeper& keeper : keepers) {
        // The kernel cuts a command name to 15 characters.
        const std::string_view cut = keeper.program.substr(0, 15);
        if (executable == keeper.program || (executable.empty() && command == cut))
            return keeper;
    }
    return std::nullopt;
}

std::optional<ClipboardKeeper> keeperOfProcess(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    // The executable's name cannot be changed by the process, unlike its
    // command name; the command name counts only where the link cannot be
    // read: another user's process, and every process outside our Landlock
    // domain once the program has locked itself down (Landlock refuses the
    // access to another process that the link needs).
    QString target = QFileInfo(QString::fromLatin1(procEntry(pid, "exe"))).symLinkTarget();
    // A program replaced by an upgrade while it runs.
    target.remove(QStringLiteral(" (deleted)"));
    const QByteArray executable = QFileInfo(target).fileName().toLocal8Bit();
    QByteArray command;
    QFile comm(QString::fromLatin1(procEntry(pid, "comm")));
    if (comm.open(QIODevice::ReadOnly))
        command = comm.readAll().trimmed();
    return keeperNamed(std::string_view(executable.constData(), executable.size()),
                       std::string_view(command.constData(), command.size()));
}

bool processIsVisible(pid_t pid) {
    return pid > 0 && QFileInfo::exists(QString::fromLatin1(procEntry(pid, "comm")));
}

} // namespace lunotar
