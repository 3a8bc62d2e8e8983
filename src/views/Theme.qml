pragma Singleton
pragma ComponentBehavior: Bound

import QtQuick
import Lunotar
import Lunotar.ViewModel

// What several views share: the text styles, the spacings and the rating colours.
QtObject {
    id: theme

    readonly property font title: textFont("title", Font.Bold)
    readonly property font title2: textFont("title2", Font.Normal)
    readonly property font headline: textFont("headline", Font.DemiBold)
    readonly property font body: textFont("body", Font.Normal)
    readonly property font callout: textFont("callout", Font.Normal)
    readonly property font caption: textFont("caption", Font.Normal)

    // The desktop's fixed-pitch family, for results and history rows.
    readonly property string monospaceFamily: SystemFonts.fixedFamily

    // LEFT-TO-RIGHT OVERRIDE and POP DIRECTIONAL FORMATTING, made at run time:
    // the compiler warns about bidirectional controls in the generated sources.
    readonly property string overrideStart: String.fromCharCode(0x202D)
    readonly property string overrideEnd: String.fromCharCode(0x202C)

    // The main window's content can shrink to this and no further.
    readonly property int contentMinimumWidth: 760
    readonly property int contentMinimumHeight: 610

    // Settings panel.
    readonly property int settingsWidth: 280
    readonly property int settingsInset: 24
    readonly property int settingsSpacing: 18
    readonly property int valueBlockSpacing: 8
    readonly property int groupSpacing: 10
    readonly property int captionSpacing: 6

    // Result panel.
    readonly property int resultInset: 30
    readonly property int resultSpacing: 22
    readonly property int resultTextInset: 32
    readonly property int resultPixelSize: 28
    readonly property int longResultPixelSize: 22
    // Above this many characters the result starts at the smaller size.
    readonly property int longResultCharacters: 38
    readonly property int resultMaximumLines: 3
    // A result may shrink to this share of its size before it is cut.
    readonly property real resultMinimumScale: 0.65
    readonly property int sparklesSize: 28
    readonly property int strengthSpacing: 8
    readonly property int buttonSpacing: 12
    readonly property int historyInset: 16
    readonly property int historySpacing: 8
    readonly property int historyRadius: 12
    readonly property int historyMaximumWidth: 430
    readonly property int historyRows: 4

    // The keyboard focus ring (FocusFrame): this much room between the
    // control and the ring, so that it shows beside a filled button too.
    readonly property int focusFrameGap: 2
    readonly property int focusFrameWidth: 2
    readonly property int focusFrameRadius: 4

    // Check boxes, the slider's groove and handle.
    readonly property int indicatorSize: 16
    readonly property int grooveHeight: 4
    readonly property int handleSize: 18

    // Menus: room between an entry's text and its shortcut.
    readonly property int menuShortcutSpacing: 24

    // About window.
    readonly property int aboutWidth: 370
    readonly property int aboutHeight: 390
    readonly property int aboutInset: 34
    readonly property int aboutSpacing: 14
    readonly property int aboutIconSize: 96
    readonly property int aboutDividerWidth: 260

    function textFont(style: string, weight: int): font {
        return theme.styledFont(SystemFonts.general.family, style, weight);
    }

    function monospaceFont(style: string, weight: int): font {
        return theme.styledFont(theme.monospaceFamily, style, weight);
    }

    // The text styles as sizes relative to the desktop's body font, so that
    // the whole window follows the user's font size.
    function textScale(style: string): real {
        switch (style) {
        case "title":
            return 1.7;
        case "title2":
            return 1.3;
        case "callout":
            return 0.94;
        case "caption":
            return 0.84;
        default: // "headline", "body"
            return 1.0;
        }
    }

    function styledFont(family: string, style: string, weight: int): font {
        const base = SystemFonts.general;
        const scale = theme.textScale(style);
        // The desktop sets its font either in points or in pixels, never both.
        if (base.pointSize > 0)
            return Qt.font({
                    "family": family,
                    "pointSize": base.pointSize * scale,
                    "weight": weight
                });
        return Qt.font({
                "family": family,
                "pixelSize": Math.round(base.pixelSize * scale),
                "weight": weight
            });
    }

    function isDark(window: color): bool {
        return window.hslLightness < 0.5;
    }

    // The rating colours, one for light and one for dark windows, each
    // readable on its own background.
    function strengthColor(strength: int, window: color): color {
        const dark = theme.isDark(window);
        // Qt.color: a plain string would reach the callers as a string, not
        // a colour with channels, in Qt 6.4.
        switch (strength) {
        case Lunotar.PasswordStrength.Strong:
            return Qt.color(dark ? "#4fd07c" : "#1f8a44");
        case Lunotar.PasswordStrength.Good:
            return Qt.color(dark ? "#5ea8ff" : "#1e6bd6");
        case Lunotar.PasswordStrength.Fair:
            return Qt.color(dark ? "#ffa53d" : "#c96a00");
        default:
            return Qt.color(dark ? "#ff6b61" : "#d12d25");
        }
    }

    // WCAG's relative luminance of a colour, and the contrast of two.
    function luminance(c: color): real {
        const linear = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    }

    function contrast(a: color, b: color): real {
        const la = theme.luminance(a);
        const lb = theme.luminance(b);
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
    }

    // The outline of a control on `background`: the text colour mixed in
    // just far enough to stand out at least 3.4 to 1 (WCAG asks 3 for the
    // boundaries of controls), so it stays quiet on light and dark alike.
    function boundary(text: color, background: color): color {
        for (let share = 0.3; share < 1; share += 0.05) {
            const mixed = Qt.rgba(background.r + (text.r - background.r) * share, background.g + (text.g - background.g) * share, background.b + (text.b - background.b) * share, 1);
            if (theme.contrast(mixed, background) >= 3.4)
                return mixed;
        }
        return text;
    }

    // The shade a modal alert lays over the window: black, just dark enough
    // that the window behind stands 1.25:1 from its undimmed self. A fixed
    // share of black, as Fusion's, dims a light window and leaves a dark
    // one as it was.
    function dimming(window: color): color {
        for (let share = 0.07; share < 0.9; share += 0.01) {
            const dimmed = Qt.rgba(window.r * (1 - share), window.g * (1 - share), window.b * (1 - share), 1);
            if (theme.contrast(window, dimmed) >= 1.25)
                return Qt.rgba(0, 0, 0, share);
        }
        return Qt.rgba(0, 0, 0, 0.9);
    }

    // The edge of a control filled with `fill`, a readable shade of the
    // accent colour: a darker rim if that stands out 3:1 from the window
    // (WCAG's least for the boundaries of controls), else the accent itself,
    // else the outline of the other controls. A dark window needs the
    // second: the fill is dark there for its white text.
    function accentEdge(accent: color, fill: color, text: color, window: color): color {
        const rim = Qt.darker(fill, 1.3);
        if (theme.contrast(rim, window) >= 3)
            return rim;
        if (theme.contrast(accent, window) >= 3)
            return accent;
        return theme.boundary(text, window);
    }

    // A palette colour made partly transparent, so that tints and dimmed
    // texts work on light and dark palettes alike.
    function alpha(base: color, opacity: real): color {
        return Qt.rgba(base.r, base.g, base.b, base.a * opacity);
    }

    // `top` laid over the opaque `bottom`: the colour the eye sees.
    function over(top: color, bottom: color): color {
        const a = top.a;
        return Qt.rgba(top.r * a + bottom.r * (1 - a), top.g * a + bottom.g * (1 - a), top.b * a + bottom.b * (1 - a), 1);
    }

    // WCAG's least contrast for text below 18 pt (14 pt bold): every text
    // of the window is that small, the result at its smallest too.
    readonly property real textContrast: 4.5

    // `text` made partly transparent, as far as `share` allows while it
    // still stands textContrast from the opaque `background`.
    function dimmed(text: color, share: real, background: color): color {
        for (let s = share; s < 1; s += 0.01) {
            if (theme.contrast(theme.over(theme.alpha(text, s), background), background) >= theme.textContrast)
                return theme.alpha(text, s);
        }
        return text;
    }

    // The dimmed foreground styles, on the opaque colour behind the text:
    // tertiary is dimmer than secondary as long as both stay readable.
    function secondary(text: color, background: color): color {
        return theme.dimmed(text, 0.62, background);
    }

    function tertiary(text: color, background: color): color {
        return theme.dimmed(text, 0.45, background);
    }

    // `colour` moved towards black or white, away from `other`, until the two
    // stand textContrast apart: the accent colour under white text, or a
    // rating's colour as text on the pane, in the same hue.
    function readable(colour: color, other: color): color {
        const target = theme.luminance(other) > theme.luminance(colour) ? 0 : 1;
        for (let share = 0; share < 1; share += 0.02) {
            const mixed = Qt.rgba(colour.r + (target - colour.r) * share, colour.g + (target - colour.g) * share, colour.b + (target - colour.b) * share, colour.a);
            if (theme.contrast(mixed, other) >= theme.textContrast)
                return mixed;
        }
        return Qt.rgba(target, target, target, colour.a);
    }

    // A password for display: shown in its logical order, left to right,
    // whatever scripts it holds (a right-to-left separator would otherwise
    // trade places with the number beside it). A left-to-right override
    // around the text does that; only the shown string carries it, never the
    // text that is copied or read out.
    function leftToRight(text: string): string {
        return text.length > 0 ? theme.overrideStart + text + theme.overrideEnd : text;
    }

    // The text without the marks leftToRight() put around it.
    function withoutDirectionMarks(shown: string): string {
        return shown.startsWith(theme.overrideStart) && shown.endsWith(theme.overrideEnd) ? shown.slice(1, -1) : shown;
    }

    // A key sequence as German desktops write it: "Ctrl+Shift+C" is
    // "Strg+Umschalt+C".
    function shortcutText(sequence: string): string {
        return sequence.replace(/\bCtrl\b/g, "Strg").replace(/\bShift\b/g, "Umschalt");
    }

    function symbol(name: string): url {
        return Qt.resolvedUrl("icons/" + name + ".svg");
    }
}
